#pragma once
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace monitor {

// "[HH:MM:SS.mmm] " in local time.
std::string clock_stamp(std::chrono::system_clock::time_point when);

// Puts a stamp before each line as its first byte arrives; lines may span chunks.
class LineStamper {
 public:
  explicit LineStamper(std::function<std::string()> stamp) : stamp_(std::move(stamp)) {}
  std::string feed(std::string_view chunk);

 private:
  std::function<std::string()> stamp_;
  bool at_line_start_ = true;
};

}  // namespace monitor
