#include "line_stamp.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

namespace {

TEST(LineStamper, StampsEachLineOnceWhereverChunksSplitIt) {
  struct Case {
    std::vector<std::string> chunks;
    std::string expected;
  };
  const Case cases[] = {
      {{"boot\r\n", "ready\r\n"}, "[T] boot\r\n[T] ready\r\n"},
      {{"hel", "lo\nwor", "ld\n"}, "[T] hello\n[T] world\n"},
      {{"a\n\n", "b"}, "[T] a\n[T] \n[T] b"},
      {{"", "x"}, "[T] x"},
  };
  for (const Case& c : cases) {
    monitor::LineStamper stamper([] { return std::string("[T] "); });
    std::string out;
    for (const auto& chunk : c.chunks) out += stamper.feed(chunk);
    EXPECT_EQ(out, c.expected) << testing::PrintToString(c.chunks);
  }
}

TEST(ClockStamp, ShowsLocalTimeToTheMillisecond) {
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  // 1970-01-02 01:02:03.045 UTC
  const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(
      ((24 + 1) * 3600 + 2 * 60 + 3) * 1000LL + 45));
  EXPECT_EQ(monitor::clock_stamp(when), "[01:02:03.045] ");
  if (old) {
    setenv("TZ", saved.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

}  // namespace
