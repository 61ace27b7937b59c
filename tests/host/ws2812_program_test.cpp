// The WS2812 PIO program's bit timings, worked out from its encoded instruction words (opcode,
// side-set and delay fields) and the clock divider the driver sets.
#include "pio/programs/ws2812_program.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The line's level in every PIO cycle of one pass through the program with `bit` in the OSR,
// starting from the line's level `level`. Handles just what a WS2812 program needs: side-set
// (1 bit, optional), OUT X, MOV PINS X and no-ops, each for 1 + delay cycles.
std::vector<int> run_bit(const core::PioProgram& p, int bit, int& level) {
  std::vector<int> cycles;
  int x = 0;
  for (int pc = p.wrap_target; pc <= p.wrap; pc++) {
    uint16_t w = p.code[pc];
    int opcode = w >> 13, dest = (w >> 5) & 7, src = w & 7;
    bool side = w & (1u << 12);  // SIDE_EN flag, the field's MSB
    int delay = (w >> 8) & 7;    // 5 bits less SIDESET_COUNT (2)
    if (opcode == 3 && dest == 1 && (w & 31) == 1) x = bit;  // out x, 1
    if (opcode == 5 && dest == 0 && src == 1) level = x;     // mov pins, x
    if (side) level = (w >> 11) & 1;
    cycles.insert(cycles.end(), 1 + delay, level);
  }
  return cycles;
}

struct Timing {
  double high1, low1, high0, low0;
};

// High and low time of a 1 and a 0, from rising edge to rising edge of bits sent in a row.
Timing timing(const core::PioProgram& p, uint32_t clk_sys_hz, bool khz400) {
  double ns = core::ws2812_clkdiv_256ths(clk_sys_hz, khz400) / 256.0 * 1e9 / clk_sys_hz;
  auto measure = [&](int bit, double& high, double& low) {
    int level = 0;
    std::vector<int> line;
    for (int i = 0; i < 3; i++) {
      std::vector<int> one = run_bit(p, bit, level);
      line.insert(line.end(), one.begin(), one.end());
    }
    std::vector<size_t> rises;
    for (size_t i = 1; i < line.size(); i++) {
      if (line[i] && !line[i - 1]) rises.push_back(i);
    }
    ASSERT_GE(rises.size(), 2u);
    size_t fall = rises[0];
    while (line[fall]) fall++;
    high = (fall - rises[0]) * ns;
    low = (rises[1] - fall) * ns;
  };
  Timing t{};
  measure(1, t.high1, t.low1);
  measure(0, t.high0, t.low0);
  return t;
}

TEST(Ws2812Program, ShapeTheLoaderAndStateMachineNeed) {
  for (bool khz400 : {false, true}) {
    const core::PioProgram& p = core::ws2812_program(khz400);
    EXPECT_EQ(p.length, 3);
    EXPECT_EQ(p.origin, -1);
    EXPECT_EQ(p.sideset_bits, 1);
    EXPECT_TRUE(p.sideset_optional);
    EXPECT_EQ(p.wrap_target, 0);
    EXPECT_EQ(p.wrap, 2);
    // The OUT that waits for data comes first and drives the line low while it waits.
    EXPECT_EQ(p.code[0] >> 13, 3);
    EXPECT_EQ(p.code[0] >> 11 & 3, 0b10);
  }
  EXPECT_NE(core::ws2812_program(false).code, core::ws2812_program(true).code);
}

TEST(Ws2812Program, BitTimesAt200MHz) {
  struct Case {
    bool khz400;
    uint32_t clkdiv_256ths;
    Timing expected;
  };
  const Case cases[] = {
      {false, 25 * 256, {875, 375, 250, 1000}},
      {true, 50 * 256, {1250, 1250, 500, 2000}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(core::ws2812_clkdiv_256ths(200000000, c.khz400), c.clkdiv_256ths);
    Timing t = timing(core::ws2812_program(c.khz400), 200000000, c.khz400);
    EXPECT_DOUBLE_EQ(t.high1, c.expected.high1) << c.khz400;
    EXPECT_DOUBLE_EQ(t.low1, c.expected.low1) << c.khz400;
    EXPECT_DOUBLE_EQ(t.high0, c.expected.high0) << c.khz400;
    EXPECT_DOUBLE_EQ(t.low0, c.expected.low0) << c.khz400;
    EXPECT_DOUBLE_EQ(t.high1 + t.low1, t.high0 + t.low0);
  }
}

TEST(Ws2812Program, DividerKeepsTheBitRateAtOtherClocks) {
  // 125 MHz (the boot clock): 15.625, exact in 1/256.
  EXPECT_EQ(core::ws2812_clkdiv_256ths(125000000, false), 4000u);
  EXPECT_EQ(core::ws2812_clkdiv_256ths(125000000, true), 8000u);
  EXPECT_EQ(core::ws2812_clkdiv_256ths(48000000, false), 1536u);  // 6.0
}

}  // namespace
