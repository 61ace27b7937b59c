// Draws a border and "HELLO XIAO!" on a 128x64 SSD1306 OLED over I2C, with a small font of its
// own: the picture is built in a 1024-byte buffer (eight pages of 128 columns, a byte a column of
// eight rows, bit 0 on top) and sent in horizontal addressing mode.
// Wiring: SDA to D4, SCL to D5 (the module carries the pull-ups), VCC to 3V3, GND; address 0x3C.
#include <Wire.h>

const uint8_t oled = 0x3c;
uint8_t screen[8 * 128];

// 5x7 glyphs, a byte a column, bit 0 on top.
struct Glyph {
  char c;
  uint8_t columns[5];
};
const Glyph font[] = {
  {'H', {0x7f, 0x08, 0x08, 0x08, 0x7f}}, {'E', {0x7f, 0x49, 0x49, 0x49, 0x41}},
  {'L', {0x7f, 0x40, 0x40, 0x40, 0x40}}, {'O', {0x3e, 0x41, 0x41, 0x41, 0x3e}},
  {'X', {0x63, 0x14, 0x08, 0x14, 0x63}}, {'I', {0x00, 0x41, 0x7f, 0x41, 0x00}},
  {'A', {0x7e, 0x11, 0x11, 0x11, 0x7e}}, {'!', {0x00, 0x00, 0x5f, 0x00, 0x00}},
};

// A run of commands after one control byte 0x00 (Co 0, D/C# 0).
void commands(const uint8_t* bytes, int count) {
  Wire.beginTransmission(oled);
  Wire.write(0x00);
  Wire.write(bytes, count);
  Wire.endTransmission();
}

// The power-on sequence a 128x64 module needs: display off, clock, multiplex 64, no offset, start
// line 0, the charge pump on (the module has no VCC supply of its own), horizontal addressing,
// column 127 on SEG0 and COM scanned from COM63 (the module's upright picture), alternative COM
// pins, contrast, pre-charge, VCOMH, RAM shown, not inverted, no scroll, display on.
const uint8_t init_sequence[] = {
  0xae, 0xd5, 0x80, 0xa8, 0x3f, 0xd3, 0x00, 0x40, 0x8d, 0x14, 0x20, 0x00, 0xa1, 0xc8,
  0xda, 0x12, 0x81, 0xcf, 0xd9, 0xf1, 0xdb, 0x40, 0xa4, 0xa6, 0x2e, 0xaf,
};

void pixel(int x, int y) {
  screen[(y / 8) * 128 + x] |= 1 << (y % 8);
}

void text(int x, int page, const char* s) {
  for (; *s; s++, x += 6) {
    for (const Glyph& g : font) {
      if (g.c != *s) continue;
      for (int i = 0; i < 5; i++) screen[page * 128 + x + i] = g.columns[i];
    }
  }
}

// The whole buffer: the window set to all columns and pages, then the data, 16 bytes a transfer
// after a control byte 0x40 (Co 0, D/C# 1).
void show() {
  const uint8_t window[] = {0x21, 0, 127, 0x22, 0, 7};
  commands(window, sizeof window);
  for (int i = 0; i < (int)sizeof screen; i += 16) {
    Wire.beginTransmission(oled);
    Wire.write(0x40);
    Wire.write(screen + i, 16);
    Wire.endTransmission();
  }
}

void setup() {
  Serial.begin(115200);
  Wire.begin();
  Wire.setClock(400000);
  commands(init_sequence, sizeof init_sequence);
  for (int x = 0; x < 128; x++) {
    pixel(x, 0);
    pixel(x, 63);
  }
  for (int y = 0; y < 64; y++) {
    pixel(0, y);
    pixel(127, y);
  }
  text(31, 3, "HELLO XIAO!");
  show();
  // Told once the picture is up, when a computer has the serial port open (or after 1.5 s).
  while (!Serial && millis() < 1500) {
  }
  Serial.println("ready");
}

void loop() {
  delay(1000);
}
