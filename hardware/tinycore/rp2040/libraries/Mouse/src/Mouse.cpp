#include "Mouse.h"

namespace {

constexpr uint8_t kReportId = 1;

// A mouse after HID 1.11 appendix B.2, with report ID 1 and a wheel: three buttons and five
// bits of padding, then X, Y and the wheel as relative moves of -127..127.
const uint8_t kReportDescriptor[] = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x02,        // Usage (Mouse)
    0xa1, 0x01,        // Collection (Application)
    0x85, kReportId,   //   Report ID
    0x09, 0x01,        //   Usage (Pointer)
    0xa1, 0x00,        //   Collection (Physical)
    0x05, 0x09,        //     Usage Page (Button)
    0x19, 0x01,        //     Usage Minimum (1)
    0x29, 0x03,        //     Usage Maximum (3)
    0x15, 0x00,        //     Logical Minimum (0)
    0x25, 0x01,        //     Logical Maximum (1)
    0x95, 0x03,        //     Report Count (3)
    0x75, 0x01,        //     Report Size (1)
    0x81, 0x02,        //     Input (Data, Variable, Absolute): the buttons
    0x95, 0x01,        //     Report Count (1)
    0x75, 0x05,        //     Report Size (5)
    0x81, 0x03,        //     Input (Constant): padding
    0x05, 0x01,        //     Usage Page (Generic Desktop)
    0x09, 0x30,        //     Usage (X)
    0x09, 0x31,        //     Usage (Y)
    0x09, 0x38,        //     Usage (Wheel)
    0x15, 0x81,        //     Logical Minimum (-127)
    0x25, 0x7f,        //     Logical Maximum (127)
    0x75, 0x08,        //     Report Size (8)
    0x95, 0x03,        //     Report Count (3)
    0x81, 0x06,        //     Input (Data, Variable, Relative): the moves
    0xc0,              //   End Collection
    0xc0,              // End Collection
};

signed char clamp(signed char v) { return v == -128 ? -127 : v; }

}  // namespace

Mouse_ Mouse;

Mouse_::Mouse_() {
  static HIDSubDescriptor node(kReportDescriptor, sizeof kReportDescriptor);
  HID().AppendDescriptor(&node);
}

void Mouse_::begin() { begun_ = true; }

void Mouse_::end() {
  buttons(0);
  begun_ = false;
}

void Mouse_::click(uint8_t b) {
  if (!begun_) return;
  buttons_ = b & MOUSE_ALL;
  move(0, 0, 0);
  buttons_ = 0;
  move(0, 0, 0);
}

void Mouse_::move(signed char x, signed char y, signed char wheel) {
  if (!begun_) return;
  int8_t report[4] = {static_cast<int8_t>(buttons_), clamp(x), clamp(y), clamp(wheel)};
  HID().SendReport(kReportId, report, sizeof report);
}

void Mouse_::buttons(uint8_t b) {
  b &= MOUSE_ALL;
  if (b == buttons_) return;
  buttons_ = b;
  move(0, 0, 0);
}

void Mouse_::press(uint8_t b) { buttons(buttons_ | b); }

void Mouse_::release(uint8_t b) { buttons(buttons_ & ~b); }

bool Mouse_::isPressed(uint8_t b) { return buttons_ & b; }
