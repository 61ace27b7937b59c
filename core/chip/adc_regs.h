// The analogue-to-digital converter's registers (ADC), named as the register map names them.
#pragma once
#include <stdint.h>

namespace chip {

constexpr uint32_t ADC_BASE = 0x4004c000;
constexpr uint32_t ADC_CS = ADC_BASE + 0x00;
constexpr uint32_t ADC_RESULT = ADC_BASE + 0x04;

constexpr uint32_t ADC_CS_AINSEL_LSB = 12;
constexpr uint32_t ADC_CS_READY = 1u << 8;
constexpr uint32_t ADC_CS_START_ONCE = 1u << 2;
constexpr uint32_t ADC_CS_TS_EN = 1u << 1;
constexpr uint32_t ADC_CS_EN = 1u << 0;
constexpr uint32_t ADC_RESULT_BITS = 0xfff;

constexpr uint32_t kAdcBits = 12;
// Inputs 0..3 are GPIO 26..29.
constexpr uint32_t kAdcFirstPin = 26;
constexpr uint32_t kAdcPinInputs = 4;

}  // namespace chip
