// One pixel shows red, green and blue in turn, one second each, at brightness 40 of 255.
#include <Adafruit_NeoPixel.h>

// The pixel's data pin; the rgb_cycle_alt image is built with PIXEL_PIN=12.
#ifndef PIXEL_PIN
#define PIXEL_PIN 11
#endif

Adafruit_NeoPixel pixel(1, PIXEL_PIN, NEO_GRB + NEO_KHZ800);

void setup() {
  pixel.begin();
  pixel.setBrightness(40);
}

void loop() {
  pixel.setPixelColor(0, 0xFF0000);
  pixel.show();
  delay(1000);
  pixel.setPixelColor(0, 0x00FF00);
  pixel.show();
  delay(1000);
  pixel.setPixelColor(0, 0x0000FF);
  pixel.show();
  delay(1000);
}
