// The board tests' keyboard and mouse: each command byte on the serial port does one thing.
//   k  types "Hi!" and a new line       m  moves the mouse by (10, -5)
//   c  clicks the right button          p  holds a, Shift and b; then releaseAll
//   l  prints the lock LEDs             t  three presses of x, timed (for a host not polling)
#include <Keyboard.h>
#include <Mouse.h>

void setup() {
  Keyboard.begin();
  Mouse.begin();
}

void loop() {
  int c = Serial.read();
  if (c == 'k') {
    Keyboard.print("Hi!\n");
    Serial.println("typed");
  } else if (c == 'm') {
    Mouse.move(10, -5);
    Serial.println("moved");
  } else if (c == 'c') {
    Mouse.click(MOUSE_RIGHT);
    Serial.println(Mouse.isPressed(MOUSE_RIGHT) ? "held" : "clicked");
  } else if (c == 'p') {
    Keyboard.press('a');
    Keyboard.press(KEY_LEFT_SHIFT);
    Keyboard.press('b');
    Keyboard.releaseAll();
    Serial.println("released");
  } else if (c == 'l') {
    Serial.print("leds ");
    Serial.println(Keyboard.getLedStatus());
  } else if (c == 't') {
    for (int i = 0; i < 3; i++) {
      unsigned long start = micros();
      size_t n = Keyboard.press('x');
      Keyboard.release('x');
      Serial.print("press ");
      Serial.print(n);
      Serial.print(" took ");
      Serial.println(micros() - start);
    }
  }
}
