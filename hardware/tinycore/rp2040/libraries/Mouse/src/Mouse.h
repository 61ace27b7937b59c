// Mouse: the board as a USB mouse (report ID 1 on HID(), see HID.h), as Arduino sketches know
// it: relative moves of -127..127 on each axis and the wheel, three buttons. Each move, and each
// change of the buttons, sends one report; see HID.h for what happens when the host does not poll.
#pragma once
#include <stdint.h>

#include "HID.h"

#define MOUSE_LEFT 1
#define MOUSE_RIGHT 2
#define MOUSE_MIDDLE 4
#define MOUSE_ALL (MOUSE_LEFT | MOUSE_RIGHT | MOUSE_MIDDLE)

class Mouse_ {
 public:
  Mouse_();

  void begin();
  // Releases the buttons; later calls do nothing until begin() again.
  void end();
  void click(uint8_t b = MOUSE_LEFT);  // pressed and released: two reports
  void move(signed char x, signed char y, signed char wheel = 0);  // -128 counts as -127
  void press(uint8_t b = MOUSE_LEFT);
  void release(uint8_t b = MOUSE_LEFT);
  bool isPressed(uint8_t b = MOUSE_LEFT);

 private:
  void buttons(uint8_t b);

  uint8_t buttons_ = 0;
  bool begun_ = false;
};

extern Mouse_ Mouse;
