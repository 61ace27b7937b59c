// Waiting for a mutex or semaphore to be given by an interrupt handler (see pico/lock_wait.h).
#include "pico/lock_wait.h"

#include "hardware/sync.h"

namespace {

// The deadline's alarm only has to take an interrupt: that ends the WFE.
bool wake(repeating_timer_t*) { return false; }

}  // namespace

extern "C" bool lock_wait_until(bool (*try_take)(void*), void* arg, absolute_time_t until) {
  repeating_timer_t deadline;
  bool timed = false;
  for (;;) {
    uint32_t save = save_and_disable_interrupts();
    bool taken = try_take(arg);
    restore_interrupts(save);
    uint64_t now = time_us_64();
    if (taken || now >= until) {
      if (timed) cancel_repeating_timer(&deadline);
      return taken;
    }
    if (!timed && !is_at_the_end_of_time(until)) {
      timed = add_repeating_timer_us(static_cast<int64_t>(until - now), wake, nullptr, &deadline);
    }
    __wfe();
  }
}
