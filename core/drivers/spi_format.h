// What the SPI block is given for a requested clock and bit order: its two clock divisors, and
// a byte's bits reversed for the least significant bit first. Hardware-free, so the host tests
// reach it.
#pragma once
#include <stdint.h>

namespace core {

// SSPCPSR's CPSDVSR (even, 2..254) and SSPCR0's SCR (0..255): the bit rate is
// clk / (cpsdvsr x (1 + scr)).
struct SpiDivisors {
  uint32_t cpsdvsr;
  uint32_t scr;
};

constexpr uint32_t kSpiMinCpsdvsr = 2;
constexpr uint32_t kSpiMaxCpsdvsr = 254;
constexpr uint32_t kSpiMaxScr = 255;

constexpr uint32_t spi_rate_hz(uint32_t clk_hz, SpiDivisors d) { return clk_hz / (d.cpsdvsr * (1 + d.scr)); }

// The fastest rate not above `hz`: the smallest product cpsdvsr x (1 + scr) that reaches
// clk / hz (the smallest cpsdvsr among equals). Above clk / 2 it is clk / 2, the fastest there
// is; below the slowest (clk / 65024, about 3.1 kHz from 200 MHz), 0 included, the slowest.
constexpr SpiDivisors spi_divisors(uint32_t clk_hz, uint32_t hz) {
  constexpr uint32_t kMaxProduct = kSpiMaxCpsdvsr * (kSpiMaxScr + 1);
  SpiDivisors best{kSpiMaxCpsdvsr, kSpiMaxScr};
  if (hz == 0) return best;
  uint32_t want = clk_hz / hz + (clk_hz % hz ? 1 : 0);
  if (want > kMaxProduct) return best;
  uint32_t floor = want + (want & 1);  // every product is even
  uint32_t best_product = kMaxProduct;
  for (uint32_t c = kSpiMinCpsdvsr; c <= kSpiMaxCpsdvsr; c += 2) {
    uint32_t steps = (want + c - 1) / c;  // 1 + scr
    if (steps > kSpiMaxScr + 1) continue;
    if (c * steps < best_product) {
      best_product = c * steps;
      best = {c, steps - 1};
      if (best_product <= floor) break;
    }
  }
  return best;
}

// The block shifts the most significant bit first; for the least significant first, each byte
// goes in (and comes out) with its bits reversed.
constexpr uint8_t spi_reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xf0) >> 4 | (b & 0x0f) << 4);
  b = static_cast<uint8_t>((b & 0xcc) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xaa) >> 1 | (b & 0x55) << 1);
}

}  // namespace core
