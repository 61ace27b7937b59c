// Test image: the tone generator driven through a fixed script, with the PIO resource counts
// kept at each step for the board test to read. Not shipped.
#include "pio/pio_resources.h"

// Pitches held long enough for at least two whole periods each.
const unsigned int kPitches[] = {1, 120, 440, 1000, 1060, 2000, 7919, 20000};
const unsigned long kHoldMs[] = {2500, 40, 20, 10, 10, 10, 5, 5};

// Free state machines and instruction slots after each step, and the step reached.
volatile uint8_t g_free_sms[8];
volatile uint8_t g_free_slots[8];
volatile uint8_t g_step;

void checkpoint(uint8_t step) {
  g_free_sms[step] = core::pio_free_sms();
  g_free_slots[step] = core::pio_free_instruction_slots();
  g_step = step;
}

void setup() {
  pinMode(1, OUTPUT);
  checkpoint(0);
}

void loop() {
  // 1: the pitches, re-tuned on the same pin.
  for (unsigned i = 0; i < sizeof kPitches / sizeof kPitches[0]; i++) {
    tone(1, kPitches[i]);
    delay(kHoldMs[i]);
  }
  // 2: the same pitch again, 3 ms into a 440 Hz half-period: the wave restarts.
  tone(1, 440);
  delay(3);
  tone(1, 440);
  delay(20);
  checkpoint(1);
  // 3: a timed tone ends by itself and gives its state machine back.
  tone(1, 1000, 50);
  delay(80);
  checkpoint(2);
  // 4: pins above 29 are ignored; frequency 0 silences and releases.
  tone(30, 1000);
  checkpoint(3);
  tone(1, 500);
  delay(10);
  tone(1, 0);
  delay(10);
  checkpoint(4);
  // 5: eight pins take every state machine; a ninth pin gets none and is not remembered, and
  // sounds once one is free again.
  for (uint8_t pin = 2; pin < 10; pin++) tone(pin, 1000 + 100 * pin);
  tone(10, 3000);
  delay(10);
  checkpoint(5);
  noTone(2);
  tone(10, 3000);
  delay(10);
  checkpoint(6);
  for (uint8_t pin = 3; pin <= 10; pin++) noTone(pin);
  checkpoint(7);
  for (;;) delay(1000);
}
