// When a repeating timer fires next, as the chip API defines its delay: negative, that many
// microseconds from the start of the callback that just ran (the timer's previous target: a
// fixed rate); positive, that many from the callback's end (a fixed gap). Hardware-free, so the
// host tests reach it.
#ifndef PICO_REPEATING_TIMER_RULE_H
#define PICO_REPEATING_TIMER_RULE_H

#include <stdint.h>

static inline uint64_t repeating_timer_next_target(uint64_t previous_target, int64_t delay_us, uint64_t callback_end_us) {
  return delay_us < 0 ? previous_target + (uint64_t)(-delay_us) : callback_end_us + (uint64_t)delay_us;
}

#endif
