// Sleeps over the core's timebase, and the repeating timers: a list in firing order, run from
// timer alarm 2's interrupt (alarms 0 and 1 are the core's tick and wake-up, 3 the USB
// controller's). The handler enters the vector table with the first timer, so an image without
// one carries none of this.
#include "pico/time.h"

#include "drivers/timebase.h"
#include "hardware/irq.h"
#include "hardware/sync.h"
#include "pico/repeating_timer_rule.h"

namespace {

constexpr uint kAlarm = 2;
constexpr uint kAlarmIrq = TIMER_IRQ_2;
// ALARMn compares the low 32 bits only: a target further off is reached in steps.
constexpr uint64_t kLongestArm = 1ull << 31;

repeating_timer_t* g_first;

void insert(repeating_timer_t* t) {
  repeating_timer_t** at = &g_first;
  while (*at && (*at)->target_us <= t->target_us) at = &(*at)->next;
  t->next = *at;
  *at = t;
}

bool unlink(repeating_timer_t* t) {
  for (repeating_timer_t** at = &g_first; *at; at = &(*at)->next) {
    if (*at == t) {
      *at = t->next;
      t->next = nullptr;
      return true;
    }
  }
  return false;
}

// Arms the alarm for the first timer; false if that one is due already (an alarm set in the
// past would wait for the counter to come round).
bool arm() {
  if (!g_first) {
    timer_hw->armed = 1u << kAlarm;  // write 1 to disarm
    return true;
  }
  uint64_t now = time_us_64();
  if (g_first->target_us <= now) return false;
  uint64_t target = g_first->target_us - now > kLongestArm ? now + kLongestArm : g_first->target_us;
  timer_hw->alarm[kAlarm] = static_cast<uint32_t>(target);
  return time_us_64() < target;
}

// Runs every timer that is due, each rescheduled by the delay's sign rule, until the first one
// left is in the future with the alarm armed for it.
void isr_alarm() {
  timer_hw->intr = 1u << kAlarm;
  while (!arm()) {
    repeating_timer_t* t = g_first;
    g_first = t->next;
    t->next = nullptr;
    // A callback that cancels its own timer (alarm_id 0) or returns false ends it.
    if (!t->callback(t) || !t->alarm_id) {
      t->alarm_id = 0;
      continue;
    }
    t->target_us = repeating_timer_next_target(t->target_us, t->delay_us, time_us_64());
    insert(t);
  }
}

}  // namespace

extern "C" {

void sleep_until(absolute_time_t target) {
  for (;;) {
    uint64_t now = time_us_64();
    if (now >= target) return;
    uint64_t step = target - now > kLongestArm / 2 ? now + kLongestArm / 2 : target;
    core::sleep_until_us(static_cast<uint32_t>(step));
  }
}

void sleep_us(uint64_t us) { sleep_until(time_us_64() + us); }

void sleep_ms(uint32_t ms) { sleep_us(static_cast<uint64_t>(ms) * 1000u); }

bool add_repeating_timer_us(int64_t delay_us, repeating_timer_callback_t callback, void* user_data,
                            repeating_timer_t* out) {
  if (delay_us == 0 || !callback) return false;
  out->delay_us = delay_us;
  out->pool = nullptr;
  out->callback = callback;
  out->user_data = user_data;
  out->alarm_id = 1;
  out->next = nullptr;
  uint32_t save = save_and_disable_interrupts();
  out->target_us = time_us_64() + static_cast<uint64_t>(delay_us < 0 ? -delay_us : delay_us);
  unlink(out);
  insert(out);
  irq_set_exclusive_handler(kAlarmIrq, isr_alarm);
  hw_set_bits(&timer_hw->inte, 1u << kAlarm);
  if (!irq_is_enabled(kAlarmIrq)) irq_set_enabled(kAlarmIrq, true);
  if (!arm()) irq_set_pending(kAlarmIrq);
  restore_interrupts(save);
  return true;
}

bool cancel_repeating_timer(repeating_timer_t* timer) {
  uint32_t save = save_and_disable_interrupts();
  bool was = unlink(timer) || timer->alarm_id != 0;
  timer->alarm_id = 0;
  if (was && !arm()) irq_set_pending(kAlarmIrq);
  restore_interrupts(save);
  return was;
}

}  // extern "C"
