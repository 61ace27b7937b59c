/*
  Keyboard logout

  Logs the user out of the computer with the operating system's own key chord, once a button
  on D1 (to GND) is pressed. Set the platform below to the computer's.
*/
#include <Keyboard.h>

#define OSX 0
#define WINDOWS 1
#define UBUNTU 2

int platform = WINDOWS;
const int buttonPin = D1;

void setup() {
  pinMode(buttonPin, INPUT_PULLUP);
  Keyboard.begin();
}

void loop() {
  while (digitalRead(buttonPin) == HIGH) {
    delay(10);
  }
  switch (platform) {
    case OSX:
      Keyboard.press(KEY_LEFT_GUI);
      Keyboard.press(KEY_LEFT_SHIFT);  // Shift-Command-Q: log out
      Keyboard.press('Q');
      delay(100);
      Keyboard.releaseAll();
      Keyboard.write(KEY_RETURN);  // confirm
      break;
    case WINDOWS:
      Keyboard.press(KEY_LEFT_CTRL);  // Ctrl-Alt-Delete, then Alt-L: sign out
      Keyboard.press(KEY_LEFT_ALT);
      Keyboard.press(KEY_DELETE);
      delay(100);
      Keyboard.releaseAll();
      delay(2000);
      Keyboard.press(KEY_LEFT_ALT);
      Keyboard.press('l');
      Keyboard.releaseAll();
      break;
    case UBUNTU:
      Keyboard.press(KEY_LEFT_CTRL);  // Ctrl-Alt-Delete, then Enter
      Keyboard.press(KEY_LEFT_ALT);
      Keyboard.press(KEY_DELETE);
      delay(1000);
      Keyboard.releaseAll();
      Keyboard.write(KEY_RETURN);
      break;
  }
  while (true) delay(1000);  // once only
}
