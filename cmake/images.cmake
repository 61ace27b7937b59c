# The images: name, sketch, and the build definitions that make it differ from its sketch's default.
firmware_image(lamp_blink lamp_blink/lamp_blink.ino)
