// The board's facts, apart from the chip's drivers: another board is another file like this.
// Seeed XIAO RP2040.
#pragma once
#include <stdint.h>

namespace board {

constexpr uint32_t kXoscHz = 12000000;  // crystal

// Three-colour user LED, each colour lit while its pin is low.
constexpr uint8_t kLedRedPin = 17;
constexpr uint8_t kLedGreenPin = 16;
constexpr uint8_t kLedBluePin = 25;
// On-board RGB pixel: data pin, and the pin that powers it while driven high.
constexpr uint8_t kPixelDataPin = 12;
constexpr uint8_t kPixelPowerPin = 11;

// USB identity
constexpr uint16_t kUsbVendorId = 0x2E8A;
constexpr uint16_t kUsbProductId = 0x000A;
#define BOARD_USB_MANUFACTURER "Seeed"
#define BOARD_USB_PRODUCT "XIAO RP2040"
#define BOARD_USB_INTERFACE "Pico Serial"

}  // namespace board
