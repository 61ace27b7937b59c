#include "Servo.h"

#include "chip/clocks.h"
#include "drivers/gpio.h"
#include "drivers/pwm.h"

namespace {

// The channels holding a servo, bit c for channel c (slice x 2 + B).
uint16_t g_servo_channels;

uint32_t channel_of(uint32_t pin) { return ((pin >> 1) & 7) * 2 + (pin & 1); }

void drive(uint32_t pin, uint32_t us) {
  uint32_t clk = chip::clk_sys_hz();
  core::PwmTiming t = core::servo::timing(clk);
  core::pwm_output(pin, t, core::servo::pulse_counts(us, clk, t));
}

}  // namespace

Servo::Servo() : pin_(-1), min_us_(MIN_PULSE_WIDTH), max_us_(MAX_PULSE_WIDTH), pulse_us_(DEFAULT_PULSE_WIDTH) {}

uint8_t Servo::attach(int pin) { return attach(pin, MIN_PULSE_WIDTH, MAX_PULSE_WIDTH); }

uint8_t Servo::attach(int pin, int min, int max) {
  if (attached()) {
    if (pin == pin_) return static_cast<uint8_t>(channel_of(pin) + 1);
    detach();
  }
  if (pin < 0 || !core::gpio_valid(static_cast<uint32_t>(pin))) return 0;
  uint32_t p = static_cast<uint32_t>(pin);
  uint32_t channel = channel_of(p);
  if ((g_servo_channels >> channel & 1) || !core::pwm_fits(p, core::servo::timing(chip::clk_sys_hz()))) return 0;
  g_servo_channels |= 1u << channel;
  pin_ = static_cast<int8_t>(pin);
  min_us_ = static_cast<uint16_t>(min);
  max_us_ = static_cast<uint16_t>(max);
  pulse_us_ = static_cast<uint16_t>(core::servo::clamp_pulse(pulse_us_, min_us_, max_us_));
  drive(p, pulse_us_);
  return static_cast<uint8_t>(channel + 1);
}

void Servo::detach() {
  if (!attached()) return;
  uint32_t p = static_cast<uint32_t>(pin_);
  drive(p, 0);  // from the next period on, no pulse
  // The pulse under way (at most max_us_) ends by itself; after it the pin is low till the wrap
  // and from then on, so it comes back to SIO low without a cut pulse or a glitch.
  while (core::gpio_function_output(p)) {
  }
  core::gpio_write(p, false);
  g_servo_channels &= ~(1u << channel_of(p));
  pin_ = -1;
}

void Servo::write(int value) { writeMicroseconds(core::servo::pulse_for_write(value, min_us_, max_us_)); }

void Servo::writeMicroseconds(int value) {
  pulse_us_ = static_cast<uint16_t>(core::servo::clamp_pulse(value, min_us_, max_us_));
  if (attached()) drive(static_cast<uint32_t>(pin_), pulse_us_);
}

int Servo::read() { return core::servo::angle_for_pulse(pulse_us_, min_us_, max_us_); }

int Servo::readMicroseconds() { return pulse_us_; }

bool Servo::attached() { return pin_ >= 0; }
