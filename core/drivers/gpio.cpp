#include "drivers/gpio.h"

#include "chip/rp2040.h"

using namespace chip;

namespace core {
namespace {

void pad_set(uint32_t pin, uint32_t pulls) {
  uint32_t pad = reg(pads_bank0_gpio(pin));
  pad &= ~(PADS_BANK0_GPIO_OD | PADS_BANK0_GPIO_PUE | PADS_BANK0_GPIO_PDE);
  reg(pads_bank0_gpio(pin)) = pad | PADS_BANK0_GPIO_IE | pulls;
}

// Whether any pin was ever given to another function. Only gpio_set_function writes it and only
// gpio_write reads it, so the compiler drops it (and digitalWrite's check for a pin to take
// back) from an image that does without either.
bool g_pins_lent;

// The pin as a SIO output at the level SIO_GPIO_OUT holds for it.
__attribute__((always_inline)) inline void take_as_output(uint32_t pin) {
  reg(SIO_GPIO_OE_SET) = 1u << pin;
  pad_set(pin, 0);
  reg(io_bank0_gpio_ctrl(pin)) = IO_BANK0_GPIO_CTRL_FUNCSEL_SIO;
}

// A pin that another function drives now (PWM, PIO) comes back to SIO as an output.
__attribute__((noinline)) void take_back(uint32_t pin) {
  uint32_t funcsel = gpio_function(pin);
  if (funcsel != IO_BANK0_GPIO_CTRL_FUNCSEL_SIO && funcsel != IO_BANK0_GPIO_CTRL_FUNCSEL_NULL) take_as_output(pin);
}

}  // namespace

bool gpio_valid(uint32_t pin) { return pin < kNumGpios; }

uint32_t gpio_function(uint32_t pin) { return reg(io_bank0_gpio_ctrl(pin)) & IO_BANK0_GPIO_CTRL_FUNCSEL_BITS; }

bool gpio_function_output(uint32_t pin) {
  return gpio_valid(pin) && (reg(io_bank0_gpio_status(pin)) & IO_BANK0_GPIO_STATUS_OUTFROMPERI);
}

void gpio_make_output(uint32_t pin) {
  if (!gpio_valid(pin)) return;
  reg(SIO_GPIO_OUT_CLR) = 1u << pin;
  take_as_output(pin);
}

void gpio_make_input(uint32_t pin, Pull pull) {
  if (!gpio_valid(pin)) return;
  reg(SIO_GPIO_OE_CLR) = 1u << pin;
  pad_set(pin, pull == Pull::kUp     ? PADS_BANK0_GPIO_PUE
               : pull == Pull::kDown ? PADS_BANK0_GPIO_PDE
                                     : 0);
  reg(io_bank0_gpio_ctrl(pin)) = IO_BANK0_GPIO_CTRL_FUNCSEL_SIO;
}

void gpio_write(uint32_t pin, bool high) {
  if (!gpio_valid(pin)) return;
  reg(high ? SIO_GPIO_OUT_SET : SIO_GPIO_OUT_CLR) = 1u << pin;
  if (g_pins_lent) take_back(pin);
}

bool gpio_read(uint32_t pin) { return gpio_valid(pin) && (reg(SIO_GPIO_IN) >> pin & 1); }

void gpio_set_function(uint32_t pin, uint32_t funcsel, bool keep_pulls) {
  if (!gpio_valid(pin)) return;
  g_pins_lent = true;
  pad_set(pin, keep_pulls ? reg(pads_bank0_gpio(pin)) & (PADS_BANK0_GPIO_PUE | PADS_BANK0_GPIO_PDE) : 0);
  reg(io_bank0_gpio_ctrl(pin)) = funcsel;
}

}  // namespace core
