// A macro pad: three buttons, each types its own line on the computer, as a USB keyboard does.
// Wiring: a push button from each of D1, D2 and D3 to GND (the pins' pull-ups hold them high).
// A button counts as pressed once its pin has read low for 10 ms without a break, so its contact
// bounce types nothing twice; it types once a press, however long it is held.
#include <Keyboard.h>

const int kButtons[] = {D1, D2, D3};
const char* const kLines[] = {"Hello from the XIAO!", "git status", "Thanks, see you tomorrow."};
const int kCount = 3;
const unsigned long kSettleMs = 10;

bool pressed[kCount];           // the debounced state
unsigned long changedAt[kCount]; // when the raw reading last differed from it

void setup() {
  for (int i = 0; i < kCount; i++) pinMode(kButtons[i], INPUT_PULLUP);
  Keyboard.begin();
}

void loop() {
  unsigned long now = millis();
  for (int i = 0; i < kCount; i++) {
    bool down = digitalRead(kButtons[i]) == LOW;
    if (down == pressed[i]) {
      changedAt[i] = now;
    } else if (now - changedAt[i] >= kSettleMs) {
      pressed[i] = down;
      if (down) Keyboard.println(kLines[i]);
    }
  }
  delay(1);
}
