#include "line_stamp.h"

#include <cstdio>
#include <ctime>

namespace monitor {

std::string clock_stamp(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  const std::time_t secs = system_clock::to_time_t(when);
  const long ms = static_cast<long>(
      duration_cast<milliseconds>(when.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  char buf[32];
  std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d.%03ld] ", local.tm_hour, local.tm_min,
                local.tm_sec, ms);
  return buf;
}

std::string LineStamper::feed(std::string_view chunk) {
  std::string out;
  out.reserve(chunk.size() + 16);
  for (char c : chunk) {
    if (at_line_start_) out += stamp_();
    at_line_start_ = (c == '\n');
    out += c;
  }
  return out;
}

}  // namespace monitor
