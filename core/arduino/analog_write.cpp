// Arduino's analogWrite, on the core's PWM slices.
#include "Arduino.h"

#include "chip/clocks.h"
#include "drivers/pwm.h"

namespace {
constexpr unsigned long kMaxRange = 0xffff;  // the most a 16-bit counter's level resolves
unsigned long g_range = 255;                 // 8 bits, as the reference has it
unsigned long g_freq_hz = 1000;
}  // namespace

void analogWrite(pin_size_t pin, int value) {
  uint32_t range = g_range;
  uint32_t v = value > 0 ? static_cast<uint32_t>(value) : 0;
  // A resolution past 16 bits keeps its top 16.
  while (range > kMaxRange) {
    range >>= 1;
    v >>= 1;
  }
  core::PwmTiming timing = core::pwm_timing(chip::clk_sys_hz(), g_freq_hz);
  // On a slice whose period the chip API sets, a duty of that period.
  core::pwm_output(pin, timing, core::pwm_level(v, range, core::pwm_top_for(pin, timing)));
}

void analogWriteResolution(int bits) {
  if (bits >= 1 && bits <= 32) g_range = bits == 32 ? 0xffffffffUL : (1UL << bits) - 1;
}

void analogWriteRange(unsigned long range) {
  if (range >= 1 && range <= kMaxRange) g_range = range;
}

void analogWriteFreq(unsigned long hz) { g_freq_hz = hz; }
