// What a sketch sees: the Arduino API on this board's core. The larger parts of it (the board's
// pin names, the helpers, Print, Stream, String) are in arduino/. A C file may include it too: it
// then sees the C part (the plain functions, the constants, the clock macros), with the same C
// linkage the C++ side gives them.
#pragma once
#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "avr/pgmspace.h"
#include "binary.h"

#ifdef __cplusplus
#include "arduino/helpers.h"
#include "pins_arduino.h"
#include "arduino/wstring.h"
#include "arduino/hardware_serial.h"
#include "usb/serial_usb.h"
#else
#include <stdbool.h>

typedef uint8_t pin_size_t;
typedef bool boolean;
typedef uint8_t byte;
#endif

// clk_sys, which the core runs at from setup() on (chip/clocks.h's kRunClkSysHz, checked there).
#define F_CPU 200000000L
#define clockCyclesPerMicrosecond() (F_CPU / 1000000L)
#define clockCyclesToMicroseconds(a) ((a) / clockCyclesPerMicrosecond())
#define microsecondsToClockCycles(a) ((a) * clockCyclesPerMicrosecond())

#define _BV(b) (1UL << (b))

enum PinMode { INPUT = 0x0, OUTPUT = 0x1, INPUT_PULLUP = 0x2, INPUT_PULLDOWN = 0x3 };
enum PinStatus { LOW = 0, HIGH = 1, CHANGE = 2, FALLING = 3, RISING = 4 };
enum BitOrder { LSBFIRST = 0, MSBFIRST = 1 };
#ifndef __cplusplus
typedef enum PinStatus PinStatus;
#endif

#ifdef __cplusplus
extern "C" {
#endif

// A pin out of range (0..29), or an unknown mode, is ignored, and such a pin reads LOW; any
// value but LOW is HIGH. pinMode and digitalWrite take a pin back from whatever drives it (PWM,
// a tone): the pin is then a plain input or output.
void pinMode(pin_size_t pin, int mode);
void digitalWrite(pin_size_t pin, int value);
PinStatus digitalRead(pin_size_t pin);

void delay(unsigned long ms);
void delayMicroseconds(unsigned int us);
// Both count from start-up and wrap to 0 after 2^32: millis() after about 49.7 days, micros()
// after about 71.6 minutes.
unsigned long millis(void);
unsigned long micros(void);
// Does nothing unless the sketch defines its own; for code written to call it in long waits.
void yield(void);

// One conversion at the read resolution: 10 bits unless analogReadResolution says otherwise
// (12 is the converter's own; fewer bits drop low bits, more append zeros).
int analogRead(pin_size_t pin);
void analogReadResolution(int bits);

// PWM on any pin (0..29), through the chip's PWM slices: value 0 (or less) is always low, the
// full-scale value (or more) always high. 8 bits (full scale 255) at 1 kHz unless changed below; a new setting applies
// to the pins written after it. GPIO n and n + 1 (n even) share a slice, so writing one at a
// new frequency retimes the other; GPIO n and n + 16 are the same output.
void analogWrite(pin_size_t pin, int value);
// Full scale 2^bits - 1, for bits 1..16; more bits are taken and the extra low bits dropped.
void analogWriteResolution(int bits);
// This core's additions: the frequency in Hz (about 12 Hz to 100 MHz from the 200 MHz clk_sys;
// outside that, the nearest the slices make; the duty has as many steps as the period has
// clk_sys cycles, up to 65535), and the full-scale value itself (1..65535; others are ignored).
void analogWriteFreq(unsigned long hz);
void analogWriteRange(unsigned long range);

// Interrupts on a pin's level (LOW, HIGH: called again and again while it lasts) or its edges
// (RISING, FALLING, CHANGE), on every pin. An unknown mode or pin attaches nothing.
#define NOT_AN_INTERRUPT (-1)
void attachInterrupt(int interrupt, void (*handler)(void), int mode);
void detachInterrupt(int interrupt);
void interrupts(void);
void noInterrupts(void);

// A byte a bit at a time: data set, then the clock pin pulsed high (shiftOut); the clock pin
// pulsed high, then the data read (shiftIn).
// Each phase lasts at least 100 ns, which 74HC shift registers take at any supply they run on.
// Any bitOrder but LSBFIRST is MSBFIRST.
void shiftOut(pin_size_t dataPin, pin_size_t clockPin, uint8_t bitOrder, uint8_t value);
uint8_t shiftIn(pin_size_t dataPin, pin_size_t clockPin, uint8_t bitOrder);

void randomSeed(unsigned long seed);

#ifdef __cplusplus
}  // extern "C"

constexpr int digitalPinToInterrupt(pin_size_t pin) { return pin < NUM_DIGITAL_PINS ? pin : NOT_AN_INTERRUPT; }

long map(long x, long in_min, long in_max, long out_min, long out_max);

#include "drivers/tone.h"  // tone(), noTone()

// The length in microseconds of the next pulse at `state` on `pin` (a pulse already under way is
// waited out first), or 0 if none began and ended within `timeout` us of the call. Both count on
// the chip's microsecond timer, so they work with interrupts off as well.
unsigned long pulseIn(pin_size_t pin, uint8_t state, unsigned long timeout = 1000000UL);
unsigned long pulseInLong(pin_size_t pin, uint8_t state, unsigned long timeout = 1000000UL);

// Pseudo-random numbers in [0, max) and [min, max); max <= 0 (or max <= min) gives 0 (or min).
// The sequence is the same at every start unless randomSeed() is given something that varies.
long random(long max);
long random(long min, long max);

// The sketch's entry points, called by the core's main routine. Kept out of line, so that a
// debugger can break on them: link-time optimisation would fold them into main, and would drop
// an empty one with its call (noinline alone keeps neither).
__attribute__((noipa)) void setup();
__attribute__((noipa)) void loop();
#endif  // __cplusplus
