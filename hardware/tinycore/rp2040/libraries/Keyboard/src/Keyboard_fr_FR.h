// Keys of the French layout that type no ASCII character, for press, release and write with
// begin(KeyboardLayout_fr_FR): the key's usage ID + KEY_HID_OFFSET, as for the other KEY_ names.
#pragma once
#include "Keyboard.h"

#define KEY_SUPERSCRIPT_TWO (0x35 + KEY_HID_OFFSET)  // ²
#define KEY_E_ACUTE (0x1f + KEY_HID_OFFSET)          // é 2
#define KEY_E_GRAVE (0x24 + KEY_HID_OFFSET)          // è 7
#define KEY_C_CEDILLA (0x26 + KEY_HID_OFFSET)        // ç 9
#define KEY_A_GRAVE (0x27 + KEY_HID_OFFSET)          // à 0
#define KEY_CIRCUMFLEX (0x2f + KEY_HID_OFFSET)       // ^ ¨, a dead key
#define KEY_U_GRAVE (0x34 + KEY_HID_OFFSET)          // ù %
