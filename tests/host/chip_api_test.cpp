// The chip API's hardware-free rules: the repeating timers' sign rule, the PWM divider's 8.4
// split, and which slice and channel a pin is on.
#include <gtest/gtest.h>

#include "hardware/pwm.h"
#include "pico/repeating_timer_rule.h"

namespace {

TEST(RepeatingTimerRule, NegativeCountsFromTheStartPositiveFromTheEnd) {
  struct Case {
    uint64_t previous_target;
    int64_t delay_us;
    uint64_t callback_end;
    uint64_t next;
  };
  const Case cases[] = {
      {10000, -1000, 10300, 11000},  // fixed rate: the callback's 300 us are inside the period
      {10000, 1000, 10300, 11300},   // fixed gap: after the callback's end
      {10000, -1000, 11500, 11000},  // a callback longer than the period: the next is due at once
      {0xfffffff0ull, -0x20, 0xfffffff8ull, 0x100000010ull},  // past 32 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(repeating_timer_next_target(c.previous_target, c.delay_us, c.callback_end), c.next)
        << "delay " << c.delay_us;
  }
}

TEST(PwmDivider, IntegerInBits11To4SixteenthsIn3To0) {
  EXPECT_EQ(pwm_div_value(1, 0), 0x010u);
  EXPECT_EQ(pwm_div_value(2, 8), 0x028u);
  EXPECT_EQ(pwm_div_value(255, 15), 0xfffu);
  EXPECT_EQ(pwm_div_value(3, 17), 0x031u) << "FRAC has four bits";
  struct Case {
    float div;
    uint32_t value;
  };
  const Case cases[] = {
      {1.0f, 0x010}, {2.5f, 0x028}, {1.0625f, 0x011}, {1.09f, 0x011},  // sixteenths rounded down
      {255.9375f, 0xfff}, {256.0f, 0x000},  // INT 0 counts as 256
  };
  for (const Case& c : cases) EXPECT_EQ(pwm_div_from_float(c.div), c.value) << c.div;
  pwm_config config = pwm_get_default_config();
  EXPECT_EQ(config.div, 0x010u);
  EXPECT_EQ(config.top, 0xffffu);
  EXPECT_EQ(config.csr, 0u) << "free running, trailing edge, not inverted, not enabled";
}

TEST(PwmPins, SliceIsHalfThePinModEightChannelIsTheLowBit) {
  struct Case {
    uint gpio, slice, channel;
  };
  const Case cases[] = {{0, 0, PWM_CHAN_A}, {1, 0, PWM_CHAN_B}, {10, 5, PWM_CHAN_A}, {15, 7, PWM_CHAN_B},
                        {16, 0, PWM_CHAN_A}, {25, 4, PWM_CHAN_B}, {29, 6, PWM_CHAN_B}};
  for (const Case& c : cases) {
    EXPECT_EQ(pwm_gpio_to_slice_num(c.gpio), c.slice) << c.gpio;
    EXPECT_EQ(pwm_gpio_to_channel(c.gpio), c.channel) << c.gpio;
  }
}

}  // namespace
