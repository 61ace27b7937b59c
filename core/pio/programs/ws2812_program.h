// WS2812 bits from one PIO state machine on one pin (side-set, OUT and SET base all on it).
// Every bit takes ten PIO cycles in three phases:
//
//   .side_set 1 opt
//   .wrap_target
//       out x, 1     side 0 [kLow - 1]    ; low: the end of the bit before. With the FIFO dry it
//                                         ; stalls here, so the line rests low between frames
//       nop          side 1 [kHigh - 1]   ; high: the start of every bit
//       mov pins, x         [kData - 1]   ; the bit itself: still high for a 1, low for a 0
//   .wrap
//
// So a 1 is high for kHigh + kData cycles and low for kLow; a 0 is high for kHigh and low for
// kData + kLow. Bytes come one per TX FIFO word, in bits 31:24, shifted out MSB first (OUT
// shifting left, autopull at 8 bits).
#pragma once
#include <stdint.h>

#include "pio/pio_asm.h"
#include "pio/pio_program.h"

namespace core {

constexpr uint32_t kWs2812CyclesPerBit = 10;
constexpr uint32_t kWs2812BitHz = 800000;
constexpr uint32_t kWs2811SlowBitHz = 400000;  // 400 kHz pixels (type codes from 256 up)
constexpr uint8_t kWs2812PullBits = 8;

template <uint8_t kLow, uint8_t kHigh, uint8_t kData>
struct Ws2812Code {
  static_assert(kLow + kHigh + kData == kWs2812CyclesPerBit, "ten PIO cycles a bit");
  using A = pio_asm::Encoder<1, true>;
  static constexpr uint16_t words[] = {
      A::out(pio_asm::OutDest::kX, 1).side(0).delay(kLow - 1),
      A::nop().side(1).delay(kHigh - 1),
      A::mov(pio_asm::MovDest::kPins, pio_asm::MovSrc::kX).delay(kData - 1),
  };
  static constexpr PioProgram program = {words, 3, -1, 1, true, 0, 2};
};

// 800 kHz, 125 ns a cycle: a 1 is 875 ns high and 375 ns low, a 0 250 ns high and 1000 ns low.
using Ws2812Fast = Ws2812Code<3, 2, 5>;
// 400 kHz, 250 ns a cycle: a 1 is 1250 ns high and 1250 ns low, a 0 500 ns high and 2000 ns
// low, the slow WS2811 figures (1.2/1.3 and 0.5/2.0 us) within their 150 ns.
using Ws2812Slow = Ws2812Code<5, 2, 3>;

constexpr const PioProgram& ws2812_program(bool khz400) {
  return khz400 ? Ws2812Slow::program : Ws2812Fast::program;
}

// SMx_CLKDIV in 1/256 of clk_sys for ten cycles a bit: exactly 25 at 200 MHz for 800 kHz.
// (The PIO clock divided by 256 is a whole number of hertz at both speeds.)
constexpr uint32_t ws2812_clkdiv_256ths(uint32_t clk_sys_hz, bool khz400) {
  return clk_sys_hz / ((khz400 ? kWs2811SlowBitHz : kWs2812BitHz) * kWs2812CyclesPerBit / 256);
}

}  // namespace core
