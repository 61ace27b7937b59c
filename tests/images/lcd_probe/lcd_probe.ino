// An HD44780 driver on a PCF8574 backpack (0x27), for the board tests: the 4-bit initialisation,
// text on both lines and a custom character, the busy flag read back after the clear, the
// address counter read at the end ("polls N address A"). D0 and D1, pulled low by a test, pick
// a fault: D0 alone skips the initialisation's waits, D1 alone writes on without waiting for the
// clear, both lower E together with the data and RS lines (one byte for the fall).
#include <Wire.h>

const uint8_t lcd = 0x27;
const uint8_t RS = 0x01;
const uint8_t RW = 0x02;
const uint8_t E = 0x04;
const uint8_t BACKLIGHT = 0x08;
bool sloppy_fall = false;

void port(uint8_t value) {
  Wire.beginTransmission(lcd);
  Wire.write(value);
  Wire.endTransmission();
}

void nibble(uint8_t value, uint8_t rs) {
  uint8_t lines = (value << 4) | rs | BACKLIGHT;
  Wire.beginTransmission(lcd);
  Wire.write(lines);
  Wire.write(lines | E);
  Wire.write(sloppy_fall ? BACKLIGHT : lines);
  Wire.endTransmission();
}

void send(uint8_t value, uint8_t rs) {
  nibble(value >> 4, rs);
  nibble(value & 0x0f, rs);
}

void print(const char* s) {
  for (; *s; s++) send(*s, RS);
}

// Busy flag and address counter: RW high with D4..D7 let go, two E pulses (high nibble, low).
uint8_t status() {
  const uint8_t lines = 0xf0 | RW | BACKLIGHT;
  uint8_t value = 0;
  port(lines);
  for (int half = 0; half < 2; half++) {
    port(lines | E);
    Wire.requestFrom(lcd, (uint8_t)1);
    value = (value << 4) | (Wire.read() >> 4);
    port(lines);
  }
  return value;
}

void setup() {
  Serial.begin(115200);
  pinMode(D0, INPUT_PULLUP);
  pinMode(D1, INPUT_PULLUP);
  delay(1);
  const bool no_init_waits = digitalRead(D0) == LOW && digitalRead(D1) == HIGH;
  const bool no_clear_wait = digitalRead(D1) == LOW && digitalRead(D0) == HIGH;
  sloppy_fall = digitalRead(D0) == LOW && digitalRead(D1) == LOW;
  Wire.begin();

  delay(50);
  nibble(0x3, 0);
  if (!no_init_waits) delay(5);
  nibble(0x3, 0);
  if (!no_init_waits) delayMicroseconds(150);
  nibble(0x3, 0);
  nibble(0x2, 0);
  send(0x28, 0);
  send(0x0c, 0);
  send(0x01, 0);
  int polls = 0;
  if (!no_clear_wait) {
    do polls++;
    while (status() & 0x80);
  }
  send(0x06, 0);

  // A custom character 0: a box.
  const uint8_t box[8] = {0x1f, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1f, 0x00};
  send(0x40, 0);
  for (uint8_t row : box) send(row, RS);
  send(0x80, 0);
  print("probe");
  send(0xc0, 0);
  print("ok ");
  send(0x00, RS);

  const uint8_t address = status() & 0x7f;
  while (!Serial && millis() < 1500) {
  }
  Serial.print("polls ");
  Serial.print(polls);
  Serial.print(" address ");
  Serial.println(address, HEX);
}

void loop() {
  delay(1000);
}
