// The chip API's boot ROM calls, through the core's lookup.
#include "pico/bootrom.h"

#include "chip/rom.h"

extern "C" void* rom_func_lookup(uint32_t code) { return chip::rom_func_lookup(code); }

extern "C" void reset_usb_boot(uint32_t gpio_activity_pin_mask, uint32_t disable_interface_mask) {
  chip::rom_reset_usb_boot(gpio_activity_pin_mask, disable_interface_mask);
}
