// Arduino's map(): a linear re-scaling of a 32-bit integer, hardware-free so the host tests
// reach it.
#pragma once
#include <stdint.h>

namespace core {

// (x - in_min) * (out_max - out_min) / (in_max - in_min) + out_min, the quotient truncated
// toward zero and not clamped to the output range. The differences and the product are taken
// in 64 bits, so inputs whose 32-bit product would overflow still map correctly; a result
// beyond 32 bits wraps. An empty input range (in_max == in_min) maps everything to out_min.
constexpr int32_t map_range(int32_t x, int32_t in_min, int32_t in_max, int32_t out_min, int32_t out_max) {
  if (in_max == in_min) return out_min;
  int64_t a = static_cast<int64_t>(x) - in_min;
  int64_t b = static_cast<int64_t>(out_max) - out_min;
  int64_t d = static_cast<int64_t>(in_max) - in_min;
  // |a|, |b| and |d| are below 2^32, so |a * b| fits an unsigned 64-bit product.
  uint64_t ua = static_cast<uint64_t>(a < 0 ? -a : a);
  uint64_t ub = static_cast<uint64_t>(b < 0 ? -b : b);
  uint64_t ud = static_cast<uint64_t>(d < 0 ? -d : d);
  uint64_t q = ua * ub / ud;
  bool negative = ((a < 0) != (b < 0)) != (d < 0);
  uint64_t result = (negative ? ~q + 1 : q) + static_cast<uint64_t>(static_cast<int64_t>(out_min));
  return static_cast<int32_t>(static_cast<uint32_t>(result));
}

}  // namespace core
