#include "drivers/uart.h"

#include "chip/clocks.h"
#include "chip/resets.h"
#include "chip/rp2040.h"
#include "chip/uart_regs.h"
#include "drivers/gpio.h"
#include "drivers/uart_divisor.h"
#include "usb/byte_ring.h"

using namespace chip;

namespace core {
namespace {

constexpr uint32_t kTxPin = 0;  // uart0_tx (FUNCSEL 2)
constexpr uint32_t kRxPin = 1;  // uart0_rx

inline volatile uint32_t& uart(uint32_t offset) { return reg(UART0_BASE + offset); }

bool g_running;
usb::ByteRing<kUartRxBuffer> g_rx;
usb::ByteRing<kUartTxBuffer> g_tx;

// Into the transmit FIFO while it has room and the ring has bytes.
void tx_fill() {
  uint8_t c;
  while (g_tx.size() && !(uart(UARTFR) & UARTFR_TXFF)) {
    g_tx.pop(&c, 1);
    uart(UARTDR) = c;
  }
}

// In an interrupt handler the UART's own interrupt cannot come (it has the same priority), so
// WFI would never return there: a wait spins instead, moving the ring into the FIFO itself.
using chip::in_handler;

void isr_uart0() {
  uint32_t mis = uart(UARTMIS);
  // Reading the FIFO empty clears both the level (RX) and the time-out (RT) interrupt.
  if (mis & (UART_INT_RX | UART_INT_RT)) {
    while (!(uart(UARTFR) & UARTFR_RXFE)) {
      uint32_t d = uart(UARTDR);
      uint8_t c = static_cast<uint8_t>(d & UARTDR_DATA_BITS);
      if (!(d & (UARTDR_FE | UARTDR_PE | UARTDR_BE))) g_rx.push(&c, 1);
    }
  }
  if (mis & UART_INT_TX) {
    // The PL011 raises TX when the FIFO falls through its trigger level, not while it stays
    // below: whenever bytes are left in the ring, the FIFO is filled to the top here, so the
    // next fall comes. With nothing left the interrupt is masked.
    tx_fill();
    if (!g_tx.size()) {
      reg_clr(UART0_BASE + UARTIMSC, UART_INT_TX);
      uart(UARTICR) = UART_INT_TX;
    }
  }
}

uint32_t lcr_h_for(UartFrame frame) {
  uint32_t v = UARTLCR_H_FEN | (uint32_t{frame.data_bits} - 5u) << UARTLCR_H_WLEN_LSB;
  if (frame.stop_bits == 2) v |= UARTLCR_H_STP2;
  if (frame.parity != UartParity::kNone) v |= UARTLCR_H_PEN;
  if (frame.parity == UartParity::kEven) v |= UARTLCR_H_EPS;
  return v;
}

bool frame_valid(UartFrame frame) {
  return frame.data_bits >= 5 && frame.data_bits <= 8 && (frame.stop_bits == 1 || frame.stop_bits == 2) &&
         (frame.parity == UartParity::kNone || frame.parity == UartParity::kEven || frame.parity == UartParity::kOdd);
}

// The UART in reset, its interrupt masked, its pins let go; the rings emptied.
void stop() {
  uint32_t saved = irq_save();
  if (g_running) {
    // An interrupt raised since the mask went on would stay pending in the NVIC after the reset
    // drops its source, and its handler would then read the held block. Masked at the UART
    // first, its line is low, so the pending state clears.
    uart(UARTIMSC) = 0;
    irq_disable(UART0_IRQ);
  }
  g_running = false;
  reset(RESETS_UART0);
  g_rx.clear();
  g_tx.clear();
  irq_restore(saved);
  if (gpio_function(kTxPin) == IO_BANK0_GPIO_CTRL_FUNCSEL_UART) gpio_set_function(kTxPin, IO_BANK0_GPIO_CTRL_FUNCSEL_NULL);
  if (gpio_function(kRxPin) == IO_BANK0_GPIO_CTRL_FUNCSEL_UART) gpio_set_function(kRxPin, IO_BANK0_GPIO_CTRL_FUNCSEL_NULL);
}

}  // namespace

bool uart_begin(uint32_t baud, UartFrame frame) {
  if (g_running) stop();
  UartDivisor div = uart_divisor(clk_sys_hz(), baud);  // clk_peri runs from clk_sys
  if (!div.ibrd || !frame_valid(frame)) {
    stop();
    return false;
  }
  // From reset: FIFOs empty, every interrupt clear.
  reset(RESETS_UART0);
  unreset(RESETS_UART0);
  uart(UARTIBRD) = div.ibrd;
  uart(UARTFBRD) = div.fbrd;
  // The divisors take effect only with the UARTLCR_H write that follows them (PL011: IBRD,
  // FBRD and LCR_H are one register, updated on the LCR_H write).
  uart(UARTLCR_H) = lcr_h_for(frame);
  uart(UARTIFLS) = kUartIflsHalf << UARTIFLS_RXIFLSEL_LSB | kUartIflsHalf << UARTIFLS_TXIFLSEL_LSB;
  uart(UARTIMSC) = UART_INT_RX | UART_INT_RT;
  g_running = true;
  irq_set_handler(UART0_IRQ, isr_uart0);
  irq_enable(UART0_IRQ);
  // The receiver must find RX idle (high) when it is enabled: until GPIO 1 selects the UART its
  // input reads 0, which a receiver at a high rate takes for a start bit. So the pins are routed
  // and RX pulled up first (gpio_set_function clears the pulls, so the pull-up comes after it).
  gpio_set_function(kTxPin, IO_BANK0_GPIO_CTRL_FUNCSEL_UART);
  gpio_set_function(kRxPin, IO_BANK0_GPIO_CTRL_FUNCSEL_UART);
  reg_set(pads_bank0_gpio(kRxPin), PADS_BANK0_GPIO_PUE);
  uart(UARTCR) = UARTCR_UARTEN | UARTCR_TXE | UARTCR_RXE;
  return true;
}

void uart_end() {
  if (!g_running) return;
  uart_flush();
  stop();
}

bool uart_running() { return g_running; }

size_t uart_write(const uint8_t* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    uint32_t saved = irq_save();
    if (!g_running) {
      irq_restore(saved);
      break;
    }
    // What waits in the ring goes first; then these bytes straight into the FIFO while it has room.
    tx_fill();
    while (done < size && !g_tx.size() && !(uart(UARTFR) & UARTFR_TXFF)) uart(UARTDR) = data[done++];
    done += g_tx.push(data + done, size - done);
    // Bytes went into the ring only with the FIFO full: the transmit interrupt comes as it empties.
    if (g_tx.size()) reg_set(UART0_BASE + UARTIMSC, UART_INT_TX);
    // Asleep until the transmit interrupt has made room (with interrupts masked, WFI still ends
    // when it is pending, and the next pass fills the FIFO here).
    if (done < size && !in_handler()) wfi();
    irq_restore(saved);
  }
  return done;
}

size_t uart_write_room() {
  uint32_t saved = irq_save();
  size_t n = g_running ? g_tx.room() : 0;
  irq_restore(saved);
  return n;
}

void uart_flush() {
  for (;;) {
    uint32_t saved = irq_save();
    tx_fill();
    bool waiting = g_running && g_tx.size();
    if (waiting && !in_handler()) wfi();
    irq_restore(saved);
    if (!waiting) break;
  }
  // The last bytes are in the FIFO and the shift register: BUSY stays set until the stop bit of
  // the last one has left (33 frames at most). No interrupt marks that moment, so it is polled.
  while (g_running && (uart(UARTFR) & UARTFR_BUSY)) {
  }
}

size_t uart_available() {
  uint32_t saved = irq_save();
  size_t n = g_rx.size();
  irq_restore(saved);
  return n;
}

int uart_read() {
  uint32_t saved = irq_save();
  uint8_t c;
  int r = g_rx.pop(&c, 1) ? c : -1;
  irq_restore(saved);
  return r;
}

int uart_peek() {
  uint32_t saved = irq_save();
  int r = g_rx.peek();
  irq_restore(saved);
  return r;
}

}  // namespace core
