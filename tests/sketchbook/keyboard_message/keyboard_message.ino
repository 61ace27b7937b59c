/*
  Keyboard message

  Each press of a push button types a line with the number of presses so far.
  Circuit: a push button from D1 to GND (the pin's pull-up holds it high).
*/
#include <Keyboard.h>

const int buttonPin = D1;
int previousButtonState = HIGH;
int counter = 0;

void setup() {
  pinMode(buttonPin, INPUT_PULLUP);
  Keyboard.begin();
}

void loop() {
  int buttonState = digitalRead(buttonPin);
  if (buttonState != previousButtonState && buttonState == LOW) {
    counter++;
    Keyboard.print("You pressed the button ");
    Keyboard.print(counter);
    Keyboard.println(" times.");
  }
  previousButtonState = buttonState;
  delay(10);  // longer than the button's bounce
}
