#include "drivers/adc.h"

#include "chip/adc_regs.h"
#include "chip/resets.h"
#include "chip/rp2040.h"

using namespace chip;

namespace core {
namespace {

bool g_started;
uint32_t g_analog_pins;  // bit per converter input already made analog

// Out of reset and powered; a temperature sensor the chip API powered already stays on.
void adc_start() {
  unreset(RESETS_ADC);
  reg(ADC_CS) = (reg(ADC_CS) & ADC_CS_TS_EN) | ADC_CS_EN;
  while (!(reg(ADC_CS) & ADC_CS_READY)) {
  }
  g_started = true;
}

void make_analog(uint32_t pin) {
  reg(io_bank0_gpio_ctrl(pin)) = IO_BANK0_GPIO_CTRL_FUNCSEL_NULL;
  uint32_t pad = reg(pads_bank0_gpio(pin));
  pad &= ~(PADS_BANK0_GPIO_IE | PADS_BANK0_GPIO_PUE | PADS_BANK0_GPIO_PDE);
  reg(pads_bank0_gpio(pin)) = pad | PADS_BANK0_GPIO_OD;
}

}  // namespace

bool adc_pin_valid(uint32_t pin) { return pin >= kAdcFirstPin && pin < kAdcFirstPin + kAdcPinInputs; }

uint32_t adc_read(uint32_t pin) {
  if (!adc_pin_valid(pin)) return 0;
  uint32_t input = pin - kAdcFirstPin;
  if (!(g_analog_pins & (1u << input))) {
    make_analog(pin);
    g_analog_pins |= 1u << input;
  }
  return adc_convert(input);
}

uint32_t adc_convert(uint32_t input) {
  if (!g_started) adc_start();
  reg(ADC_CS) = (reg(ADC_CS) & ADC_CS_TS_EN) | ADC_CS_EN | (input << ADC_CS_AINSEL_LSB) | ADC_CS_START_ONCE;
  while (!(reg(ADC_CS) & ADC_CS_READY)) {
  }
  return reg(ADC_RESULT) & ADC_RESULT_BITS;
}

}  // namespace core
