#include "drivers/gpio_irq.h"

#include "chip/rp2040.h"
#include "drivers/gpio.h"

using namespace chip;

namespace core {
namespace {

constexpr uint32_t kEdges = kGpioEdgeLow | kGpioEdgeHigh;
constexpr uint32_t kAllEvents = 0xf;

GpioHandler g_handlers[kNumGpios];
// The pins whose events go to g_event_handler instead, one bit a pin.
uint32_t g_event_pins;
GpioEventHandler g_event_handler;

uint32_t reg_of(uint32_t pin) { return pin / kIoBank0IntPinsPerReg; }
uint32_t shift_of(uint32_t pin) { return (pin % kIoBank0IntPinsPerReg) * kIoBank0IntBitsPerPin; }

// The latched edges are cleared before the handlers run, so that one coming in the meantime is
// kept for the next pass.
void isr_io_bank0() {
  for (uint32_t r = 0; r * kIoBank0IntPinsPerReg < kNumGpios; ++r) {
    uint32_t events = reg(io_bank0_proc0_ints(r));
    if (!events) continue;
    uint32_t edges = events & 0xccccccccu;  // EDGE_LOW and EDGE_HIGH of each pin
    if (edges) reg(io_bank0_intr(r)) = edges;
    for (uint32_t pin = r * kIoBank0IntPinsPerReg; events; ++pin, events >>= kIoBank0IntBitsPerPin) {
      if (!(events & kAllEvents)) continue;
      if (g_event_pins >> pin & 1) {
        g_event_handler(pin, events & kAllEvents);
      } else if (GpioHandler h = g_handlers[pin]) {
        h();
      }
    }
  }
}

}  // namespace

void gpio_irq_attach(uint32_t pin, uint32_t events, GpioHandler handler) {
  if (!gpio_valid(pin)) return;
  uint32_t saved = irq_save();
  reg_clr(io_bank0_proc0_inte(reg_of(pin)), kAllEvents << shift_of(pin));
  reg(io_bank0_intr(reg_of(pin))) = kEdges << shift_of(pin);
  g_handlers[pin] = handler;
  g_event_pins &= ~(1u << pin);
  reg_set(io_bank0_proc0_inte(reg_of(pin)), (events & kAllEvents) << shift_of(pin));
  irq_set_handler(IO_IRQ_BANK0, isr_io_bank0);
  irq_enable(IO_IRQ_BANK0);
  irq_restore(saved);
}

void gpio_irq_attach_events(uint32_t pin, uint32_t events, GpioEventHandler handler) {
  if (!gpio_valid(pin)) return;
  uint32_t saved = irq_save();
  gpio_irq_attach(pin, events, nullptr);
  g_event_handler = handler;
  g_event_pins |= 1u << pin;
  irq_restore(saved);
}

void gpio_irq_detach(uint32_t pin) {
  if (!gpio_valid(pin)) return;
  uint32_t saved = irq_save();
  reg_clr(io_bank0_proc0_inte(reg_of(pin)), kAllEvents << shift_of(pin));
  g_handlers[pin] = nullptr;
  g_event_pins &= ~(1u << pin);
  irq_restore(saved);
}

}  // namespace core
