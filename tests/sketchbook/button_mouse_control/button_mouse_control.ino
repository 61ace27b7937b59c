/*
  Button mouse control

  Five push buttons move the mouse: up, down, left and right, and the fifth clicks the left
  button while held. Circuit: buttons from D1 (up), D2 (down), D3 (left), D4 (right) and D5
  (click) to GND; the pins' pull-ups hold them high.
*/
#include <Mouse.h>

const int upButton = D1;
const int downButton = D2;
const int leftButton = D3;
const int rightButton = D4;
const int mouseButton = D5;

const int range = 5;          // pixels a reading moves the pointer
const int responseDelay = 10;  // ms between readings

void setup() {
  pinMode(upButton, INPUT_PULLUP);
  pinMode(downButton, INPUT_PULLUP);
  pinMode(leftButton, INPUT_PULLUP);
  pinMode(rightButton, INPUT_PULLUP);
  pinMode(mouseButton, INPUT_PULLUP);
  Mouse.begin();
}

void loop() {
  int upState = digitalRead(upButton) == LOW;
  int downState = digitalRead(downButton) == LOW;
  int rightState = digitalRead(rightButton) == LOW;
  int leftState = digitalRead(leftButton) == LOW;
  int clickState = digitalRead(mouseButton) == LOW;

  int xDistance = (rightState - leftState) * range;
  int yDistance = (downState - upState) * range;
  if (xDistance != 0 || yDistance != 0) {
    Mouse.move(xDistance, yDistance, 0);
  }

  if (clickState) {
    if (!Mouse.isPressed(MOUSE_LEFT)) Mouse.press(MOUSE_LEFT);
  } else if (Mouse.isPressed(MOUSE_LEFT)) {
    Mouse.release(MOUSE_LEFT);
  }
  delay(responseDelay);
}
