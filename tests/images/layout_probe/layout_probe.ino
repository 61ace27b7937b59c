// The keyboard layouts' tables as a host on that layout reads them: each command byte on the
// serial port types one line of text through one layout.
//   d  German: "zy@", the key of ä, "^" and "`" (dead keys)
//   f  French: "aqzw@m1;", "~" and "`" (dead keys), "^" (not dead)
//   u  US: "zy@"
#include <Keyboard.h>
#include <Keyboard_de_DE.h>

void setup() {}

void loop() {
  int c = Serial.read();
  if (c == 'd') {
    Keyboard.begin(KeyboardLayout_de_DE);
    Keyboard.print("zy@");
    Keyboard.write(KEY_A_UMLAUT);
    Keyboard.print("^`");
  } else if (c == 'f') {
    Keyboard.begin(KeyboardLayout_fr_FR);
    Keyboard.print("aqzw@m1;~`^");
  } else if (c == 'u') {
    Keyboard.begin(KeyboardLayout_en_US);
    Keyboard.print("zy@");
  } else {
    return;
  }
  Serial.println("typed");
}
