// A UART's baud rate divisor (PL011 UARTIBRD, UARTFBRD) for a rate: hardware-free, so the host
// tests reach it.
#pragma once
#include <stdint.h>

namespace core {

// The bit time is 16 x (IBRD + FBRD / 64) cycles of clk_peri. ibrd 0 means the rate is out of
// reach.
struct UartDivisor {
  uint32_t ibrd;
  uint32_t fbrd;
};

constexpr uint32_t kUartMaxIbrd = 0xffff;  // UARTIBRD.BAUD_DIVINT is 16 bits

// clk_hz / (16 x baud) in 64ths, rounded to the nearest (PL011: FBRD = round(fraction x 64);
// a fraction that rounds up to 64 carries into IBRD). Refused (ibrd 0) when the divisor comes
// out below 1 (baud 0 or above about clk_hz / 16) or beyond 65535 (IBRD 0xFFFF takes no
// fraction): at clk_peri 200 MHz, 191..12500000 baud are reachable.
constexpr UartDivisor uart_divisor(uint32_t clk_hz, uint32_t baud) {
  if (baud == 0) return {0, 0};
  uint64_t div64 = (uint64_t{clk_hz} * 4 + baud / 2) / baud;
  if (div64 < 64 || div64 > uint64_t{kUartMaxIbrd} * 64) return {0, 0};
  return {static_cast<uint32_t>(div64 >> 6), static_cast<uint32_t>(div64 & 63)};
}

}  // namespace core
