// The UARTs' registers (ARM PL011; UART0, UART1 in the register map), named as the map names
// them. Both blocks have the same layout; the core uses UART0.
#pragma once
#include <stdint.h>

namespace chip {

constexpr uint32_t UART0_BASE = 0x40034000;
constexpr uint32_t UARTDR = 0x000;
constexpr uint32_t UARTRSR = 0x004;
constexpr uint32_t UARTFR = 0x018;
constexpr uint32_t UARTIBRD = 0x024;
constexpr uint32_t UARTFBRD = 0x028;
constexpr uint32_t UARTLCR_H = 0x02c;
constexpr uint32_t UARTCR = 0x030;
constexpr uint32_t UARTIFLS = 0x034;
constexpr uint32_t UARTIMSC = 0x038;
constexpr uint32_t UARTRIS = 0x03c;
constexpr uint32_t UARTMIS = 0x040;
constexpr uint32_t UARTICR = 0x044;

// UARTDR: the received character's error bits above its data.
constexpr uint32_t UARTDR_OE = 1u << 11;
constexpr uint32_t UARTDR_BE = 1u << 10;
constexpr uint32_t UARTDR_PE = 1u << 9;
constexpr uint32_t UARTDR_FE = 1u << 8;
constexpr uint32_t UARTDR_DATA_BITS = 0xff;

constexpr uint32_t UARTFR_TXFE = 1u << 7;
constexpr uint32_t UARTFR_RXFF = 1u << 6;
constexpr uint32_t UARTFR_TXFF = 1u << 5;
constexpr uint32_t UARTFR_RXFE = 1u << 4;
constexpr uint32_t UARTFR_BUSY = 1u << 3;

constexpr uint32_t UARTIBRD_BAUD_DIVINT_BITS = 0xffff;
constexpr uint32_t UARTFBRD_BAUD_DIVFRAC_BITS = 0x3f;

constexpr uint32_t UARTLCR_H_SPS = 1u << 7;
constexpr uint32_t UARTLCR_H_WLEN_LSB = 5;
constexpr uint32_t UARTLCR_H_FEN = 1u << 4;
constexpr uint32_t UARTLCR_H_STP2 = 1u << 3;
constexpr uint32_t UARTLCR_H_EPS = 1u << 2;
constexpr uint32_t UARTLCR_H_PEN = 1u << 1;
constexpr uint32_t UARTLCR_H_BRK = 1u << 0;

constexpr uint32_t UARTCR_RXE = 1u << 9;
constexpr uint32_t UARTCR_TXE = 1u << 8;
constexpr uint32_t UARTCR_UARTEN = 1u << 0;

// UARTIFLS: RXIFLSEL [5:3], TXIFLSEL [2:0]; 0b010 is half full for either.
constexpr uint32_t UARTIFLS_RXIFLSEL_LSB = 3;
constexpr uint32_t UARTIFLS_TXIFLSEL_LSB = 0;
constexpr uint32_t kUartIflsHalf = 0b010;

// The same bit in UARTIMSC (..IM), UARTRIS (..RIS), UARTMIS (..MIS) and UARTICR (..IC).
constexpr uint32_t UART_INT_OE = 1u << 10;
constexpr uint32_t UART_INT_BE = 1u << 9;
constexpr uint32_t UART_INT_PE = 1u << 8;
constexpr uint32_t UART_INT_FE = 1u << 7;
constexpr uint32_t UART_INT_RT = 1u << 6;
constexpr uint32_t UART_INT_TX = 1u << 5;
constexpr uint32_t UART_INT_RX = 1u << 4;
constexpr uint32_t UART_INT_ALL = 0x7ff;

constexpr uint32_t kUartFifoDepth = 32;

// Interrupt numbers
constexpr uint32_t UART0_IRQ = 20;

// IO_BANK0 GPIOx_CTRL FUNCSEL: uart0_tx on GPIO 0, uart0_rx on GPIO 1.
constexpr uint32_t IO_BANK0_GPIO_CTRL_FUNCSEL_UART = 2;

}  // namespace chip
