// A pixel on any of GPIO 0..21 lights red during its pin's turn: each pin in turn gets a red
// frame, then 600 ms later a black one, and is let go before the next pin's turn.
#include <Adafruit_NeoPixel.h>

int pins[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
int total = 22;

void setup() {}

void loop() {
  for (int i = 0; i < total; i++) {
    Adafruit_NeoPixel pixel(1, pins[i], NEO_GRB + NEO_KHZ800);
    pixel.begin();
    pixel.setPixelColor(0, 0xFF0000);
    pixel.show();
    delay(600);
    pixel.clear();
    pixel.show();
  }
}
