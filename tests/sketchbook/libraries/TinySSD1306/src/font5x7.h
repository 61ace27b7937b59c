// A few glyphs, 5 columns of 7 rows, each column a byte with the top row in bit 0.
#pragma once
#include <stdint.h>

constexpr int16_t kFontWidth = 5;
constexpr int16_t kFontHeight = 7;

struct Glyph {
  char c;
  uint8_t columns[kFontWidth];
};

constexpr Glyph kGlyphs[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00}},
    {'!', {0x00, 0x00, 0x5F, 0x00, 0x00}},
    {'H', {0x7F, 0x08, 0x08, 0x08, 0x7F}},
    {'K', {0x7F, 0x08, 0x14, 0x22, 0x41}},
    {'O', {0x3E, 0x41, 0x41, 0x41, 0x3E}},
    {'i', {0x00, 0x44, 0x7D, 0x40, 0x00}},
};
// Any other character: a box.
constexpr uint8_t kNoGlyph[kFontWidth] = {0x7F, 0x41, 0x41, 0x41, 0x7F};

inline const uint8_t* font5x7_glyph(uint8_t c) {
  for (const Glyph& g : kGlyphs) {
    if (static_cast<uint8_t>(g.c) == c) return g.columns;
  }
  return kNoGlyph;
}
