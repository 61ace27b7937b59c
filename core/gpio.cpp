#include "gpio.h"

#include "chip/rp2040.h"

using namespace chip;

namespace core {
namespace {

void pad_set(uint32_t pin, uint32_t pulls) {
  uint32_t pad = reg(pads_bank0_gpio(pin));
  pad &= ~(PADS_BANK0_GPIO_OD | PADS_BANK0_GPIO_PUE | PADS_BANK0_GPIO_PDE);
  reg(pads_bank0_gpio(pin)) = pad | PADS_BANK0_GPIO_IE | pulls;
}

}  // namespace

bool gpio_valid(uint32_t pin) { return pin < kNumGpios; }

void gpio_make_output(uint32_t pin) {
  if (!gpio_valid(pin)) return;
  reg(SIO_GPIO_OUT_CLR) = 1u << pin;
  reg(SIO_GPIO_OE_SET) = 1u << pin;
  pad_set(pin, 0);
  reg(io_bank0_gpio_ctrl(pin)) = IO_BANK0_GPIO_CTRL_FUNCSEL_SIO;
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
}

bool gpio_read(uint32_t pin) { return gpio_valid(pin) && (reg(SIO_GPIO_IN) >> pin & 1); }

void gpio_set_function(uint32_t pin, uint32_t funcsel) {
  if (!gpio_valid(pin)) return;
  pad_set(pin, 0);
  reg(io_bank0_gpio_ctrl(pin)) = funcsel;
}

}  // namespace core
