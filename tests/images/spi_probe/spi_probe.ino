// Test image: SPI transfers for the board test to check at the pins, each to a part of its own
// chip select, once, then `done` is set. What came back is kept for the test to read.
//   GPIO 26..29: one byte sequence in each of SPI_MODE0..3 at 1 MHz
//   GPIO 1 (PIN_SPI_SS): the same bytes with a bit order and a mode out of range, right after mode 3
//   GPIO 6: a byte at each clock of `clocks`, SPI_MODE0
//   GPIO 7: LSBFIRST transfer(0x01) and transfer16(0x1234), then MSBFIRST transfer16(0x1234)
//   GPIO 5: a 12-byte buffer in place at 10 MHz
//   before begin(), a transfer sends nothing and returns 0
#include <SPI.h>

const uint8_t modePins[4] = {26, 27, 28, 29};
const uint8_t selectPins[] = {26, 27, 28, 29, PIN_SPI_SS, 5, 6, 7};
const uint8_t modeData[3] = {0xa5, 0x3c, 0x81};
const uint32_t clocks[] = {1000000, 4000000, 10000000, 3000000, 50000000, 150000000, 0};

volatile uint8_t modeReplies[4][3];
volatile uint8_t lsbByte;
volatile uint16_t words[2];
uint8_t buffer[12];
volatile uint8_t beforeBegin = 0xee;
volatile uint32_t done;

void select(uint8_t pin) { digitalWrite(pin, LOW); }
void deselect(uint8_t pin) {
  digitalWrite(pin, HIGH);
  delayMicroseconds(5);
}

void setup() {
  for (uint8_t pin : selectPins) {
    pinMode(pin, OUTPUT);
    digitalWrite(pin, HIGH);
  }
  beforeBegin = SPI.transfer(0x77);
  SPI.begin();
  delayMicroseconds(5);

  for (uint8_t m = 0; m < 4; m++) {
    SPI.beginTransaction(SPISettings(1000000, MSBFIRST, m));
    select(modePins[m]);
    for (int i = 0; i < 3; i++) modeReplies[m][i] = SPI.transfer(modeData[i]);
    deselect(modePins[m]);
    SPI.endTransaction();
  }
  // Taken as MSBFIRST and SPI_MODE0, as SPI.h has it.
  SPI.beginTransaction(SPISettings(1000000, 7, 9));
  select(PIN_SPI_SS);
  for (int i = 0; i < 3; i++) SPI.transfer(modeData[i]);
  deselect(PIN_SPI_SS);
  SPI.endTransaction();

  for (uint32_t clock : clocks) {
    SPI.beginTransaction(SPISettings(clock, MSBFIRST, SPI_MODE0));
    select(6);
    SPI.transfer(0x55);
    deselect(6);
    SPI.endTransaction();
  }

  SPI.beginTransaction(SPISettings(1000000, LSBFIRST, SPI_MODE0));
  select(7);
  lsbByte = SPI.transfer(0x01);
  words[0] = SPI.transfer16(0x1234);
  deselect(7);
  SPI.beginTransaction(SPISettings(1000000, MSBFIRST, SPI_MODE0));
  select(7);
  words[1] = SPI.transfer16(0x1234);
  deselect(7);
  SPI.endTransaction();

  SPI.beginTransaction(SPISettings(10000000, MSBFIRST, SPI_MODE0));
  for (uint8_t i = 0; i < sizeof buffer; i++) buffer[i] = i + 1;
  select(5);
  SPI.transfer(buffer, sizeof buffer);
  deselect(5);
  SPI.endTransaction();
  SPI.end();
  done = 1;
}

void loop() { delay(100); }
