// The tone generator: a square wave on any pin, one PIO state machine per sounding pin.
#pragma once
#include <stdint.h>

// Sounds `frequency` Hz on `pin` (0..29; others are ignored) with equal high and low times,
// for `duration` ms, or until changed if 0. A later call on the same pin re-programs the same
// state machine at once and restarts the wave; frequency 0 is noTone. Without a free state
// machine nothing sounds and nothing is kept, so a later call tries again.
void tone(uint8_t pin, unsigned int frequency, unsigned long duration = 0);
// Stops the tone on `pin`, leaves it an output driven low and frees its state machine.
void noTone(uint8_t pin);
