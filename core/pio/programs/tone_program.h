// The tone generator's PIO program: a square wave on one side-set pin, each half-period a
// countdown of Y + 2 state machine cycles, so high and low last exactly as long.
//
//   .side_set 1
//   .wrap_target
//   high:  mov x, y     side 1
//   hloop: jmp x--, hloop side 1   ; Y + 1 cycles
//   low:   mov x, y     side 0
//   lloop: jmp x--, lloop side 0
//   .wrap
//
// The driver loads Y through the TX FIFO (pull; mov y, osr) while the machine is stopped, and
// starts it at `high` or `low`.
#pragma once
#include <stdint.h>

#include "pio/pio_asm.h"
#include "pio/pio_program.h"

namespace core {
namespace tone_program {

using A = pio_asm::Encoder<1>;
using pio_asm::JmpCond;
using pio_asm::MovDest;
using pio_asm::MovSrc;

constexpr uint8_t kHigh = 0;
constexpr uint8_t kLow = 2;

inline constexpr uint16_t kCode[] = {
    A::mov(MovDest::kX, MovSrc::kY).side(1),
    A::jmp(JmpCond::kXDec, kHigh + 1).side(1),
    A::mov(MovDest::kX, MovSrc::kY).side(0),
    A::jmp(JmpCond::kXDec, kLow + 1).side(0),
};

inline constexpr PioProgram kProgram = {kCode, 4, -1, 1, false, 0, 3};

// The side-set bit of this program's instructions (side 1 against side 0).
constexpr uint16_t kSideHigh = A::nop().side(1) ^ A::nop().side(0);

// Cycles of a half-period beyond the count in Y: the mov, and the jmp's last pass.
constexpr uint32_t kHalfOverheadCycles = 2;

// Whether the pin is high while the stopped machine's program counter (relative to the
// program's start) is at `pc`: the level is the side-set of the last instruction executed.
constexpr bool pin_high_at(uint32_t pc) { return pc == kHigh + 1 || pc == kLow; }

}  // namespace tone_program
}  // namespace core
