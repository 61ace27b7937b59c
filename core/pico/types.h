// The basic types of code written for the RP2040 chip API.
#ifndef PICO_TYPES_H
#define PICO_TYPES_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef unsigned int uint;

// A time on the microsecond timer (TIMERAWH:TIMERAWL, counting from boot), kept as a plain
// 64-bit count.
typedef uint64_t absolute_time_t;

static inline uint64_t to_us_since_boot(absolute_time_t t) { return t; }

static inline void update_us_since_boot(absolute_time_t *t, uint64_t us_since_boot) {
  *t = us_since_boot;
}

static inline absolute_time_t from_us_since_boot(uint64_t us_since_boot) { return us_since_boot; }

// No time at all, and a time never reached (the timer would take 292,000 years to get there).
#define nil_time ((absolute_time_t)0)
#define at_the_end_of_time ((absolute_time_t)0x7fffffffffffffffull)

#define ABSOLUTE_TIME_INITIALIZED_VAR(name, value) name = (value)

#endif
