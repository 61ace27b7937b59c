// Wire's outcomes, for the board tests: each round, one transfer of each kind, with its status
// and how long it took. The tests put the devices on the bus: nothing at 0x51, a device at 0x3C
// that refuses the second byte written to it, a 24C02 EEPROM at 0x50.
#include <Wire.h>

uint8_t pass = 0;

void setup() {
  Serial.begin(115200);
  Wire.begin();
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

  if (Wire.getWireTimeoutFlag()) {
    Serial.println("timed out");
    Wire.clearWireTimeoutFlag();
  }
  pass++;
  delay(50);
}
