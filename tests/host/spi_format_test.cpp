// SPI divisors for a clock, and the bit reversal for LSBFIRST.
#include <gtest/gtest.h>

#include "drivers/spi_format.h"

namespace {

constexpr uint32_t kClk = 200000000;

TEST(SpiFormat, DivisorsForClocks) {
  struct Case {
    uint32_t hz, cpsdvsr, scr;
  };
  const Case cases[] = {
      {1000000, 2, 99},      // 200 cycles a bit
      {4000000, 2, 24},
      {10000000, 2, 9},
      {3000000, 2, 33},      // 66.7 cycles: 68, 2.94 MHz, the nearest not above
      {50000000, 2, 1},
      {100000000, 2, 0},     // clk / 2, the fastest
      {150000000, 2, 0},     // above it: the fastest
      {200000000, 2, 0},
      {300000, 4, 166},      // 666.7 cycles: 668 = 4 x 167 (2 x 334 would need SCR 333)
      {3076, 254, 255},      // the slowest, 65024 cycles: 3075.8 Hz
      {3077, 254, 255},      // 64998.4 cycles: none between 64998 and 65024 but the slowest
      {1000, 254, 255},      // below the slowest: the slowest
      {0, 254, 255},
  };
  for (const Case& c : cases) {
    core::SpiDivisors d = core::spi_divisors(kClk, c.hz);
    EXPECT_EQ(d.cpsdvsr, c.cpsdvsr) << c.hz << " Hz";
    EXPECT_EQ(d.scr, c.scr) << c.hz << " Hz";
  }
}

// Against every product the divisors make: the smallest that is not faster than asked for.
TEST(SpiFormat, EveryClockGetsTheFastestRateNotAboveIt) {
  for (uint32_t hz = 3100; hz < 100000000; hz = hz * 23 / 19 + 7) {
    core::SpiDivisors d = core::spi_divisors(kClk, hz);
    ASSERT_EQ(d.cpsdvsr % 2, 0u);
    ASSERT_GE(d.cpsdvsr, core::kSpiMinCpsdvsr);
    ASSERT_LE(d.cpsdvsr, core::kSpiMaxCpsdvsr);
    ASSERT_LE(d.scr, core::kSpiMaxScr);
    uint64_t product = uint64_t{d.cpsdvsr} * (1 + d.scr);
    ASSERT_GE(product * hz, kClk) << hz << " Hz: faster than asked";
    for (uint32_t c = 2; c <= 254; c += 2) {
      for (uint32_t s = 1; s <= 256 && c * s < product; s++) ASSERT_LT(uint64_t{c} * s * hz, kClk) << hz << " Hz: " << c << " x " << s << " is nearer";
    }
  }
}

TEST(SpiFormat, ReversesEveryByte) {
  EXPECT_EQ(core::spi_reverse_bits(0x01), 0x80);
  EXPECT_EQ(core::spi_reverse_bits(0x2c), 0x34);
  EXPECT_EQ(core::spi_reverse_bits(0xf0), 0x0f);
  for (uint32_t b = 0; b < 256; b++) {
    uint32_t want = 0;
    for (int i = 0; i < 8; i++) want |= ((b >> i) & 1) << (7 - i);
    EXPECT_EQ(core::spi_reverse_bits(static_cast<uint8_t>(b)), want);
  }
}

}  // namespace
