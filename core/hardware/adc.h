// The ADC through the chip API: inputs 0..3 are GPIO 26..29, read through the core's ADC driver
// (drivers/adc.h, the one analogRead uses); input 4 is the temperature sensor.
#ifndef HARDWARE_ADC_H
#define HARDWARE_ADC_H

#include "pico.h"
#include "hardware/structs/adc.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ADC_TEMPERATURE_CHANNEL_NUM 4u

// The converter out of reset and on.
void adc_init(void);
// The pin as an analog input: no digital function, no pulls, input buffer off.
void adc_gpio_init(uint gpio);
static inline void adc_select_input(uint input) {
  valid_params_if(ADC, input < NUM_ADC_CHANNELS);
  hw_write_masked(&adc_hw->cs, input << ADC_CS_AINSEL_LSB, ADC_CS_AINSEL_BITS);
}
static inline uint adc_get_selected_input(void) { return (adc_hw->cs & ADC_CS_AINSEL_BITS) >> ADC_CS_AINSEL_LSB; }
void adc_set_temp_sensor_enabled(bool enable);
// One conversion of the selected input, 0..4095.
uint16_t adc_read(void);

#ifdef __cplusplus
}
#endif

#endif
