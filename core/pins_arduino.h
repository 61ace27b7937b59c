// The board's pins by the names libraries look for: the pads (arduino/pins.h) and each bus's pins
// under their short reference names, all from the board file.
#pragma once
#include <stdint.h>

#include "arduino/pins.h"

static constexpr uint8_t SS = PIN_SPI_SS;
static constexpr uint8_t MOSI = PIN_SPI_MOSI;
static constexpr uint8_t MISO = PIN_SPI_MISO;
static constexpr uint8_t SCK = PIN_SPI_SCK;
static constexpr uint8_t SDA = PIN_WIRE_SDA;
static constexpr uint8_t SCL = PIN_WIRE_SCL;

// Every pin is a GPIO with PWM (arduino/pins.h); the analog inputs are A0..A3.
#define analogInputToDigitalPin(p) ((p) < NUM_ANALOG_INPUTS ? board::kAnalogPins[p] : -1)
#define digitalPinHasPWM(p) ((p) < NUM_DIGITAL_PINS)
