#include "Keyboard.h"

namespace {

constexpr uint8_t kReportId = 2;

// A keyboard after HID 1.11 appendix B.1, with report ID 2 and keys of the whole page: eight
// modifier bits, a reserved byte, six key slots (an array of usage IDs); the five lock LEDs
// and three bits of padding as the output report.
const uint8_t kReportDescriptor[] = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x06,        // Usage (Keyboard)
    0xa1, 0x01,        // Collection (Application)
    0x85, kReportId,   //   Report ID
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0xe0,        //   Usage Minimum (Left Control)
    0x29, 0xe7,        //   Usage Maximum (Right GUI)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x08,        //   Report Count (8)
    0x81, 0x02,        //   Input (Data, Variable, Absolute): the modifiers
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x08,        //   Report Size (8)
    0x81, 0x01,        //   Input (Constant): reserved
    0x05, 0x08,        //   Usage Page (LEDs)
    0x19, 0x01,        //   Usage Minimum (Num Lock)
    0x29, 0x05,        //   Usage Maximum (Kana)
    0x95, 0x05,        //   Report Count (5)
    0x75, 0x01,        //   Report Size (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute): the LEDs
    0x95, 0x01,        //   Report Count (1)
    0x75, 0x03,        //   Report Size (3)
    0x91, 0x01,        //   Output (Constant): padding
    0x05, 0x07,        //   Usage Page (Keyboard/Keypad)
    0x19, 0x00,        //   Usage Minimum (0)
    0x29, 0xff,        //   Usage Maximum (255)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xff, 0x00,  //   Logical Maximum (255)
    0x95, 0x06,        //   Report Count (6)
    0x75, 0x08,        //   Report Size (8)
    0x81, 0x00,        //   Input (Data, Array, Absolute): the keys held
    0xc0,              // End Collection
};

}  // namespace

Keyboard_ Keyboard;

Keyboard_::Keyboard_() {
  static HIDSubDescriptor node(kReportDescriptor, sizeof kReportDescriptor);
  HID().AppendDescriptor(&node);
}

void Keyboard_::begin(const KeyboardLayout* layout) { layout_ = layout; }

void Keyboard_::end() {
  releaseAll();
  layout_ = nullptr;
}

void Keyboard_::send() { HID().SendReport(kReportId, &report_, sizeof report_); }

size_t Keyboard_::press(uint8_t k) {
  if (!layout_) return 0;
  uint8_t usage = 0, modifiers = 0;
  if (k >= KEY_HID_OFFSET) {
    usage = k - KEY_HID_OFFSET;
  } else if (k >= KEY_LEFT_CTRL) {
    modifiers = 1 << (k - KEY_LEFT_CTRL);
  } else {
    usage = KL_USAGE(layout_[k]);
    modifiers = KL_MODIFIERS(layout_[k]);
    if (!usage) {
      setWriteError();
      return 0;
    }
  }
  if (usage) {
    uint8_t* slot = nullptr;
    for (uint8_t& key : report_.keys) {
      if (key == usage) slot = &key;
    }
    for (uint8_t& key : report_.keys) {
      if (!slot && !key) slot = &key;
    }
    if (!slot) {
      setWriteError();
      return 0;  // six keys held already
    }
    *slot = usage;
  }
  report_.modifiers |= modifiers;
  send();
  return 1;
}

size_t Keyboard_::release(uint8_t k) {
  uint8_t usage = 0, modifiers = 0;
  if (k >= KEY_HID_OFFSET) {
    usage = k - KEY_HID_OFFSET;
  } else if (k >= KEY_LEFT_CTRL) {
    modifiers = 1 << (k - KEY_LEFT_CTRL);
  } else if (layout_) {
    usage = KL_USAGE(layout_[k]);
    modifiers = KL_MODIFIERS(layout_[k]);
  }
  bool held = report_.modifiers & modifiers;
  for (uint8_t& key : report_.keys) {
    if (usage && key == usage) {
      key = 0;
      held = true;
    }
  }
  report_.modifiers &= ~modifiers;
  if (held) send();
  return held;
}

void Keyboard_::releaseAll() {
  report_ = KeyReport{};
  send();
}

size_t Keyboard_::write(uint8_t k) {
  if (!press(k)) return 0;
  release(k);
  if (k < KEY_LEFT_CTRL && (layout_[k] & KL_DEAD)) {
    press(' ');  // the dead key's own character, not an accent on the next one
    release(' ');
  }
  return 1;
}

// Text: CR LF (println) types one Enter, from its LF.
size_t Keyboard_::write(const uint8_t* buffer, size_t size) {
  size_t n = 0;
  for (; n < size; ++n) {
    if (buffer[n] != '\r' && !write(buffer[n])) break;
  }
  return n;
}

uint8_t Keyboard_::getLedStatus() {
  uint8_t leds = 0;
  return HID().GetOutputReport(kReportId, &leds, 1) ? leds : 0;
}
