// A media remote on the serial port: '+' and '-' turn the volume up and down, 'm' mutes and 'p'
// plays or pauses, as the keys on a multimedia keyboard do. It types too: 'k' types "ok".
#include <Keyboard.h>
#include <MediaKeys.h>

void setup() {
  Keyboard.begin();
}

void loop() {
  switch (Serial.read()) {
    case '+': MediaKeys.write(MEDIA_VOLUME_UP); break;
    case '-': MediaKeys.write(MEDIA_VOLUME_DOWN); break;
    case 'm': MediaKeys.write(MEDIA_MUTE); break;
    case 'p': MediaKeys.write(MEDIA_PLAY_PAUSE); break;
    case 'k': Keyboard.print("ok"); break;
    default: return;
  }
  Serial.println("sent");
}
