// An SSD1306 driver's ways of writing the GDDRAM, for the board tests: the RAM cleared, then a
// few bytes written in page, vertical and horizontal addressing (each in a window of its own,
// the last one wrapping), then "drawn". D0 and D1, pulled low by a test, pick a fault: D0 alone
// leaves the charge pump off, D1 alone keeps the reset's segment and COM directions (A0, C0),
// both skip the clearing.
#include <Wire.h>

const uint8_t oled = 0x3c;

void commands(const uint8_t* bytes, int count) {
  Wire.beginTransmission(oled);
  Wire.write(0x00);
  Wire.write(bytes, count);
  Wire.endTransmission();
}

void data(const uint8_t* bytes, int count) {
  Wire.beginTransmission(oled);
  Wire.write(0x40);
  Wire.write(bytes, count);
  Wire.endTransmission();
}

// One command with a single-byte control byte (Co 1, D/C# 0), as some drivers send them.
void single(uint8_t code) {
  Wire.beginTransmission(oled);
  Wire.write(0x80);
  Wire.write(code);
  Wire.endTransmission();
}

void setup() {
  Serial.begin(115200);
  pinMode(D0, INPUT_PULLUP);
  pinMode(D1, INPUT_PULLUP);
  delay(1);
  const bool pump_off = digitalRead(D0) == LOW && digitalRead(D1) == HIGH;
  const bool no_remap = digitalRead(D1) == LOW && digitalRead(D0) == HIGH;
  const bool no_clear = digitalRead(D0) == LOW && digitalRead(D1) == LOW;
  Wire.begin();
  Wire.setClock(400000);

  const uint8_t start[] = {0xae, 0xd5, 0x80, 0xa8, 0x3f, 0xd3, 0x00, 0x40, 0xda, 0x12, 0x81, 0xcf, 0xd9, 0xf1, 0xdb, 0x40, 0xa4, 0xa6};
  commands(start, sizeof start);
  if (!pump_off) {
    const uint8_t pump[] = {0x8d, 0x14};
    commands(pump, sizeof pump);
  }
  single(no_remap ? 0xa0 : 0xa1);
  single(no_remap ? 0xc0 : 0xc8);

  if (!no_clear) {
    const uint8_t all[] = {0x20, 0x00, 0x21, 0, 127, 0x22, 0, 7};
    commands(all, sizeof all);
    const uint8_t zeros[16] = {};
    for (int i = 0; i < 1024; i += 16) data(zeros, sizeof zeros);
  }

  // Page addressing: page 2, column 5.
  const uint8_t page[] = {0x20, 0x02, 0xb2, 0x05, 0x10};
  commands(page, sizeof page);
  const uint8_t page_bytes[] = {0x81, 0xff};
  data(page_bytes, sizeof page_bytes);

  // Vertical addressing in columns 100..101, pages 5..6: down a column, then the next.
  const uint8_t vertical[] = {0x20, 0x01, 0x21, 100, 101, 0x22, 5, 6};
  commands(vertical, sizeof vertical);
  const uint8_t vertical_bytes[] = {0x01, 0x02, 0x04, 0x08};
  data(vertical_bytes, sizeof vertical_bytes);

  // Horizontal addressing in columns 120..121 of page 0: the third byte wraps onto column 120.
  const uint8_t horizontal[] = {0x20, 0x00, 0x21, 120, 121, 0x22, 0, 0};
  commands(horizontal, sizeof horizontal);
  const uint8_t horizontal_bytes[] = {0x10, 0x20, 0x40};
  data(horizontal_bytes, sizeof horizontal_bytes);

  single(0xaf);
  while (!Serial && millis() < 1500) {
  }
  Serial.println("drawn");
}

void loop() {
  delay(1000);
}
