// One-shot alarms: a few repeating timers of their own, whose callback turns the alarm
// callback's return into the timer's next delay (the same sign rule).
#include "hardware/sync.h"
#include "pico/time.h"

namespace {

struct Alarm {
  repeating_timer_t timer;
  alarm_callback_t callback;
  void* user_data;
  bool set;
};

Alarm g_alarms[PICO_TIME_ALARMS];

bool fire(repeating_timer_t* rt) {
  Alarm* a = static_cast<Alarm*>(rt->user_data);
  int64_t again = a->callback(static_cast<alarm_id_t>(a - g_alarms) + 1, a->user_data);
  if (!again || !a->set) {
    a->set = false;
    return false;
  }
  rt->delay_us = again;
  return true;
}

}  // namespace

extern "C" {

alarm_id_t add_alarm_in_us(uint64_t us, alarm_callback_t callback, void* user_data, bool fire_if_past) {
  int64_t delay = static_cast<int64_t>(us);
  if (!us) {
    if (!fire_if_past) return 0;
    delay = callback(0, user_data);
    if (!delay) return 0;
  }
  uint32_t save = save_and_disable_interrupts();
  Alarm* a = nullptr;
  for (Alarm& slot : g_alarms) {
    if (!slot.set) {
      a = &slot;
      break;
    }
  }
  if (a) {
    a->set = true;
    a->callback = callback;
    a->user_data = user_data;
  }
  restore_interrupts(save);
  if (!a) return -1;
  add_repeating_timer_us(delay, fire, a, &a->timer);
  return static_cast<alarm_id_t>(a - g_alarms) + 1;
}

bool cancel_alarm(alarm_id_t alarm_id) {
  if (alarm_id < 1 || alarm_id > PICO_TIME_ALARMS) return false;
  Alarm& a = g_alarms[alarm_id - 1];
  uint32_t save = save_and_disable_interrupts();
  bool was = a.set && cancel_repeating_timer(&a.timer);
  a.set = false;
  restore_interrupts(save);
  return was;
}

}  // extern "C"
