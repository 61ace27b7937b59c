// Writes eight bytes to a 24C02 EEPROM on the I2C bus, waits for its write cycle to end, reads
// them back and prints them, once a second; first it lists the addresses that answer. Every
// other round runs the bus at 400 kHz instead of 100 kHz.
// Wiring: SDA to D4, SCL to D5, each pulled up to 3V3 with 4.7 kohm (most EEPROM boards carry
// the resistors); the EEPROM's A0..A2 to GND (address 0x50), VCC to 3V3.
#include <Wire.h>

const uint8_t eeprom = 0x50;
const uint8_t cell = 0x10;  // a page starts here: eight bytes fill it
uint8_t pass = 0;

void setup() {
  Serial.begin(115200);
  Wire.begin();
}

void scan() {
  Serial.print("devices:");
  for (int address = 1; address < 127; address++) {
    Wire.beginTransmission(address);
    if (Wire.endTransmission() == 0) {
      Serial.print(" 0x");
      Serial.print(address, HEX);
    }
  }
  Serial.println();
}

void loop() {
  unsigned long hz = pass % 2 ? 400000 : 100000;
  Wire.setClock(hz);
  Serial.print(hz / 1000);
  Serial.println(" kHz");
  scan();

  Wire.beginTransmission(eeprom);
  Wire.write(cell);
  for (int i = 0; i < 8; i++) Wire.write(pass * 8 + i);
  int status = Wire.endTransmission();
  if (status != 0) {
    Serial.print("write failed: ");
    Serial.println(status);
  } else {
    // While it writes, the part answers no address: ask until it does (5 ms at most).
    unsigned long start = micros();
    int polls = 0;
    do {
      polls++;
      Wire.beginTransmission(eeprom);
    } while (Wire.endTransmission() != 0 && micros() - start < 20000);
    Serial.print("written, ready after ");
    Serial.print(polls);
    Serial.println(" polls");

    // The cell's address, then a repeated START to read from it.
    Wire.beginTransmission(eeprom);
    Wire.write(cell);
    Wire.endTransmission(false);
    int got = Wire.requestFrom(eeprom, 8);
    bool same = got == 8;
    Serial.print("read:");
    for (int i = 0; i < got; i++) {
      int value = Wire.read();
      same = same && value == pass * 8 + i;
      Serial.print(' ');
      Serial.print(value, HEX);
    }
    Serial.println(same ? " ok" : " differs");
  }
  pass++;
  delay(1000);
}
