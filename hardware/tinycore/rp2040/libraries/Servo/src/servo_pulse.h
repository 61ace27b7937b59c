// A servo's pulse from the angle or the microseconds a sketch writes, and back, and its length in
// PWM counts: hardware-free, so the host tests reach it.
#pragma once
#include <stdint.h>

#include "arduino/map_range.h"
#include "drivers/pwm_timing.h"

// The names and values sketches know: the pulse at 0 and 180 degrees, the one a servo starts
// with, and the time from one pulse to the next.
#define MIN_PULSE_WIDTH 544
#define MAX_PULSE_WIDTH 2400
#define DEFAULT_PULSE_WIDTH 1500
#define REFRESH_INTERVAL 20000

// In the core's namespace: `servo` is what sketches name their Servo.
namespace core {
namespace servo {

constexpr int32_t kMaxAngle = 180;

// A pulse held to the servo's range.
constexpr int32_t clamp_pulse(int32_t us, int32_t min_us, int32_t max_us) {
  return us < min_us ? min_us : us > max_us ? max_us : us;
}

// write(value): below MIN_PULSE_WIDTH an angle, held to 0..180 and mapped onto min..max as map()
// does (truncated); from it on, microseconds. Either way held to min..max.
constexpr int32_t pulse_for_write(int32_t value, int32_t min_us, int32_t max_us) {
  if (value < MIN_PULSE_WIDTH) {
    int32_t angle = value < 0 ? 0 : value > kMaxAngle ? kMaxAngle : value;
    value = map_range(angle, 0, kMaxAngle, min_us, max_us);
  }
  return clamp_pulse(value, min_us, max_us);
}

// read(): the angle of a pulse, mapped back from one microsecond more, so that an angle written
// comes back as itself despite map()'s truncation both ways.
constexpr int32_t angle_for_pulse(int32_t us, int32_t min_us, int32_t max_us) {
  return map_range(us + 1, min_us, max_us, 0, kMaxAngle);
}

// The slice's timing: a period of REFRESH_INTERVAL, the same analogWriteFreq(50) gives, so that a
// servo and a 50 Hz analogWrite can share a slice.
constexpr PwmTiming timing(uint32_t clk_hz) { return pwm_timing(clk_hz, 1000000 / REFRESH_INTERVAL); }

// The pulse in counts of the slice's divided clock, rounded. In 32 bits (no 64-bit division in
// the image): us up to 65535 and clk_hz in 10 kHz steps up to 655 MHz.
constexpr uint32_t pulse_counts(uint32_t us, uint32_t clk_hz, const PwmTiming& t) {
  uint32_t count = t.div_int * 100;  // in hundredths of a cycle, as us x clk_hz / 10^4 is
  return (us * (clk_hz / 10000) + count / 2) / count;
}

}  // namespace servo
}  // namespace core
