// A 24C32 on Wire at 0x50 (A2..A0 low), addressed with its two word-address bytes: 30 bytes
// written into the last page (0xFE2..0xFFF), four more from 0xFFE that wrap within the page to
// 0xFE0, each write cycle polled out; then the page read back whole, and four bytes read from
// 0xFFE that go on across the memory's end to 0x000. Each result goes to USB serial once the
// port is open.
#include <Wire.h>

const uint8_t eeprom = 0x50;

// Waits for the write cycle: the part answers no address until it is done. Returns the polls.
int waitReady() {
  int polls = 0;
  unsigned long start = micros();
  do {
    polls++;
    Wire.beginTransmission(eeprom);
  } while (Wire.endTransmission() != 0 && micros() - start < 20000);
  return polls;
}

void writeAt(uint16_t address, uint8_t first, int count) {
  Wire.beginTransmission(eeprom);
  Wire.write(address >> 8);
  Wire.write(address & 0xff);
  for (int i = 0; i < count; i++) Wire.write(first + i);
  int status = Wire.endTransmission();
  Serial.print("write ");
  Serial.print(address, HEX);
  Serial.print(": ");
  Serial.print(status);
  Serial.print(", polls ");
  Serial.println(waitReady());
}

void readAt(uint16_t address, int count) {
  Wire.beginTransmission(eeprom);
  Wire.write(address >> 8);
  Wire.write(address & 0xff);
  Wire.endTransmission(false);  // a repeated START for the read
  Wire.requestFrom(eeprom, (uint8_t)count);
  Serial.print("read ");
  Serial.print(address, HEX);
  Serial.print(":");
  while (Wire.available()) {
    Serial.print(' ');
    Serial.print(Wire.read(), HEX);
  }
  Serial.println();
}

void setup() {
  Serial.begin(115200);
  while (!Serial) delay(10);
  Wire.begin();
  Wire.setClock(400000);
  writeAt(0xFE2, 0x10, 30);
  writeAt(0xFFE, 0xA0, 4);
  readAt(0xFE0, 32);
  readAt(0xFFE, 4);
}

void loop() {
  delay(1000);
}
