// I2C timing: the SCL counts a bus rate gets, held to the I2C-bus minimums of its mode and never
// faster than asked.
#include <gtest/gtest.h>

#include "drivers/i2c_timing.h"

namespace {

struct Mode {
  uint32_t low_ns, high_ns, su_dat_ns;
};
// UM10204 table 10: tLOW, tHIGH, tSU;DAT
Mode mode_of(uint32_t hz) {
  if (hz <= 100000) return {4700, 4000, 250};
  if (hz <= 400000) return {1300, 600, 100};
  return {500, 260, 50};
}

TEST(I2cTiming, CountsForTheCommonRates) {
  struct Case {
    uint32_t clk_hz, hz, speed, hcnt, lcnt, spklen, hold;
  };
  const Case cases[] = {
      {200000000, 100000, 1, 902, 1080, 10, 60},  // 10 us: 4.595 us high, 5.405 us low
      {200000000, 400000, 2, 140, 342, 10, 60},   // 2.5 us: 0.785 us high, 1.715 us low
      {200000000, 1000000, 2, 51, 131, 10, 60},   // 1 us: 0.34 us high, 0.66 us low
      {125000000, 100000, 1, 560, 675, 7, 38},
  };
  for (const Case& c : cases) {
    core::I2cTiming t = core::i2c_timing(c.clk_hz, c.hz);
    EXPECT_EQ(t.speed, c.speed) << c.hz;
    EXPECT_EQ(t.hcnt, c.hcnt) << c.hz;
    EXPECT_EQ(t.lcnt, c.lcnt) << c.hz;
    EXPECT_EQ(t.spklen, c.spklen) << c.hz;
    EXPECT_EQ(t.sda_tx_hold, c.hold) << c.hz;
  }
}

TEST(I2cTiming, RatesOutOfRangeGetTheNearestEnd) {
  struct Case {
    uint32_t asked, got;
  };
  for (const Case& c : {Case{0, core::kI2cMinHz}, Case{1, core::kI2cMinHz}, Case{9999, core::kI2cMinHz},
                        Case{1000001, core::kI2cMaxHz}, Case{3400000, core::kI2cMaxHz}, Case{0xffffffff, core::kI2cMaxHz}}) {
    core::I2cTiming a = core::i2c_timing(200000000, c.asked);
    core::I2cTiming b = core::i2c_timing(200000000, c.got);
    EXPECT_EQ(a.hcnt, b.hcnt) << c.asked;
    EXPECT_EQ(a.lcnt, b.lcnt) << c.asked;
    EXPECT_EQ(a.speed, b.speed) << c.asked;
  }
}

TEST(I2cTiming, EveryRateMeetsItsModeAndIsNeverFasterThanAsked) {
  for (uint32_t clk : {125000000u, 200000000u}) {
    for (uint32_t hz = core::kI2cMinHz; hz <= core::kI2cMaxHz; hz = hz * 21 / 20 + 1) {
      core::I2cTiming t = core::i2c_timing(clk, hz);
      const Mode m = mode_of(hz);
      double cycle_ns = 1e9 / clk;
      double low = (t.lcnt + 1) * cycle_ns;                 // datasheet 4.3.14.1
      double high = (t.hcnt + t.spklen + 7) * cycle_ns;
      EXPECT_GE(low, m.low_ns) << hz;
      EXPECT_GE(high, m.high_ns) << hz;
      EXPECT_GE(low + high, 1e9 / hz - 1e-6) << hz << " Hz: never faster";
      EXPECT_LE(low + high, 1e9 / hz + 2 * cycle_ns) << hz << " Hz: no slower than the counts' rounding";
      EXPECT_GT(t.lcnt, t.spklen + 7) << hz;
      EXPECT_GT(t.hcnt, t.spklen + 5) << hz;
      EXPECT_LE(t.hcnt, 65525u) << hz;
      EXPECT_LE(t.sda_tx_hold, t.lcnt - 2) << hz;
      EXPECT_GE(low - t.sda_tx_hold * cycle_ns, m.su_dat_ns) << hz << " Hz: tSU;DAT";
      EXPECT_EQ(t.speed, hz <= 100000 ? 1u : 2u) << hz;
      EXPECT_LE(core::i2c_scl_hz(clk, t), hz) << hz;
    }
  }
}

}  // namespace
