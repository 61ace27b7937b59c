// What a sketch sees: the Arduino API on this board's core.
#pragma once
#include <stddef.h>
#include <stdint.h>

typedef uint8_t pin_size_t;

enum PinMode { INPUT = 0x0, OUTPUT = 0x1, INPUT_PULLUP = 0x2, INPUT_PULLDOWN = 0x3 };
enum PinStatus { LOW = 0, HIGH = 1, CHANGE = 2, FALLING = 3, RISING = 4 };

void pinMode(pin_size_t pin, PinMode mode);
void digitalWrite(pin_size_t pin, PinStatus value);
PinStatus digitalRead(pin_size_t pin);

void delay(unsigned long ms);
void delayMicroseconds(unsigned int us);
unsigned long millis();
unsigned long micros();

long map(long x, long in_min, long in_max, long out_min, long out_max);

#include "tone.h"  // tone(), noTone()

// The sketch's entry points, called by the core's main routine.
void setup();
void loop();
