// A 128x64 SSD1306 OLED on I2C, as display libraries present one: a frame buffer in RAM drawn
// with pixels and text (the class is a Print), sent whole by display().
#pragma once
#include <Arduino.h>
#include <Print.h>
#include <Wire.h>

class TinySSD1306 : public Print {
 public:
  static constexpr int16_t kWidth = 128;
  static constexpr int16_t kHeight = 64;

  explicit TinySSD1306(TwoWire& wire = Wire) : wire_(wire) {}
  // Starts the bus and sets the panel up (charge pump, horizontal addressing); false if no
  // display acknowledged at `address`.
  bool begin(uint8_t address = 0x3C);
  void clearDisplay();
  // color 0 clears the pixel, any other sets it; outside the panel, nothing.
  void drawPixel(int16_t x, int16_t y, uint16_t color);
  // Where the next character's top-left corner goes.
  void setCursor(int16_t x, int16_t y);
  // One character of the font, 6 pixels on; '\n' starts the next line of 8.
  size_t write(uint8_t c) override;
  using Print::write;
  // The frame buffer to the panel's memory.
  void display();

 private:
  bool commands(const uint8_t* list, size_t n);

  TwoWire& wire_;
  uint8_t address_ = 0x3C;
  int16_t cursor_x_ = 0;
  int16_t cursor_y_ = 0;
  // Horizontal addressing: byte x + 128 x page, bit y % 8 of page y / 8, as the panel stores it.
  uint8_t buffer_[kWidth * kHeight / 8] = {};
};
