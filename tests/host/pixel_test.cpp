// The pixel driver's hardware-free half: type codes, byte order, brightness and colour words.
// The data line is replaced by a recorder of the frames show() hands it.
#include "Adafruit_NeoPixel.h"

#include <gtest/gtest.h>

#include <vector>

namespace core {
std::vector<std::vector<uint8_t>> g_frames;
void PixelLine::begin() {}
void PixelLine::send(const uint8_t* bytes, size_t size) { g_frames.emplace_back(bytes, bytes + size); }
PixelLine::~PixelLine() {}
}  // namespace core

namespace {

using Bytes = std::vector<uint8_t>;

Bytes shown(Adafruit_NeoPixel& strip) {
  core::g_frames.clear();
  strip.show();
  return core::g_frames.empty() ? Bytes{} : core::g_frames.back();
}

TEST(PixelColour, WordsPackRedGreenBlueAndWhite) {
  EXPECT_EQ(Adafruit_NeoPixel::Color(255, 0, 0), 0xFF0000u);
  EXPECT_EQ(Adafruit_NeoPixel::Color(0, 255, 0), 0x00FF00u);
  EXPECT_EQ(Adafruit_NeoPixel::Color(0, 0, 255), 0x0000FFu);
  EXPECT_EQ(Adafruit_NeoPixel::Color(0x12, 0x34, 0x56), 0x123456u);
  EXPECT_EQ(Adafruit_NeoPixel::Color(0x12, 0x34, 0x56, 0x78), 0x78123456u);
}

TEST(PixelType, GrbAt800kHzIsCode0x52) {
  EXPECT_EQ(NEO_GRB + NEO_KHZ800, 0x52);
  core::PixelLayout grb = core::pixel_layout(0x52);
  EXPECT_EQ(grb.bytes, 3);
  EXPECT_FALSE(grb.khz400);
  EXPECT_TRUE(core::pixel_layout(NEO_GRB + NEO_KHZ400).khz400);
  EXPECT_FALSE(core::pixel_layout(0xFF).khz400);  // every code below 256 is 800 kHz
  EXPECT_TRUE(core::pixel_layout(0x100).khz400);
}

// Pixel 1 of a two-pixel strip set to one colour word (white 0x40, red 0x11, green 0x22,
// blue 0x33): the frame carries pixel 0 untouched, then pixel 1 in the type's order.
TEST(PixelType, FrameBytesFollowTheTypeCode) {
  struct Case {
    const char* name;
    neoPixelType type;
    Bytes pixel1;
  };
  const Case cases[] = {
      {"GRB", NEO_GRB, {0x22, 0x11, 0x33}},   {"RGB", NEO_RGB, {0x11, 0x22, 0x33}},
      {"BRG", NEO_BRG, {0x33, 0x11, 0x22}},   {"GBR", NEO_GBR, {0x22, 0x33, 0x11}},
      {"RGBW", NEO_RGBW, {0x11, 0x22, 0x33, 0x40}}, {"GRBW", NEO_GRBW, {0x22, 0x11, 0x33, 0x40}},
      {"WRGB", NEO_WRGB, {0x40, 0x11, 0x22, 0x33}}, {"GRB 400 kHz", NEO_GRB + NEO_KHZ400, {0x22, 0x11, 0x33}},
  };
  for (const Case& c : cases) {
    Adafruit_NeoPixel strip(2, 3, c.type);
    ASSERT_EQ(strip.numPixels(), 2) << c.name;
    Bytes expected(c.pixel1.size(), 0);  // pixel 0: zero from construction
    EXPECT_EQ(shown(strip), Bytes(2 * c.pixel1.size(), 0)) << c.name;
    strip.setPixelColor(1, 0x40112233);
    expected.insert(expected.end(), c.pixel1.begin(), c.pixel1.end());
    EXPECT_EQ(shown(strip), expected) << c.name;
    // The component form stores the same bytes (white 0 unless given).
    strip.setPixelColor(1, 0x11, 0x22, 0x33, 0x40);
    EXPECT_EQ(shown(strip), expected) << c.name;
  }
}

TEST(PixelIndex, OutOfRangeIsIgnoredAndClearZeroes) {
  Adafruit_NeoPixel strip(2, 3, NEO_GRB + NEO_KHZ800);
  strip.setPixelColor(0, 0xFF0000);
  for (uint16_t index : {2, 3, 0xFFFF}) {
    strip.setPixelColor(index, 0xFFFFFF);
    strip.setPixelColor(index, 9, 9, 9);
  }
  EXPECT_EQ(shown(strip), (Bytes{0x00, 0xFF, 0x00, 0, 0, 0}));
  strip.clear();
  EXPECT_EQ(shown(strip), Bytes(6, 0));
}

TEST(PixelIndex, AStripOfNoPixelsSendsNothing) {
  Adafruit_NeoPixel none(0, 3);
  EXPECT_EQ(none.numPixels(), 0);
  none.setPixelColor(0, 0xFFFFFF);
  core::g_frames.clear();
  none.show();
  EXPECT_TRUE(core::g_frames.empty());
}

// Brightness b is kept as b + 1 (255 wraps to 0: full scale, no scaling); a component c is then
// stored as (c * (b + 1)) >> 8.
TEST(PixelBrightness, ScalesNewColours) {
  struct Case {
    int brightness;  // -1: never set
    uint8_t c, stored;
  };
  const Case cases[] = {
      {-1, 255, 255}, {-1, 1, 1},   {0, 255, 0},    {0, 1, 0},     {1, 255, 1},   {1, 128, 1},
      {1, 127, 0},    {40, 255, 40}, {40, 128, 20}, {40, 7, 1},    {40, 6, 0},    {254, 255, 254},
      {254, 1, 0},    {255, 255, 255}, {255, 1, 1}, {255, 0, 0},
  };
  for (const Case& c : cases) {
    core::PixelBuffer buffer(1, NEO_RGB);
    if (c.brightness >= 0) buffer.set_brightness(static_cast<uint8_t>(c.brightness));
    EXPECT_EQ(buffer.brightness(), static_cast<uint8_t>(c.brightness + 1)) << c.brightness;
    buffer.set(0, c.c, 0, 0, 0);
    EXPECT_EQ(buffer.bytes()[0], c.stored) << "brightness " << c.brightness << ", component " << int(c.c);
  }
}

TEST(PixelBrightness, RescalesTheBytesAlreadyInTheBuffer) {
  Adafruit_NeoPixel strip(1, 3, NEO_RGB);
  strip.setPixelColor(0, 255, 128, 1);
  strip.setBrightness(40);  // from full scale: the same rule as for new colours
  EXPECT_EQ(shown(strip), (Bytes{40, 20, 0}));
  strip.setBrightness(40);  // unchanged: not scaled twice
  EXPECT_EQ(shown(strip), (Bytes{40, 20, 0}));
  strip.setBrightness(20);  // from 40 to 20, not 20 of 40
  EXPECT_EQ(shown(strip), (Bytes{20, 10, 0}));
  strip.setBrightness(255);  // back to full scale, within what the lower scale kept
  EXPECT_EQ(shown(strip), (Bytes{243, 121, 0}));
  strip.setBrightness(0);
  EXPECT_EQ(shown(strip), (Bytes{0, 0, 0}));
  strip.setBrightness(255);  // nothing left to bring back
  EXPECT_EQ(shown(strip), (Bytes{0, 0, 0}));

  // Bytes written through getPixels() above the old scale saturate rather than wrap.
  Adafruit_NeoPixel raw(1, 3, NEO_RGB);
  raw.setBrightness(0);
  raw.getPixels()[0] = 200;
  raw.setBrightness(255);
  EXPECT_EQ(shown(raw)[0], 255);
}

TEST(PixelBrightness, FourthByteIsScaledToo) {
  Adafruit_NeoPixel strip(1, 3, NEO_GRBW);
  strip.setBrightness(40);
  strip.setPixelColor(0, 0xFFFFFFFF);
  EXPECT_EQ(shown(strip), (Bytes{40, 40, 40, 40}));
}

}  // namespace
