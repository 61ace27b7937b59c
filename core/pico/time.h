// Time through the chip API: the microsecond timer read as 32 or 64 bits, sleeps and busy waits,
// deadlines, and repeating timers. Sleeps are the core's (drivers/timebase.h: WFI until alarm 1);
// the repeating timers run from timer alarm 2's interrupt, which only this layer uses.
#ifndef PICO_TIME_H
#define PICO_TIME_H

#include "pico.h"
#include "hardware/structs/timer.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline uint32_t time_us_32(void) { return timer_hw->timerawl; }

// The 64-bit count, read high, low, high again until the high word held still across the low.
static inline uint64_t time_us_64(void) {
  uint32_t hi = timer_hw->timerawh;
  for (;;) {
    uint32_t lo = timer_hw->timerawl;
    uint32_t again = timer_hw->timerawh;
    if (again == hi) return ((uint64_t)hi << 32) | lo;
    hi = again;
  }
}

static inline absolute_time_t get_absolute_time(void) { return time_us_64(); }
static inline uint32_t to_ms_since_boot(absolute_time_t t) { return (uint32_t)(to_us_since_boot(t) / 1000u); }
static inline absolute_time_t delayed_by_us(absolute_time_t t, uint64_t us) { return t + us; }
static inline absolute_time_t delayed_by_ms(absolute_time_t t, uint32_t ms) { return t + (uint64_t)ms * 1000u; }
static inline absolute_time_t make_timeout_time_us(uint64_t us) { return delayed_by_us(get_absolute_time(), us); }
static inline absolute_time_t make_timeout_time_ms(uint32_t ms) { return delayed_by_ms(get_absolute_time(), ms); }
// Microseconds from `from` to `to`, negative when `to` is earlier.
static inline int64_t absolute_time_diff_us(absolute_time_t from, absolute_time_t to) {
  return (int64_t)(to_us_since_boot(to) - to_us_since_boot(from));
}
static inline absolute_time_t absolute_time_min(absolute_time_t a, absolute_time_t b) { return a < b ? a : b; }
static inline bool is_at_the_end_of_time(absolute_time_t t) { return t == at_the_end_of_time; }
static inline bool is_nil_time(absolute_time_t t) { return t == nil_time; }
static inline bool time_reached(absolute_time_t t) { return time_us_64() >= to_us_since_boot(t); }

// Sleeps with the core asleep (WFI) between interrupts.
void sleep_until(absolute_time_t target);
void sleep_us(uint64_t us);
void sleep_ms(uint32_t ms);

// Spins on the counter: for waits inside interrupt handlers or with interrupts masked.
static inline void busy_wait_until(absolute_time_t t) {
  while (!time_reached(t)) tight_loop_contents();
}
static inline void busy_wait_us_32(uint32_t delay_us) {
  uint32_t start = time_us_32();
  while (time_us_32() - start < delay_us) tight_loop_contents();
}
static inline void busy_wait_us(uint64_t delay_us) { busy_wait_until(time_us_64() + delay_us); }
static inline void busy_wait_ms(uint32_t delay_ms) { busy_wait_us((uint64_t)delay_ms * 1000u); }

// Repeating timers. The callback runs in the timer interrupt; returning false stops the timer.
typedef int32_t alarm_id_t;
typedef struct alarm_pool alarm_pool_t;
typedef struct repeating_timer repeating_timer_t;
typedef bool (*repeating_timer_callback_t)(repeating_timer_t *rt);

struct repeating_timer {
  // Negative: the time between callbacks' starts; positive: from one's end to the next's start.
  int64_t delay_us;
  alarm_pool_t *pool;
  alarm_id_t alarm_id;
  repeating_timer_callback_t callback;
  void *user_data;
  // This layer's own: when it fires next, and the next timer in firing order.
  uint64_t target_us;
  repeating_timer_t *next;
};

// Starts `out` firing every |delay_us| (see repeating_timer_t's delay_us), the first time
// |delay_us| from now. False (and nothing started) for a zero delay.
bool add_repeating_timer_us(int64_t delay_us, repeating_timer_callback_t callback, void *user_data,
                            repeating_timer_t *out);
static inline bool add_repeating_timer_ms(int32_t delay_ms, repeating_timer_callback_t callback,
                                          void *user_data, repeating_timer_t *out) {
  return add_repeating_timer_us((int64_t)delay_ms * 1000, callback, user_data, out);
}
// Stops the timer; false if it was not running.
bool cancel_repeating_timer(repeating_timer_t *timer);

// One-shot alarms, on the same interrupt. The callback's return: 0, done; negative, again that
// many microseconds after the time it was due; positive, that many after it returns. At most
// PICO_TIME_ALARMS are set at once.
#define PICO_TIME_ALARMS 8
typedef int64_t (*alarm_callback_t)(alarm_id_t id, void *user_data);
// The alarm's id (positive), 0 if `us` is 0 and the callback, called at once as `fire_if_past`
// asks, did not set it again, or -1 with every alarm taken.
alarm_id_t add_alarm_in_us(uint64_t us, alarm_callback_t callback, void *user_data, bool fire_if_past);
static inline alarm_id_t add_alarm_in_ms(uint32_t ms, alarm_callback_t callback, void *user_data, bool fire_if_past) {
  return add_alarm_in_us((uint64_t)ms * 1000u, callback, user_data, fire_if_past);
}
// Takes the alarm off before it fires; false if it was not set (or has fired for good).
bool cancel_alarm(alarm_id_t alarm_id);

#ifdef __cplusplus
}
#endif

#endif
