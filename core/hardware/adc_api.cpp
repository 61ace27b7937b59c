// The chip API's ADC over the core's driver, which owns the converter's start-up and the pins.
#include "hardware/adc.h"

#include "chip/resets.h"
#include "drivers/adc.h"
#include "hardware/gpio.h"
#include "hardware/structs/resets.h"

namespace {

constexpr uint kFirstPin = 26;

}  // namespace

extern "C" {

void adc_init() {
  chip::reset(RESETS_RESET_ADC_BITS);
  chip::unreset(RESETS_RESET_ADC_BITS);
  adc_hw->cs = ADC_CS_EN_BITS;
  while (!(adc_hw->cs & ADC_CS_READY_BITS)) tight_loop_contents();
}

void adc_gpio_init(uint gpio) {
  valid_params_if(ADC, gpio >= kFirstPin && gpio < kFirstPin + ADC_TEMPERATURE_CHANNEL_NUM);
  gpio_set_function(gpio, GPIO_FUNC_NULL);
  gpio_disable_pulls(gpio);
  gpio_set_input_enabled(gpio, false);
}

void adc_set_temp_sensor_enabled(bool enable) {
  if (enable) hw_set_bits(&adc_hw->cs, ADC_CS_TS_EN_BITS);
  else hw_clear_bits(&adc_hw->cs, ADC_CS_TS_EN_BITS);
}

uint16_t adc_read() {
  uint input = adc_get_selected_input();
  if (input < ADC_TEMPERATURE_CHANNEL_NUM) return static_cast<uint16_t>(core::adc_read(kFirstPin + input));
  return static_cast<uint16_t>(core::adc_convert(input));
}

}  // extern "C"
