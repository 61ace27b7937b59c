// Hobby servos, the class sketches know: a pulse of min..max microseconds (544..2400 unless
// attach says otherwise) every 20 ms, from the pin's PWM channel. The chip has 16 channels (GPIO
// n is slice (n >> 1) & 7, channel A for even n, B for odd), each one servo; a slice's two channels
// share its period, so a servo takes a pin only where that leaves the slice's other channel as it
// runs: free, another servo's, or an analogWrite at 50 Hz.
#pragma once
#include <Arduino.h>

#include "servo_pulse.h"

// One a PWM channel.
#define MAX_SERVOS 16

class Servo {
 public:
  Servo();
  // Starts the pulses (the last written, DEFAULT_PULSE_WIDTH if none) on `pin`. Returns the PWM
  // channel, counted from 1 (slice x 2 + 1 for A, + 2 for B), or 0 where the pin is none, its
  // channel drives another pin (a servo or analogWrite), or its slice's other channel runs at
  // another frequency: then nothing changes.
  uint8_t attach(int pin);
  uint8_t attach(int pin, int min, int max);
  // The pulses stop: the one under way ends as it would, and the pin is an output, low.
  void detach();
  void write(int value);
  void writeMicroseconds(int value);
  int read();
  int readMicroseconds();
  bool attached();

 private:
  int8_t pin_;
  uint16_t min_us_;
  uint16_t max_us_;
  uint16_t pulse_us_;
};
