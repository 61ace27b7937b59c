// Test image: 32-bit divisions through the compiler's helper calls (the SIO divider), written to
// a table the board test reads back.
#include <stdint.h>

struct Case {
  uint32_t a, b;
};
const Case cases[] = {
    {0, 1}, {7, 2}, {1000000, 1000}, {0xFFFFFFFF, 1}, {0xFFFFFFFF, 0xFFFFFFFF}, {0x80000000, 3},
    {12345678, 0x10000}, {5, 7}, {0xFFFFFFF6, 3} /* as signed: -10 / 3 */, {10, 0xFFFFFFFD} /* 10 / -3 */,
    {0x80000000, 0xFFFFFFFF} /* INT_MIN / -1 overflows: the divider's own answer */,
};
constexpr int kCases = sizeof(cases) / sizeof(cases[0]);
volatile uint32_t results[kCases][4];  // unsigned quotient, remainder; signed quotient, remainder
volatile uint32_t done;

// Operands pass through volatiles so the compiler cannot fold the divisions away.
volatile uint32_t va, vb;

void setup() {
  for (int i = 0; i < kCases; i++) {
    va = cases[i].a;
    vb = cases[i].b;
    results[i][0] = va / vb;
    results[i][1] = va % vb;
    results[i][2] = static_cast<uint32_t>(static_cast<int32_t>(va) / static_cast<int32_t>(vb));
    results[i][3] = static_cast<uint32_t>(static_cast<int32_t>(va) % static_cast<int32_t>(vb));
  }
  done = 1;
}

void loop() { delay(1000); }
