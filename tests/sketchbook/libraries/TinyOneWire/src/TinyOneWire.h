// A 1-Wire bus master on one pin (with the bus's pull-up resistor, 4.7 kOhm to 3.3 V), at
// standard speed. The pin is open drain: driven low, or an input that the pull-up takes high.
#pragma once
#include <Arduino.h>

class TinyOneWire {
 public:
  explicit TinyOneWire(uint8_t pin) : pin_(pin) {}
  // The reset pulse; true if a device answered it with its presence pulse.
  bool reset();
  void write_bit(bool bit);
  bool read_bit();
  // Least significant bit first.
  void write(uint8_t byte);
  uint8_t read();

 private:
  void low();
  void release();

  uint8_t pin_;
};
