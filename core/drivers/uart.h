// UART0 on GPIO 0 (TX) and GPIO 1 (RX, pulled up so that an unwired input idles high), with
// the FIFOs on. What arrives is taken from the receive FIFO by the UART's interrupt (at half
// full, or after 32 bit times of silence) into a ring of kUartRxBuffer bytes; bytes that come
// while the ring is full are dropped, and so are characters received with a framing, parity or
// break error. What is written goes straight into the 32-byte transmit FIFO while it has room
// and nothing waits; the rest waits in a ring of kUartTxBuffer bytes that the transmit
// interrupt moves into the FIFO as it empties. The interrupt's handler enters the vector table
// at uart_begin, so images that never start the UART carry none of this.
#pragma once
#include <stddef.h>
#include <stdint.h>

namespace core {

constexpr uint32_t kUartRxBuffer = 128;
constexpr uint32_t kUartTxBuffer = 128;

enum class UartParity : uint8_t { kNone, kEven, kOdd };

struct UartFrame {
  uint8_t data_bits;  // 5..8
  UartParity parity;
  uint8_t stop_bits;  // 1 or 2
};

// Starts (or restarts, dropping what was buffered) the UART at `baud` with `frame`, from
// clk_peri (clk_sys). False, with the UART stopped and its pins let go, for a rate beyond the
// divisor's reach (see uart_divisor: 0, above about 12.5 Mbaud, below 191 baud) or a frame
// outside 5..8 data bits and 1..2 stop bits.
bool uart_begin(uint32_t baud, UartFrame frame);
// Sends what is buffered, then stops the UART and lets its pins go.
void uart_end();
bool uart_running();

// Takes all of `data`, waiting while the ring is full (asleep; spinning on the FIFO with
// interrupts masked or in an interrupt handler, where the transmit interrupt cannot run); 0 if
// the UART is not running.
size_t uart_write(const uint8_t* data, size_t size);
// Room in the ring: bytes that uart_write takes at once.
size_t uart_write_room();
// Returns once the last stop bit of everything written has left the pin (UARTFR.BUSY clear).
void uart_flush();

size_t uart_available();
int uart_read();  // a byte, or -1 if none has arrived
int uart_peek();

}  // namespace core
