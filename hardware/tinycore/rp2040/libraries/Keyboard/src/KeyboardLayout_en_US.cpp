// US English (ANSI): each ASCII character as its key (usage ID) and modifiers; 0 for none.
#include "KeyboardLayout.h"

const KeyboardLayout KeyboardLayout_en_US[128] = {
    KL_CONTROL_CHARACTERS,
    0x2c, 0x1e | KL_SHIFT, 0x34 | KL_SHIFT, 0x20 | KL_SHIFT,              // space '!' '"' '#'
    0x21 | KL_SHIFT, 0x22 | KL_SHIFT, 0x24 | KL_SHIFT, 0x34,              // '$' '%' '&' '\''
    0x26 | KL_SHIFT, 0x27 | KL_SHIFT, 0x25 | KL_SHIFT, 0x2e | KL_SHIFT,   // '(' ')' '*' '+'
    0x36, 0x2d, 0x37, 0x38,                                               // ',' '-' '.' '/'
    0x27, 0x1e, 0x1f, 0x20,                                               // '0' '1' '2' '3'
    0x21, 0x22, 0x23, 0x24,                                               // '4' '5' '6' '7'
    0x25, 0x26, 0x33 | KL_SHIFT, 0x33,                                    // '8' '9' ':' ';'
    0x36 | KL_SHIFT, 0x2e, 0x37 | KL_SHIFT, 0x38 | KL_SHIFT,              // '<' '=' '>' '?'
    0x1f | KL_SHIFT, 0x04 | KL_SHIFT, 0x05 | KL_SHIFT, 0x06 | KL_SHIFT,   // '@' 'A' 'B' 'C'
    0x07 | KL_SHIFT, 0x08 | KL_SHIFT, 0x09 | KL_SHIFT, 0x0a | KL_SHIFT,   // 'D' 'E' 'F' 'G'
    0x0b | KL_SHIFT, 0x0c | KL_SHIFT, 0x0d | KL_SHIFT, 0x0e | KL_SHIFT,   // 'H' 'I' 'J' 'K'
    0x0f | KL_SHIFT, 0x10 | KL_SHIFT, 0x11 | KL_SHIFT, 0x12 | KL_SHIFT,   // 'L' 'M' 'N' 'O'
    0x13 | KL_SHIFT, 0x14 | KL_SHIFT, 0x15 | KL_SHIFT, 0x16 | KL_SHIFT,   // 'P' 'Q' 'R' 'S'
    0x17 | KL_SHIFT, 0x18 | KL_SHIFT, 0x19 | KL_SHIFT, 0x1a | KL_SHIFT,   // 'T' 'U' 'V' 'W'
    0x1b | KL_SHIFT, 0x1c | KL_SHIFT, 0x1d | KL_SHIFT, 0x2f,              // 'X' 'Y' 'Z' '['
    0x31, 0x30, 0x23 | KL_SHIFT, 0x2d | KL_SHIFT,                         // '\\' ']' '^' '_'
    0x35, 0x04, 0x05, 0x06,                                               // '`' 'a' 'b' 'c'
    0x07, 0x08, 0x09, 0x0a,                                               // 'd' 'e' 'f' 'g'
    0x0b, 0x0c, 0x0d, 0x0e,                                               // 'h' 'i' 'j' 'k'
    0x0f, 0x10, 0x11, 0x12,                                               // 'l' 'm' 'n' 'o'
    0x13, 0x14, 0x15, 0x16,                                               // 'p' 'q' 'r' 's'
    0x17, 0x18, 0x19, 0x1a,                                               // 't' 'u' 'v' 'w'
    0x1b, 0x1c, 0x1d, 0x2f | KL_SHIFT,                                    // 'x' 'y' 'z' '{'
    0x31 | KL_SHIFT, 0x30 | KL_SHIFT, 0x35 | KL_SHIFT, 0,                 // '|' '}' '~' 7F
};
