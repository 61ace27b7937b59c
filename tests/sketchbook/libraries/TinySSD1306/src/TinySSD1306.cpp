#include "TinySSD1306.h"

#include "font5x7.h"

namespace {

// The control byte that starts each transfer: all commands (Co 0, D/C# 0) or all data (D/C# 1).
constexpr uint8_t kCommands = 0x00;
constexpr uint8_t kData = 0x40;

const uint8_t kSetUp[] = {
    0xAE,        // display off
    0xD5, 0x80,  // clock divide ratio and oscillator frequency: the reset value
    0xA8, 0x3F,  // multiplex ratio: 64 rows
    0xD3, 0x00,  // no display offset
    0x40,        // start line 0
    0x8D, 0x14,  // charge pump on (the panel runs from 3.3 V)
    0x20, 0x00,  // horizontal addressing: the column, then the page, advances
    0xA1,        // column 127 is SEG0: x runs left to right
    0xC8,        // COM scan from COM63: y runs top to bottom
    0xDA, 0x12,  // COM pins: alternative, for 64 rows
    0x81, 0xCF,  // contrast
    0xD9, 0xF1,  // pre-charge periods
    0xDB, 0x40,  // VCOMH deselect level
    0xA4,        // the display follows RAM
    0xA6,        // not inverted
    0xAF,        // display on
};

// The whole panel: columns 0..127, pages 0..7.
const uint8_t kWindow[] = {0x21, 0, TinySSD1306::kWidth - 1, 0x22, 0, TinySSD1306::kHeight / 8 - 1};

}  // namespace

bool TinySSD1306::commands(const uint8_t* list, size_t n) {
  // Wire holds BUFFER_LENGTH bytes a transfer, the control byte one of them.
  bool ok = true;
  for (size_t i = 0; i < n; i += BUFFER_LENGTH - 1) {
    size_t chunk = n - i < BUFFER_LENGTH - 1 ? n - i : BUFFER_LENGTH - 1;
    wire_.beginTransmission(address_);
    wire_.write(kCommands);
    wire_.write(list + i, chunk);
    ok = wire_.endTransmission() == 0 && ok;
  }
  return ok;
}

bool TinySSD1306::begin(uint8_t address) {
  address_ = address;
  wire_.begin();
  return commands(kSetUp, sizeof kSetUp);
}

void TinySSD1306::clearDisplay() {
  memset(buffer_, 0, sizeof buffer_);
  cursor_x_ = cursor_y_ = 0;
}

void TinySSD1306::drawPixel(int16_t x, int16_t y, uint16_t color) {
  if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return;
  uint8_t& byte = buffer_[x + (y / 8) * kWidth];
  uint8_t bit = 1u << (y & 7);
  byte = color ? byte | bit : byte & ~bit;
}

void TinySSD1306::setCursor(int16_t x, int16_t y) {
  cursor_x_ = x;
  cursor_y_ = y;
}

size_t TinySSD1306::write(uint8_t c) {
  if (c == '\n') {
    cursor_x_ = 0;
    cursor_y_ += kFontHeight + 1;
    return 1;
  }
  const uint8_t* glyph = font5x7_glyph(c);
  for (int16_t col = 0; col < kFontWidth; col++) {
    for (int16_t row = 0; row < kFontHeight; row++) drawPixel(cursor_x_ + col, cursor_y_ + row, glyph[col] >> row & 1);
  }
  cursor_x_ += kFontWidth + 1;
  return 1;
}

void TinySSD1306::display() {
  commands(kWindow, sizeof kWindow);
  for (size_t i = 0; i < sizeof buffer_; i += BUFFER_LENGTH - 1) {
    size_t chunk = sizeof buffer_ - i < BUFFER_LENGTH - 1 ? sizeof buffer_ - i : BUFFER_LENGTH - 1;
    wire_.beginTransmission(address_);
    wire_.write(kData);
    wire_.write(buffer_ + i, chunk);
    wire_.endTransmission();
  }
}
