// French (AZERTY, ISO): A/Q, Z/W swapped, M right of L, digits with Shift, AltGr for # { [ | ` \ ^ @ ] } ~; ` and ~ are dead keys.
#include "KeyboardLayout.h"

const KeyboardLayout KeyboardLayout_fr_FR[128] = {
    KL_CONTROL_CHARACTERS,
    0x2c, 0x38, 0x20, 0x20 | KL_ALTGR,                                    // space '!' '"' '#'
    0x30, 0x34 | KL_SHIFT, 0x1e, 0x21,                                    // '$' '%' '&' '\''
    0x22, 0x2d, 0x32, 0x2e | KL_SHIFT,                                    // '(' ')' '*' '+'
    0x10, 0x23, 0x36 | KL_SHIFT, 0x37 | KL_SHIFT,                         // ',' '-' '.' '/'
    0x27 | KL_SHIFT, 0x1e | KL_SHIFT, 0x1f | KL_SHIFT, 0x20 | KL_SHIFT,   // '0' '1' '2' '3'
    0x21 | KL_SHIFT, 0x22 | KL_SHIFT, 0x23 | KL_SHIFT, 0x24 | KL_SHIFT,   // '4' '5' '6' '7'
    0x25 | KL_SHIFT, 0x26 | KL_SHIFT, 0x37, 0x36,                         // '8' '9' ':' ';'
    0x64, 0x2e, 0x64 | KL_SHIFT, 0x10 | KL_SHIFT,                         // '<' '=' '>' '?'
    0x27 | KL_ALTGR, 0x14 | KL_SHIFT, 0x05 | KL_SHIFT, 0x06 | KL_SHIFT,   // '@' 'A' 'B' 'C'
    0x07 | KL_SHIFT, 0x08 | KL_SHIFT, 0x09 | KL_SHIFT, 0x0a | KL_SHIFT,   // 'D' 'E' 'F' 'G'
    0x0b | KL_SHIFT, 0x0c | KL_SHIFT, 0x0d | KL_SHIFT, 0x0e | KL_SHIFT,   // 'H' 'I' 'J' 'K'
    0x0f | KL_SHIFT, 0x33 | KL_SHIFT, 0x11 | KL_SHIFT, 0x12 | KL_SHIFT,   // 'L' 'M' 'N' 'O'
    0x13 | KL_SHIFT, 0x04 | KL_SHIFT, 0x15 | KL_SHIFT, 0x16 | KL_SHIFT,   // 'P' 'Q' 'R' 'S'
    0x17 | KL_SHIFT, 0x18 | KL_SHIFT, 0x19 | KL_SHIFT, 0x1d | KL_SHIFT,   // 'T' 'U' 'V' 'W'
    0x1b | KL_SHIFT, 0x1c | KL_SHIFT, 0x1a | KL_SHIFT, 0x22 | KL_ALTGR,   // 'X' 'Y' 'Z' '['
    0x25 | KL_ALTGR, 0x2d | KL_ALTGR, 0x26 | KL_ALTGR, 0x25,              // '\\' ']' '^' '_'
    0x24 | KL_ALTGR | KL_DEAD, 0x14, 0x05, 0x06,                          // '`' 'a' 'b' 'c'
    0x07, 0x08, 0x09, 0x0a,                                               // 'd' 'e' 'f' 'g'
    0x0b, 0x0c, 0x0d, 0x0e,                                               // 'h' 'i' 'j' 'k'
    0x0f, 0x33, 0x11, 0x12,                                               // 'l' 'm' 'n' 'o'
    0x13, 0x04, 0x15, 0x16,                                               // 'p' 'q' 'r' 's'
    0x17, 0x18, 0x19, 0x1d,                                               // 't' 'u' 'v' 'w'
    0x1b, 0x1c, 0x1a, 0x21 | KL_ALTGR,                                    // 'x' 'y' 'z' '{'
    0x23 | KL_ALTGR, 0x2e | KL_ALTGR, 0x1f | KL_ALTGR | KL_DEAD, 0,       // '|' '}' '~' 7F
};
