// The Arduino API, mapped onto the core's capabilities.
#include "Arduino.h"

#include "chip/clocks.h"
#include "drivers/gpio.h"
#include "arduino/map_range.h"
#include "drivers/timebase.h"

static_assert(F_CPU == chip::kRunClkSysHz, "F_CPU is the clk_sys the core runs at");

void pinMode(pin_size_t pin, int mode) {
  switch (mode) {
    case OUTPUT: core::gpio_make_output(pin); break;
    case INPUT: core::gpio_make_input(pin, core::Pull::kNone); break;
    case INPUT_PULLUP: core::gpio_make_input(pin, core::Pull::kUp); break;
    case INPUT_PULLDOWN: core::gpio_make_input(pin, core::Pull::kDown); break;
    default: break;
  }
}

void digitalWrite(pin_size_t pin, int value) { core::gpio_write(pin, value != LOW); }
PinStatus digitalRead(pin_size_t pin) { return core::gpio_read(pin) ? HIGH : LOW; }

unsigned long millis() { return core::time_ms(); }
unsigned long micros() { return core::time_us(); }

long map(long x, long in_min, long in_max, long out_min, long out_max) {
  return core::map_range(x, in_min, in_max, out_min, out_max);
}

void delay(unsigned long ms) {
  // Deadlines are compared as signed 32-bit microseconds, so sleep in chunks of 1000 s.
  constexpr unsigned long kChunkMs = 1000000;
  while (ms > kChunkMs) {
    core::sleep_until_us(core::time_us() + kChunkMs * 1000);
    ms -= kChunkMs;
  }
  if (ms) core::sleep_until_us(core::time_us() + ms * 1000);
}

void delayMicroseconds(unsigned int us) {
  constexpr unsigned int kChunkUs = 1u << 30;
  while (us > kChunkUs) {
    core::sleep_until_us(core::time_us() + kChunkUs);
    us -= kChunkUs;
  }
  // One more: the counter may be about to tick, and the wait must last `us` whole microseconds.
  if (us) core::sleep_until_us(core::time_us() + us + 1);
}

// Arduino's own does nothing either; a sketch (or a library) may define one.
__attribute__((weak)) void yield() {}
