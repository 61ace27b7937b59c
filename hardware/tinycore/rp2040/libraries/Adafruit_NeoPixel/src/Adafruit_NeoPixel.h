// The pixel driver sketches know: a strip of WS2812-type pixels on one data pin, sent through
// a PIO state machine. The class and constant names are the ones sketches are written with.
#pragma once
#include <stdint.h>

#include "drivers/pixel.h"
#include "drivers/pixel_buffer.h"

typedef uint16_t neoPixelType;

// Type codes: byte offsets of white (bits 7..6), red (5..4), green (3..2) and blue (1..0);
// white at red's offset means three bytes a pixel. Add a speed: NEO_GRB + NEO_KHZ800.
// Macros, as sketches test for them with #ifdef.
#define NEO_RGB ((0 << 6) | (0 << 4) | (1 << 2) | 2)
#define NEO_RBG ((0 << 6) | (0 << 4) | (2 << 2) | 1)
#define NEO_GRB ((1 << 6) | (1 << 4) | (0 << 2) | 2)
#define NEO_GBR ((2 << 6) | (2 << 4) | (0 << 2) | 1)
#define NEO_BRG ((1 << 6) | (1 << 4) | (2 << 2) | 0)
#define NEO_BGR ((2 << 6) | (2 << 4) | (1 << 2) | 0)

#define NEO_RGBW ((3 << 6) | (0 << 4) | (1 << 2) | 2)
#define NEO_RBGW ((3 << 6) | (0 << 4) | (2 << 2) | 1)
#define NEO_GRBW ((3 << 6) | (1 << 4) | (0 << 2) | 2)
#define NEO_GBRW ((3 << 6) | (2 << 4) | (0 << 2) | 1)
#define NEO_BRGW ((3 << 6) | (1 << 4) | (2 << 2) | 0)
#define NEO_BGRW ((3 << 6) | (2 << 4) | (1 << 2) | 0)
#define NEO_WRGB ((0 << 6) | (1 << 4) | (2 << 2) | 3)
#define NEO_WGRB ((0 << 6) | (2 << 4) | (1 << 2) | 3)

#define NEO_KHZ800 0x0000
#define NEO_KHZ400 0x0100

class Adafruit_NeoPixel {
 public:
  // Takes only memory (a zeroed buffer from the heap): no pin, no state machine, no other
  // object, so a global driver can be built during static initialisation. A negative pin is
  // no pin. If the buffer cannot be had, the driver holds no pixels.
  Adafruit_NeoPixel(uint16_t n, int16_t pin, neoPixelType type = NEO_GRB + NEO_KHZ800)
      : pixels_(n, type), line_(pin, core::pixel_layout(type).khz400) {}

  // The pin becomes an output driven low, then a claimed state machine's. Without a free state
  // machine the frames are not sent, and show() still keeps its pace. A driver that holds no
  // pixels takes neither.
  void begin() {
    if (pixels_.count()) line_.begin();
  }
  // Sends the buffer as one frame, no sooner than 300 us after the previous show() returned,
  // and returns once the frame is queued.
  void show() {
    if (pixels_.count()) line_.send(pixels_.bytes(), pixels_.size());
  }

  // Out-of-range indexes are ignored. Components are scaled by the brightness, if set.
  void setPixelColor(uint16_t index, uint8_t r, uint8_t g, uint8_t b) { pixels_.set(index, r, g, b, 0); }
  void setPixelColor(uint16_t index, uint8_t r, uint8_t g, uint8_t b, uint8_t w) { pixels_.set(index, r, g, b, w); }
  void setPixelColor(uint16_t index, uint32_t colour) {
    pixels_.set(index, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 24));
  }
  // 0..255; 255 (the start) sends colours as they are set.
  void setBrightness(uint8_t brightness) { pixels_.set_brightness(brightness); }
  void clear() { pixels_.clear(); }

  uint16_t numPixels() const { return pixels_.count(); }
  uint8_t* getPixels() const { return pixels_.bytes(); }

  // Colour word 0x00RRGGBB (white in bits 31..24).
  static uint32_t Color(uint8_t r, uint8_t g, uint8_t b) { return core::pixel_colour(r, g, b); }
  static uint32_t Color(uint8_t r, uint8_t g, uint8_t b, uint8_t w) { return core::pixel_colour(r, g, b, w); }

 private:
  // Destroyed in reverse: the line (waits for the last frame, gives the pin and the state
  // machine back) before the buffer is freed.
  core::PixelBuffer pixels_;
  core::PixelLine line_;
};
