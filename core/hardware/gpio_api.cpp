// The chip API's pin functions that go through the core's drivers: the function select (so the
// core knows a pin was lent) and the pin interrupts (the core's IO_IRQ_BANK0 handler).
#include "hardware/gpio.h"

#include "drivers/gpio.h"
#include "drivers/gpio_irq.h"
#include "hardware/pwm_block.h"

namespace {

gpio_irq_callback_t g_callback;
// The events each pin has turned on, four bits a pin as in INTRn.
uint8_t g_events[NUM_BANK0_GPIOS];

void call_back(uint32_t pin, uint32_t events) {
  if (g_callback) g_callback(pin, events);
}

}  // namespace

extern "C" {

void gpio_set_function(uint gpio, enum gpio_function fn) {
  valid_params_if(GPIO, gpio < NUM_BANK0_GPIOS);
  // Code for the chip expects every block out of reset; the core keeps PWM in reset until used.
  if (fn == GPIO_FUNC_PWM) pwm_block_unreset();
  core::gpio_set_function(gpio, fn, true);
}

enum gpio_function gpio_get_function(uint gpio) {
  return static_cast<enum gpio_function>(core::gpio_function(gpio));
}

void gpio_init(uint gpio) {
  sio_hw->gpio_oe_clr = 1u << gpio;
  sio_hw->gpio_clr = 1u << gpio;
  gpio_set_function(gpio, GPIO_FUNC_SIO);
}

void gpio_deinit(uint gpio) { gpio_set_function(gpio, GPIO_FUNC_NULL); }

void gpio_init_mask(uint gpio_mask) {
  for (uint gpio = 0; gpio < NUM_BANK0_GPIOS; ++gpio) {
    if (gpio_mask >> gpio & 1) gpio_init(gpio);
  }
}

void gpio_set_pulls(uint gpio, bool up, bool down) {
  valid_params_if(GPIO, gpio < NUM_BANK0_GPIOS);
  hw_write_masked(&pads_bank0_hw->io[gpio],
                  (up ? PADS_BANK0_GPIO0_PUE_BITS : 0) | (down ? PADS_BANK0_GPIO0_PDE_BITS : 0),
                  PADS_BANK0_GPIO0_PUE_BITS | PADS_BANK0_GPIO0_PDE_BITS);
}

void gpio_set_input_enabled(uint gpio, bool enabled) {
  if (enabled) hw_set_bits(&pads_bank0_hw->io[gpio], PADS_BANK0_GPIO0_IE_BITS);
  else hw_clear_bits(&pads_bank0_hw->io[gpio], PADS_BANK0_GPIO0_IE_BITS);
}

void gpio_set_irq_enabled(uint gpio, uint32_t events, bool enabled) {
  valid_params_if(GPIO, gpio < NUM_BANK0_GPIOS);
  uint32_t now = enabled ? (g_events[gpio] | events) : (g_events[gpio] & ~events);
  g_events[gpio] = static_cast<uint8_t>(now & 0xf);
  if (g_events[gpio]) core::gpio_irq_attach_events(gpio, g_events[gpio], call_back);
  else core::gpio_irq_detach(gpio);
}

void gpio_set_irq_callback(gpio_irq_callback_t callback) { g_callback = callback; }

void gpio_set_irq_enabled_with_callback(uint gpio, uint32_t events, bool enabled, gpio_irq_callback_t callback) {
  gpio_set_irq_callback(callback);
  gpio_set_irq_enabled(gpio, events, enabled);
}

}  // extern "C"
