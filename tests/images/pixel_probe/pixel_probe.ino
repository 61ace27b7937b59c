// Test image: the pixel driver's edge cases, one pin per case, with the PIO resource counts
// kept at each step for the board test to read. Not shipped.
#include <Adafruit_NeoPixel.h>

#include "pio/pio_resources.h"

volatile uint8_t g_free_sms[6];
volatile uint16_t g_huge_pixels = 0xffff;
volatile uint8_t g_step;

void checkpoint(uint8_t step) {
  g_free_sms[step] = core::pio_free_sms();
  g_step = step;
}

void setup() { checkpoint(0); }

void loop() {
  // 1: three shows in a row on GPIO 2: each waits out the latch gap after the one before.
  {
    Adafruit_NeoPixel pixel(1, 2, NEO_GRB + NEO_KHZ800);
    pixel.begin();
    pixel.setPixelColor(0, 0x010203);
    pixel.show();
    pixel.setPixelColor(0, 0x040506);
    pixel.show();
    pixel.setPixelColor(0, 0x070809);
    pixel.show();
  }
  delay(2);
  // 2: ten pixels on GPIO 3, more than the TX FIFO holds; index 10 is past the end. Destroyed
  // at once: the whole 300 us frame must still leave the pin.
  {
    Adafruit_NeoPixel strip(10, 3, NEO_GRB + NEO_KHZ800);
    strip.begin();
    for (uint16_t i = 0; i <= 10; i++) strip.setPixelColor(i, Adafruit_NeoPixel::Color(0x10 + i, 0x80 + i, 0xF0 + i));
    strip.show();
  }
  delay(2);
  // 3: a 400 kHz pixel on GPIO 4, red-green-blue order.
  {
    Adafruit_NeoPixel slow(1, 4, NEO_RGB + NEO_KHZ400);
    slow.begin();
    slow.setPixelColor(0, 0xA55A0F);
    slow.show();
  }
  checkpoint(1);
  // 4: no pin, and a strip too long for the heap (on GPIO 6): both do nothing, claim nothing.
  {
    Adafruit_NeoPixel none(1, -1, NEO_GRB + NEO_KHZ800);
    none.begin();
    none.setPixelColor(0, 0xFFFFFF);
    none.show();
    none.show();
    Adafruit_NeoPixel huge(65535, 6, NEO_GRBW + NEO_KHZ800);
    g_huge_pixels = huge.numPixels();
    huge.begin();
    huge.setPixelColor(0, 0xFFFFFF);
    huge.show();
    checkpoint(2);
  }
  delay(2);
  // 5: eight drivers on GPIO 7..14 take every state machine; a ninth on GPIO 15 gets none: its
  // pin is driven low and its frame is not sent.
  Adafruit_NeoPixel* strips[9];
  for (uint8_t i = 0; i < 9; i++) {
    strips[i] = new Adafruit_NeoPixel(1, static_cast<int16_t>(7 + i), NEO_GRB + NEO_KHZ800);
    strips[i]->begin();
    strips[i]->setPixelColor(0, 0x00FF00);
  }
  checkpoint(3);
  for (Adafruit_NeoPixel* s : strips) s->show();
  for (Adafruit_NeoPixel* s : strips) delete s;
  checkpoint(4);
  for (;;) delay(1000);
}
