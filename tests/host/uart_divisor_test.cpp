// The UART's baud divisor: IBRD and FBRD for a rate, and the rates out of reach.
#include <gtest/gtest.h>

#include "drivers/uart_divisor.h"

namespace {

TEST(UartDivisor, RatesAt200MHz) {
  struct Case {
    uint32_t baud, ibrd, fbrd;
  };
  const Case cases[] = {
      {9600, 1302, 5},       // 1302.0833: 5.33 64ths
      {19200, 651, 3},       // 651.0417: 2.67 64ths, rounded up
      {57600, 217, 1},       // 217.0139: 0.89 64ths, rounded up
      {115200, 108, 32},     // 108.5069
      {1000000, 12, 32},     // 12.5 exactly
      {12500000, 1, 0},      // the fastest: a divisor of 1
      {191, 65445, 2},       // near the slowest
      {2000000, 6, 16},
  };
  for (const Case& c : cases) {
    core::UartDivisor d = core::uart_divisor(200000000, c.baud);
    EXPECT_EQ(d.ibrd, c.ibrd) << c.baud << " baud";
    EXPECT_EQ(d.fbrd, c.fbrd) << c.baud << " baud";
  }
}

TEST(UartDivisor, AFractionThatRoundsTo64CarriesIntoIbrd) {
  // 48 MHz / (16 x 1000333) = 2.99900: 191.94 64ths round to 192, so IBRD 3 and FBRD 0 (FBRD
  // has no room for 64).
  core::UartDivisor d = core::uart_divisor(48000000, 1000333);
  EXPECT_EQ(d.ibrd, 3u);
  EXPECT_EQ(d.fbrd, 0u);
}

TEST(UartDivisor, RatesOutOfReachAreRefused) {
  for (uint32_t baud : {0u, 190u, 1u, 13000000u, 0xffffffffu}) {
    EXPECT_EQ(core::uart_divisor(200000000, baud).ibrd, 0u) << baud << " baud";
  }
}

}  // namespace
