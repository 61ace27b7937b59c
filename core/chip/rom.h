// Functions of the boot ROM, found through its function table by two-letter code.
#pragma once
#include <stdint.h>

namespace chip {

constexpr uint32_t rom_code(char a, char b) {
  return static_cast<uint8_t>(a) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8;
}

// The ROM function with this code, or null if the ROM has none.
void* rom_func_lookup(uint32_t code);

// Restarts the chip into the ROM's USB boot loader ('UB'). Does not return.
[[noreturn]] void rom_reset_usb_boot(uint32_t gpio_activity_pin_mask, uint32_t disable_interface_mask);

}  // namespace chip
