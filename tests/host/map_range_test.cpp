// map(): linear re-scaling with the quotient truncated toward zero and no clamping.
#include "map_range.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using core::map_range;

struct Case {
  int32_t x, in_min, in_max, out_min, out_max, expected;
};

TEST(MapRange, Table) {
  const Case cases[] = {
      // The knob: 12-bit reading to 120..2000 Hz.
      {0, 0, 4095, 120, 2000, 120},
      {2, 0, 4095, 120, 2000, 120},  // 2 * 1880 / 4095 truncates to 0
      {3, 0, 4095, 120, 2000, 121},
      {2048, 0, 4095, 120, 2000, 1060},
      {4094, 0, 4095, 120, 2000, 1999},
      {4095, 0, 4095, 120, 2000, 2000},
      // Out of range: no clamping.
      {8190, 0, 4095, 120, 2000, 3880},
      {-4095, 0, 4095, 120, 2000, -1760},
      // Negative values truncate toward zero, not down.
      {-1, 0, 10, 0, 100, -10},
      {-3, 0, 10, 0, 5, -1},       // -15 / 10 = -1.5 -> -1
      {3, 0, 10, 0, -5, -1},       // -15 / 10 -> -1
      {5, 10, 0, 0, 100, 50},      // reversed input range
      {7, 0, 10, 100, 0, 30},      // reversed output range: 100 + 7 * -100 / 10
      {-50, -100, 100, -1000, 1000, -500},
      {1, 0, 3, 0, 2, 0},          // 2 / 3
      {2, 0, 3, 0, -2, -1},        // -4 / 3 = -1.33 -> -1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map_range(c.x, c.in_min, c.in_max, c.out_min, c.out_max), c.expected)
        << "map(" << c.x << ", " << c.in_min << ", " << c.in_max << ", " << c.out_min << ", " << c.out_max << ")";
  }
}

TEST(MapRange, EmptyInputRangeGivesOutMin) {
  EXPECT_EQ(map_range(5, 7, 7, 120, 2000), 120);
  EXPECT_EQ(map_range(INT32_MIN, 0, 0, -3, 3), -3);
}

TEST(MapRange, ProductsBeyond32BitsStayExact) {
  // 100000 * 100000 overflows 32 bits; the true result is 50000.
  EXPECT_EQ(map_range(50000, 0, 100000, 0, 100000), 50000);
  // The widest ranges: (2^32 - 1) * (2^32 - 1) / (2^32 - 1).
  EXPECT_EQ(map_range(INT32_MAX, INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX), INT32_MAX);
  EXPECT_EQ(map_range(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN), INT32_MAX);
  EXPECT_EQ(map_range(0, INT32_MIN, INT32_MAX, -1000, 1000), 0);  // 2^31 * 2000 / (2^32 - 1) = 1000.0000002 -> 1000
}

}  // namespace
