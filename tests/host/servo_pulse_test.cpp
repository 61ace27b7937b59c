// The Servo library's arithmetic: write()'s angle or microseconds to a pulse, read()'s angle
// back, and the pulse in counts of the 50 Hz slice.
#include "servo_pulse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t kClk = 200000000;

TEST(ServoPulse, WriteTakesAnAngleBelowMinPulseWidthAndMicrosecondsFromIt) {
  struct Case {
    int32_t value, min_us, max_us, us;
  };
  const Case cases[] = {
      {0, 544, 2400, 544},       {180, 544, 2400, 2400},   {90, 544, 2400, 1472},  // map(90, 0, 180, 544, 2400)
      {1, 544, 2400, 554},       {-20, 544, 2400, 544},    {200, 544, 2400, 2400},  // angles held to 0..180
      {543, 544, 2400, 2400},                                                       // still an angle
      {544, 544, 2400, 544},     {1500, 544, 2400, 1500},  {3000, 544, 2400, 2400},  // microseconds, held
      {90, 1000, 2000, 1500},    {600, 1000, 2000, 1000},                             // attach(pin, 1000, 2000)
  };
  for (const Case& c : cases) EXPECT_EQ(core::servo::pulse_for_write(c.value, c.min_us, c.max_us), c.us) << c.value;
}

TEST(ServoPulse, ReadGivesBackEveryAngleWritten) {
  for (int32_t angle = 0; angle <= 180; angle++) {
    for (auto [min_us, max_us] : {std::pair{544, 2400}, std::pair{1000, 2000}, std::pair{500, 2500}}) {
      int32_t us = core::servo::pulse_for_write(angle, min_us, max_us);
      EXPECT_EQ(core::servo::angle_for_pulse(us, min_us, max_us), angle) << min_us << ".." << max_us;
    }
  }
}

TEST(ServoPulse, TheSliceRunsAt50HzInCountsOfAMicrosecondOrLess) {
  for (uint32_t clk : {kClk, 125000000u}) {
    core::PwmTiming t = core::servo::timing(clk);
    // One count: div_int cycles, at most 1 us; the period 20 ms within one count.
    EXPECT_LE(uint64_t{t.div_int} * 1000000, clk) << clk;
    double count_us = t.div_int * 1e6 / clk;
    EXPECT_NEAR((t.top + 1) * count_us, REFRESH_INTERVAL, count_us) << clk;
    // The same timing as analogWriteFreq(50), so the two share a slice.
    core::PwmTiming a = core::pwm_timing(clk, 50);
    EXPECT_EQ(t.div_int, a.div_int);
    EXPECT_EQ(t.top, a.top);
    for (uint32_t us : {544u, 1000u, 1472u, 1500u, 2400u, 20000u, 65535u}) {
      uint32_t counts = core::servo::pulse_counts(us, clk, t);
      EXPECT_LE(std::abs(counts * count_us - us), count_us / 2) << us << " us at " << clk << " Hz";
    }
  }
  EXPECT_EQ(core::servo::pulse_counts(0, kClk, core::servo::timing(kClk)), 0u);
}

}  // namespace
