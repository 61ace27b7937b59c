// Test image: 100,000 re-tunes of one pin back to back, at random pitches from 1 Hz to 20 kHz,
// then a heartbeat on GPIO 2 to show the core still runs. Not shipped.
#include "pio/pio_resources.h"

const uint32_t kRetunes = 100000;

volatile uint32_t g_retunes;
volatile uint8_t g_free_sms[3];    // with the tone held before the soak, after it, after noTone
volatile uint8_t g_free_slots[3];
volatile uint8_t g_done;

// xorshift32: the board test draws the same pitches.
uint32_t g_random = 0x12345678;
uint32_t next_random() {
  g_random ^= g_random << 13;
  g_random ^= g_random >> 17;
  g_random ^= g_random << 5;
  return g_random;
}

void record(uint8_t i) {
  g_free_sms[i] = core::pio_free_sms();
  g_free_slots[i] = core::pio_free_instruction_slots();
}

void setup() {
  pinMode(1, OUTPUT);
  pinMode(2, OUTPUT);
}

void loop() {
  tone(1, 440);
  record(0);
  for (uint32_t i = 0; i < kRetunes; i++) {
    tone(1, 1 + next_random() % 20000);
    g_retunes = i + 1;
  }
  record(1);
  noTone(1);
  record(2);
  g_done = 1;
  for (;;) {
    digitalWrite(2, HIGH);
    delay(1);
    digitalWrite(2, LOW);
    delay(1);
  }
}
