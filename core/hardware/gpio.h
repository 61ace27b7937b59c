// Bank-0 pins through the chip API: SIO levels and directions, pad pulls, the pin's function,
// and pin interrupts. The pins are the core's: a pin given a function here is the pin
// digitalWrite takes back, and the interrupts are the core's IO_IRQ_BANK0 handler's
// (drivers/gpio_irq.h).
#ifndef HARDWARE_GPIO_H
#define HARDWARE_GPIO_H

#include "pico.h"
#include "hardware/structs/io_bank0.h"
#include "hardware/structs/pads_bank0.h"
#include "hardware/structs/sio.h"

#ifdef __cplusplus
extern "C" {
#endif

// IO_BANK0 GPIOn_CTRL FUNCSEL: the same number selects the same block on every pin that has it.
enum gpio_function {
  GPIO_FUNC_XIP = 0,
  GPIO_FUNC_SPI = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_SPI0_RX,
  GPIO_FUNC_UART = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_UART0_TX,
  GPIO_FUNC_I2C = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_I2C0_SDA,
  GPIO_FUNC_PWM = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_PWM_A_0,
  GPIO_FUNC_SIO = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_SIO_0,
  GPIO_FUNC_PIO0 = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_PIO0_0,
  GPIO_FUNC_PIO1 = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_PIO1_0,
  GPIO_FUNC_GPCK = IO_BANK0_GPIO20_CTRL_FUNCSEL_VALUE_CLOCKS_GPIN_0,
  GPIO_FUNC_USB = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_USB_MUXING_OVERCURR_DETECT,
  GPIO_FUNC_NULL = IO_BANK0_GPIO0_CTRL_FUNCSEL_VALUE_NULL,
};

// A pin's four interrupt events, as IO_BANK0 INTRn has them (four bits a pin).
enum gpio_irq_level {
  GPIO_IRQ_LEVEL_LOW = IO_BANK0_INTR0_GPIO0_LEVEL_LOW_BITS,
  GPIO_IRQ_LEVEL_HIGH = IO_BANK0_INTR0_GPIO0_LEVEL_HIGH_BITS,
  GPIO_IRQ_EDGE_FALL = IO_BANK0_INTR0_GPIO0_EDGE_LOW_BITS,
  GPIO_IRQ_EDGE_RISE = IO_BANK0_INTR0_GPIO0_EDGE_HIGH_BITS,
};

#define GPIO_OUT 1
#define GPIO_IN 0

typedef void (*gpio_irq_callback_t)(uint gpio, uint32_t event_mask);

void gpio_set_function(uint gpio, enum gpio_function fn);
enum gpio_function gpio_get_function(uint gpio);

// The pin as a SIO input, output level low (the direction and level are set before the function,
// so the pin does not drive on the way).
void gpio_init(uint gpio);
void gpio_deinit(uint gpio);
void gpio_init_mask(uint gpio_mask);

void gpio_set_pulls(uint gpio, bool up, bool down);
static inline void gpio_pull_up(uint gpio) { gpio_set_pulls(gpio, true, false); }
static inline void gpio_pull_down(uint gpio) { gpio_set_pulls(gpio, false, true); }
static inline void gpio_disable_pulls(uint gpio) { gpio_set_pulls(gpio, false, false); }
static inline bool gpio_is_pulled_up(uint gpio) {
  return (pads_bank0_hw->io[gpio] & PADS_BANK0_GPIO0_PUE_BITS) != 0;
}
static inline bool gpio_is_pulled_down(uint gpio) {
  return (pads_bank0_hw->io[gpio] & PADS_BANK0_GPIO0_PDE_BITS) != 0;
}
void gpio_set_input_enabled(uint gpio, bool enabled);

// Interrupts: `events` of `gpio` on or off, the others as they were. An edge latched before it
// is turned on is forgotten.
void gpio_set_irq_enabled(uint gpio, uint32_t events, bool enabled);
// The one callback for every pin's events (as the chip API has it): it is told the pin and the
// events seen, of those turned on.
void gpio_set_irq_callback(gpio_irq_callback_t callback);
void gpio_set_irq_enabled_with_callback(uint gpio, uint32_t events, bool enabled, gpio_irq_callback_t callback);
// Clears a latched edge (the level events last as long as the level).
static inline void gpio_acknowledge_irq(uint gpio, uint32_t events) {
  io_bank0_hw->intr[gpio / 8] = events << (4 * (gpio % 8));
}

static inline bool gpio_get(uint gpio) { return (sio_hw->gpio_in >> gpio) & 1u; }
static inline uint32_t gpio_get_all(void) { return sio_hw->gpio_in; }
static inline void gpio_set_mask(uint32_t mask) { sio_hw->gpio_set = mask; }
static inline void gpio_clr_mask(uint32_t mask) { sio_hw->gpio_clr = mask; }
static inline void gpio_xor_mask(uint32_t mask) { sio_hw->gpio_togl = mask; }
// The pins of `mask` to the levels of `value`, in one write (GPIO_OUT_XOR): no pin passes
// through another level.
static inline void gpio_put_masked(uint32_t mask, uint32_t value) {
  sio_hw->gpio_togl = (sio_hw->gpio_out ^ value) & mask;
}
static inline void gpio_put_all(uint32_t value) { sio_hw->gpio_out = value; }
static inline void gpio_put(uint gpio, bool value) {
  uint32_t mask = 1u << gpio;
  if (value) gpio_set_mask(mask);
  else gpio_clr_mask(mask);
}
static inline bool gpio_get_out_level(uint gpio) { return (sio_hw->gpio_out >> gpio) & 1u; }

static inline void gpio_set_dir_out_masked(uint32_t mask) { sio_hw->gpio_oe_set = mask; }
static inline void gpio_set_dir_in_masked(uint32_t mask) { sio_hw->gpio_oe_clr = mask; }
static inline void gpio_set_dir_masked(uint32_t mask, uint32_t value) {
  sio_hw->gpio_oe_togl = (sio_hw->gpio_oe ^ value) & mask;
}
static inline void gpio_set_dir_all_bits(uint32_t values) { sio_hw->gpio_oe = values; }
static inline void gpio_set_dir(uint gpio, bool out) {
  uint32_t mask = 1u << gpio;
  if (out) gpio_set_dir_out_masked(mask);
  else gpio_set_dir_in_masked(mask);
}
static inline bool gpio_is_dir_out(uint gpio) { return (sio_hw->gpio_oe >> gpio) & 1u; }
static inline uint gpio_get_dir(uint gpio) { return gpio_is_dir_out(gpio); }

#ifdef __cplusplus
}
#endif

#endif
