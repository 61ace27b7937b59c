// Keys of the German layout that type no ASCII character, for press, release and write with
// begin(KeyboardLayout_de_DE): the key's usage ID + KEY_HID_OFFSET, as for the other KEY_ names.
#pragma once
#include "Keyboard.h"

#define KEY_CIRCUMFLEX (0x35 + KEY_HID_OFFSET)  // ^ °, a dead key
#define KEY_ESZETT (0x2d + KEY_HID_OFFSET)      // ß ?
#define KEY_ACUTE (0x2e + KEY_HID_OFFSET)       // ´ `, a dead key
#define KEY_U_UMLAUT (0x2f + KEY_HID_OFFSET)    // ü Ü
#define KEY_O_UMLAUT (0x33 + KEY_HID_OFFSET)    // ö Ö
#define KEY_A_UMLAUT (0x34 + KEY_HID_OFFSET)    // ä Ä
