// Wire's outcomes, for the board tests: each round, one transfer of each kind, with its status
// and how long it took. The tests put the devices on the bus: nothing at 0x51, a device at 0x3C
// that refuses the second byte written to it, a 24C02 EEPROM at 0x50; and D0 may be driven to
// call a handler that keeps the core busy for 2 ms.
#include <Wire.h>

uint8_t pass = 0;
volatile uint8_t interrupted = 0;

void busy() {
  delayMicroseconds(2000);
  interrupted++;
}

void setup() {
  Serial.begin(115200);
  Wire.begin();
  pinMode(D0, INPUT_PULLUP);
  attachInterrupt(digitalPinToInterrupt(D0), busy, FALLING);
}

void report(const char* what, int status, unsigned long since) {
  Serial.print(what);
  Serial.print(' ');
  Serial.print(status);
  Serial.print(' ');
  Serial.println(micros() - since);
}

void loop() {
  unsigned long t = micros();
  Wire.beginTransmission(0x51);
  Wire.write(0);
  report("missing", Wire.endTransmission(), t);

  t = micros();
  Wire.beginTransmission(0x3c);
  Wire.write(1);
  Wire.write(2);
  report("refused", Wire.endTransmission(), t);

  t = micros();
  Wire.beginTransmission(0x50);
  Wire.write(0x20);
  Wire.write(pass);
  report("write", Wire.endTransmission(), t);
  delay(6);  // the EEPROM's write cycle

  // The cell's address, then a repeated START to read it: the second field is the count read.
  t = micros();
  Wire.beginTransmission(0x50);
  Wire.write(0x20);
  report("point", Wire.endTransmission(false), t);
  t = micros();
  int got = Wire.requestFrom(0x50, 1);
  int value = Wire.read();
  report(got == 1 && value == pass ? "readback" : "readback-differs", got, t);

  // The bus left held for the EEPROM (its pointer set to 0x40), then a transfer to another
  // device; then 32 bytes read on from the pointer, printed after the count of handler calls.
  t = micros();
  Wire.beginTransmission(0x50);
  Wire.write(0x40);
  report("left", Wire.endTransmission(false), t);
  t = micros();
  Wire.beginTransmission(0x3c);
  Wire.write(7);
  report("switch", Wire.endTransmission(), t);
  t = micros();
  got = Wire.requestFrom(0x50, 32);
  unsigned long us = micros() - t;
  Serial.print("readback32 ");
  Serial.print(got);
  Serial.print(' ');
  Serial.print(us);
  Serial.print(' ');
  Serial.print(interrupted);
  while (Wire.available()) {
    Serial.print(' ');
    Serial.print(Wire.read(), HEX);
  }
  Serial.println();

  if (Wire.getWireTimeoutFlag()) {
    Serial.println("timed out");
    Wire.clearWireTimeoutFlag();
  }
  pass++;
  delay(50);
}
