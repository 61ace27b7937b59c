// Interrupts on bank-0 pins: a handler per pin, called from IO_IRQ_BANK0 for the events asked.
#pragma once
#include <stdint.h>

namespace core {

// IO_BANK0's four events a pin, as its INTR fields have them. The level events last as long as
// the level does (the handler is called again and again); the edges are latched once each.
enum GpioEvents : uint32_t {
  kGpioLevelLow = 1u << 0,
  kGpioLevelHigh = 1u << 1,
  kGpioEdgeLow = 1u << 2,
  kGpioEdgeHigh = 1u << 3,
};

using GpioHandler = void (*)();

// From now on `handler` runs on `events` of `pin` (replacing what the pin had); an edge that
// came before the call is forgotten. The interrupt's handler enters the vector table here, so
// images that never attach one carry none of this.
void gpio_irq_attach(uint32_t pin, uint32_t events, GpioHandler handler);
void gpio_irq_detach(uint32_t pin);

// The same with one handler for every pin attached this way, told the pin and the events that
// were asked and seen (the chip API's callback). The last handler given is the one called.
using GpioEventHandler = void (*)(uint32_t pin, uint32_t events);
void gpio_irq_attach_events(uint32_t pin, uint32_t events, GpioEventHandler handler);

}  // namespace core
