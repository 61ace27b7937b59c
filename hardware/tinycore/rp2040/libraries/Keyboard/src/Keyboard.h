// Keyboard: the board as a USB keyboard (report ID 2 on HID(), see HID.h), as Arduino sketches
// know it. Typed text goes through a layout: the key (usage ID) and modifiers that give each
// ASCII character on the host's keyboard layout, which must match the one begin() was given.
//
// press(k) and release(k) take an ASCII character (through the layout), a modifier (KEY_LEFT_CTRL
// .. KEY_RIGHT_GUI, 0x80..0x87) or another key (its usage ID + 0x88: KEY_RETURN, KEY_F1, ...).
// Up to six keys besides the modifiers are held at once; a seventh is refused (press returns 0).
// Each change sends one report; see HID.h for what happens when the host does not poll.
#pragma once
#include <stdint.h>

#include "HID.h"
#include "KeyboardLayout.h"

// Modifiers: their bit in the report's first byte, + 0x80.
#define KEY_LEFT_CTRL 0x80
#define KEY_LEFT_SHIFT 0x81
#define KEY_LEFT_ALT 0x82
#define KEY_LEFT_GUI 0x83
#define KEY_RIGHT_CTRL 0x84
#define KEY_RIGHT_SHIFT 0x85
#define KEY_RIGHT_ALT 0x86
#define KEY_RIGHT_GUI 0x87

// Other keys: their usage ID (HID Usage Tables, Keyboard/Keypad page 0x07) + 0x88.
#define KEY_HID_OFFSET 0x88
#define KEY_RETURN (0x28 + KEY_HID_OFFSET)
#define KEY_ESC (0x29 + KEY_HID_OFFSET)
#define KEY_BACKSPACE (0x2A + KEY_HID_OFFSET)
#define KEY_TAB (0x2B + KEY_HID_OFFSET)
#define KEY_CAPS_LOCK (0x39 + KEY_HID_OFFSET)
#define KEY_F1 (0x3A + KEY_HID_OFFSET)
#define KEY_F2 (0x3B + KEY_HID_OFFSET)
#define KEY_F3 (0x3C + KEY_HID_OFFSET)
#define KEY_F4 (0x3D + KEY_HID_OFFSET)
#define KEY_F5 (0x3E + KEY_HID_OFFSET)
#define KEY_F6 (0x3F + KEY_HID_OFFSET)
#define KEY_F7 (0x40 + KEY_HID_OFFSET)
#define KEY_F8 (0x41 + KEY_HID_OFFSET)
#define KEY_F9 (0x42 + KEY_HID_OFFSET)
#define KEY_F10 (0x43 + KEY_HID_OFFSET)
#define KEY_F11 (0x44 + KEY_HID_OFFSET)
#define KEY_F12 (0x45 + KEY_HID_OFFSET)
#define KEY_PRINT_SCREEN (0x46 + KEY_HID_OFFSET)
#define KEY_SCROLL_LOCK (0x47 + KEY_HID_OFFSET)
#define KEY_PAUSE (0x48 + KEY_HID_OFFSET)
#define KEY_INSERT (0x49 + KEY_HID_OFFSET)
#define KEY_HOME (0x4A + KEY_HID_OFFSET)
#define KEY_PAGE_UP (0x4B + KEY_HID_OFFSET)
#define KEY_DELETE (0x4C + KEY_HID_OFFSET)
#define KEY_END (0x4D + KEY_HID_OFFSET)
#define KEY_PAGE_DOWN (0x4E + KEY_HID_OFFSET)
#define KEY_RIGHT_ARROW (0x4F + KEY_HID_OFFSET)
#define KEY_LEFT_ARROW (0x50 + KEY_HID_OFFSET)
#define KEY_DOWN_ARROW (0x51 + KEY_HID_OFFSET)
#define KEY_UP_ARROW (0x52 + KEY_HID_OFFSET)
#define KEY_NUM_LOCK (0x53 + KEY_HID_OFFSET)
#define KEY_KP_SLASH (0x54 + KEY_HID_OFFSET)
#define KEY_KP_ASTERISK (0x55 + KEY_HID_OFFSET)
#define KEY_KP_MINUS (0x56 + KEY_HID_OFFSET)
#define KEY_KP_PLUS (0x57 + KEY_HID_OFFSET)
#define KEY_KP_ENTER (0x58 + KEY_HID_OFFSET)
#define KEY_KP_1 (0x59 + KEY_HID_OFFSET)
#define KEY_KP_2 (0x5A + KEY_HID_OFFSET)
#define KEY_KP_3 (0x5B + KEY_HID_OFFSET)
#define KEY_KP_4 (0x5C + KEY_HID_OFFSET)
#define KEY_KP_5 (0x5D + KEY_HID_OFFSET)
#define KEY_KP_6 (0x5E + KEY_HID_OFFSET)
#define KEY_KP_7 (0x5F + KEY_HID_OFFSET)
#define KEY_KP_8 (0x60 + KEY_HID_OFFSET)
#define KEY_KP_9 (0x61 + KEY_HID_OFFSET)
#define KEY_KP_0 (0x62 + KEY_HID_OFFSET)
#define KEY_KP_DOT (0x63 + KEY_HID_OFFSET)
#define KEY_MENU (0x65 + KEY_HID_OFFSET)
#define KEY_F13 (0x68 + KEY_HID_OFFSET)
#define KEY_F14 (0x69 + KEY_HID_OFFSET)
#define KEY_F15 (0x6A + KEY_HID_OFFSET)
#define KEY_F16 (0x6B + KEY_HID_OFFSET)
#define KEY_F17 (0x6C + KEY_HID_OFFSET)
#define KEY_F18 (0x6D + KEY_HID_OFFSET)
#define KEY_F19 (0x6E + KEY_HID_OFFSET)
#define KEY_F20 (0x6F + KEY_HID_OFFSET)
#define KEY_F21 (0x70 + KEY_HID_OFFSET)
#define KEY_F22 (0x71 + KEY_HID_OFFSET)
#define KEY_F23 (0x72 + KEY_HID_OFFSET)
#define KEY_F24 (0x73 + KEY_HID_OFFSET)

// The host's lock LEDs, as getLedStatus() returns them (the output report's bits, HID Usage
// Tables LED page 0x08: usages 1..5).
#define LED_NUM_LOCK 0x01
#define LED_CAPS_LOCK 0x02
#define LED_SCROLL_LOCK 0x04
#define LED_COMPOSE 0x08
#define LED_KANA 0x10

// The keyboard's input report, after its ID.
struct KeyReport {
  uint8_t modifiers;
  uint8_t reserved;
  uint8_t keys[6];
};

class Keyboard_ : public Print {
 public:
  Keyboard_();

  void begin(const KeyboardLayout* layout = KeyboardLayout_en_US);
  // Releases every key; later presses are refused until begin() again.
  void end();

  size_t write(uint8_t k) override;  // press and release; 0 if the key was refused
  size_t write(const uint8_t* buffer, size_t size) override;
  using Print::write;
  size_t press(uint8_t k);    // 1 if held now, 0 if refused (no such key, six keys held, not begun)
  size_t release(uint8_t k);  // 1 if it was held
  void releaseAll();

  // The lock LEDs the host last set (LED_NUM_LOCK | LED_CAPS_LOCK | ...), 0 until it sets them.
  uint8_t getLedStatus();

 private:
  void send();

  KeyReport report_{};
  const KeyboardLayout* layout_ = nullptr;
};

extern Keyboard_ Keyboard;
