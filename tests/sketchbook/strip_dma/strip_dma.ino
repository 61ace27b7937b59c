// PioStrip's show(): 30 pixels on D2 fed by DMA. D1 marks the CPU: high once show() has
// returned, low once busy() has gone false.
#include <PioStrip.h>

constexpr uint kPixels = 30;
PioStrip strip;

void setup() {
  pinMode(D1, OUTPUT);
  if (!strip.begin(D2, kPixels)) return;
  for (uint i = 0; i < kPixels; i++) strip.setPixel(i, i * 8, 255 - i * 8, (i * 37) & 0xff);
  strip.show();
  digitalWrite(D1, HIGH);
  while (strip.busy()) {
  }
  digitalWrite(D1, LOW);
}

void loop() {}
