// A WS2812 strip on one pin: a PIO state machine sends the bits, DMA feeds it the pixels, so
// show() returns at once and the CPU is free while the frame goes out.
#pragma once
#include <stdint.h>

#include "hardware/dma.h"
#include "hardware/pio.h"
#include "ws2812.pio.h"

class PioStrip {
 public:
  // Claims a state machine (PIO0, else PIO1), loads the program there and claims a DMA
  // channel; false if any of them is not to be had. Pixels start black.
  bool begin(uint pin, uint count);
  void setPixel(uint index, uint8_t r, uint8_t g, uint8_t b);
  // Starts the frame through DMA and returns; waits first for the frame before to be sent.
  void show();
  // The pixels sent one word at a time from the CPU (pio_sm_put_blocking), for comparison.
  void showBlocking();
  // The DMA is still feeding the frame.
  bool busy() const;

 private:
  static constexpr uint kMaxPixels = 64;
  PIO pio_ = nullptr;
  uint sm_ = 0;
  int dma_ = -1;
  uint count_ = 0;
  uint32_t words_[kMaxPixels] = {};  // green, red, blue in bits 31:8, sent MSB first
};
