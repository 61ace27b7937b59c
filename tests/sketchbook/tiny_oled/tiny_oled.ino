// The TinySSD1306 display library: two corner pixels and a line of text, sent once.
#include <TinySSD1306.h>

TinySSD1306 oled;

void setup() {
  oled.begin(0x3C);
  oled.clearDisplay();
  oled.drawPixel(0, 0, 1);
  oled.drawPixel(127, 63, 1);
  oled.setCursor(10, 8);
  oled.print("Hi!");
  oled.display();
}

void loop() {}
