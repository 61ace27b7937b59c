// The analogue-to-digital converter: one 12-bit conversion of a pin's input at a time.
#pragma once
#include <stdint.h>

namespace core {

// True for the pins that reach the converter (GPIO 26..29, inputs 0..3).
bool adc_pin_valid(uint32_t pin);
// One conversion of `pin`'s input, 0..4095. The first use of a pin makes it an analog input
// (no digital function, no pulls, input buffer off) and starts the converter; an invalid pin
// reads 0.
uint32_t adc_read(uint32_t pin);
// One conversion of converter input `input` (4: the temperature sensor), 0..4095, with the
// converter started. The temperature sensor's power (CS.TS_EN) stays as it was.
uint32_t adc_convert(uint32_t input);

// A 12-bit reading at another resolution: fewer bits drop the low bits, more bits append zeros
// (so full scale at 16 bits is 0xFFF0, as Arduino cores do it).
constexpr uint32_t adc_scale(uint32_t raw12, uint32_t bits) {
  return bits < 12 ? raw12 >> (12 - bits) : raw12 << (bits - 12);
}

}  // namespace core
