// A PIO program as the resource code loads it: a constant table of instruction words plus the
// configuration that belongs to the code (side-set width, wrap), so a program is data.
#pragma once
#include <stdint.h>

namespace core {

struct PioProgram {
  const uint16_t* code;   // instruction words; JMP targets relative to the program's start
  uint8_t length;         // number of words, 1..32
  int8_t origin;          // the offset it must load at, or -1: anywhere
  uint8_t sideset_bits;   // side-set pins (data bits, not counting the enable bit)
  bool sideset_optional;  // side-set enable bit (EXECCTRL SIDE_EN) in use
  uint8_t wrap_target;    // EXECCTRL WRAP_BOTTOM, relative to the program's start
  uint8_t wrap;           // EXECCTRL WRAP_TOP, relative to the program's start
};

// PINCTRL SIDESET_COUNT for a program: its side-set bits plus the enable bit if optional.
constexpr uint8_t pio_sideset_count(const PioProgram& p) {
  return static_cast<uint8_t>(p.sideset_bits + (p.sideset_optional ? 1 : 0));
}

}  // namespace core
