// The TinyOneWire library on D2: a reset, two command bytes, two bytes read, then a reset that
// no device answers.
#include <TinyOneWire.h>

TinyOneWire bus(D2);
volatile int results[4];  // presence, the two bytes read, the second presence

void setup() {
  results[0] = bus.reset();
  bus.write(0xCC);  // skip ROM
  bus.write(0xBE);  // read scratchpad
  results[1] = bus.read();
  results[2] = bus.read();
  delay(2);
  results[3] = bus.reset();
}

void loop() {}
