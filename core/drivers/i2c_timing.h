// The I2C controller's SCL counts for a bus rate: hardware-free, so the host tests reach it.
#pragma once
#include <stdint.h>

namespace core {

constexpr uint32_t kI2cMinHz = 10000;    // SMBus's floor, and well inside the 16-bit counts
constexpr uint32_t kI2cMaxHz = 1000000;  // fast mode plus

// IC_CON.SPEED, the SCL counts of that speed (IC_SS_* or IC_FS_*), IC_FS_SPKLEN and
// IC_SDA_HOLD.IC_SDA_TX_HOLD, all in ic_clk cycles.
struct I2cTiming {
  uint32_t speed;  // 1 standard (IC_SS_SCL_*), 2 fast and fast plus (IC_FS_SCL_*)
  uint32_t hcnt;
  uint32_t lcnt;
  uint32_t spklen;
  uint32_t sda_tx_hold;
};

namespace i2c_detail {
constexpr uint32_t cycles_at_least(uint32_t clk_hz, uint32_t ns) {
  return static_cast<uint32_t>((static_cast<uint64_t>(clk_hz) * ns + 999999999u) / 1000000000u);
}
constexpr uint32_t max_of(uint32_t a, uint32_t b) { return a > b ? a : b; }
constexpr uint32_t min_of(uint32_t a, uint32_t b) { return a < b ? a : b; }
}  // namespace i2c_detail

// The counts for `hz` (held to kI2cMinHz..kI2cMaxHz; 0 counts as kI2cMinHz) on an ic_clk of
// `clk_hz`. SCL's low lasts LCNT + 1 cycles and its high HCNT + IC_FS_SPKLEN + 7 (datasheet
// 4.3.14.1), each at least the I2C-bus minimum of the mode (tLOW, tHIGH: 4.7/4.0 us standard,
// 1.3/0.6 us fast, 0.5/0.26 us fast plus), and together at least one period of `hz`: the bus is
// never faster than asked (the lines' rise time only slows it further). The period's spare
// cycles are shared in the proportion of the two minimums.
constexpr I2cTiming i2c_timing(uint32_t clk_hz, uint32_t hz) {
  using namespace i2c_detail;
  if (hz < kI2cMinHz) hz = kI2cMinHz;
  if (hz > kI2cMaxHz) hz = kI2cMaxHz;
  uint32_t low_ns = hz <= 100000 ? 4700 : hz <= 400000 ? 1300 : 500;
  uint32_t high_ns = hz <= 100000 ? 4000 : hz <= 400000 ? 600 : 260;
  uint32_t speed = hz <= 100000 ? 1 : 2;
  // Spikes up to 50 ns are filtered (tSP); IC_FS_SPKLEN is at least 1.
  uint32_t spklen = max_of(1, cycles_at_least(clk_hz, 50));
  uint32_t period = (clk_hz + hz - 1) / hz;
  uint32_t low_min = cycles_at_least(clk_hz, low_ns);
  uint32_t high_min = cycles_at_least(clk_hz, high_ns);
  uint32_t low = max_of(low_min, static_cast<uint32_t>((static_cast<uint64_t>(period) * low_min + low_min + high_min - 1) /
                                                       (low_min + high_min)));
  uint32_t high = max_of(high_min, period > low ? period - low : 0);
  // The controller needs LCNT > SPKLEN + 7 and HCNT > SPKLEN + 5 (4.3.14.1).
  uint32_t lcnt = max_of(low - 1, spklen + 8);
  uint32_t hcnt = max_of(high > spklen + 7 ? high - spklen - 7 : 0, spklen + 6);
  // Data changes 300 ns after SCL falls, so that a device sees SCL low first however slowly it
  // falls (300 ns at most); never more than LCNT - 2 (IC_SDA_HOLD).
  uint32_t hold = min_of(cycles_at_least(clk_hz, 300), lcnt - 2);
  return {speed, hcnt, lcnt, spklen, hold};
}

// The SCL rate the counts give, rounded down, with no rise or fall time.
constexpr uint32_t i2c_scl_hz(uint32_t clk_hz, const I2cTiming& t) {
  return clk_hz / ((t.hcnt + t.spklen + 7) + (t.lcnt + 1));
}

}  // namespace core
