/*
  Keyboard and mouse control

  Characters on the serial port drive the mouse: u, d, l and r move it up, down, left and
  right by 40 pixels, and c clicks; any other character is typed back on the keyboard, one
  higher ('a' types 'b').
*/
#include <Keyboard.h>
#include <Mouse.h>

void setup() {
  Serial.begin(9600);
  Mouse.begin();
  Keyboard.begin();
}

void loop() {
  if (Serial.available() > 0) {
    char inChar = Serial.read();
    switch (inChar) {
      case 'u':
        Mouse.move(0, -40);
        break;
      case 'd':
        Mouse.move(0, 40);
        break;
      case 'l':
        Mouse.move(-40, 0);
        break;
      case 'r':
        Mouse.move(40, 0);
        break;
      case 'c':
        Mouse.click(MOUSE_LEFT);
        break;
      default:
        Keyboard.write(inChar + 1);
        break;
    }
  }
}
