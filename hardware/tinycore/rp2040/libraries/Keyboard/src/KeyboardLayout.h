// A keyboard layout as data: for each ASCII character 0..127, the key that types it (its usage
// ID on the Keyboard/Keypad page, 0 for none) and the modifiers held with it (the report's
// modifier bits: KL_SHIFT is the left Shift, KL_ALTGR the right Alt). KL_DEAD marks a dead key:
// the host waits for the next key to combine with, so writing it is followed by a space.
// The tables are the PC layouts (Windows, and Linux's xkb with its default variant); the
// German one's dead keys (^, `) are dead on all of them and on macOS, whose German layout
// has its AltGr characters elsewhere. The French ~ and ` are dead on Windows only: xkb's fr
// types them at once, so there each is followed by a space too many.
// Keyboard_de_DE.h and Keyboard_fr_FR.h name the keys of letters outside ASCII (KEY_A_UMLAUT, ...).
#pragma once
#include <stdint.h>

typedef uint16_t KeyboardLayout;

#define KL_SHIFT 0x0200
#define KL_ALTGR 0x4000
#define KL_DEAD 0x8000
#define KL_USAGE(entry) ((entry) & 0xff)
#define KL_MODIFIERS(entry) (((entry) >> 8) & 0x7f)

// Characters 0x00..0x1F, the same keys on every layout: Backspace, Tab, Enter for LF, Escape.
#define KL_CONTROL_CHARACTERS                                           \
  0, 0, 0, 0, 0, 0, 0, 0, 0x2a, 0x2b, 0x28, 0, 0, 0, 0, 0, /* 00..0F */ \
  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x29, 0, 0, 0, 0        /* 10..1F */

extern const KeyboardLayout KeyboardLayout_en_US[128];
extern const KeyboardLayout KeyboardLayout_de_DE[128];
extern const KeyboardLayout KeyboardLayout_fr_FR[128];
