#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "copy.h"
#include "touch.h"

namespace flash {

enum ExitCode { kOk = 0, kBadInput = 1, kNoBoard = 2, kWriteFailed = 3 };

struct Options {
  std::string file;
  std::string drive;  // empty: search
  std::string port;   // empty: search, and only when no drive is mounted
  double timeout_s = 10;
  bool help = false;
};

// Parses argv; on failure returns nullopt and puts the reason in ERROR.
std::optional<Options> parse_args(const std::vector<std::string>& args, std::string& error);

extern const char* const kUsage;

// Everything run_flash needs from outside, so tests can stand in fakes.
struct Board {
  std::function<std::vector<std::string>()> find_drives;  // mounted boot drives
  std::function<std::vector<std::string>()> find_ports;   // serial ports of boards
  PortToucher& toucher;
  FileWriter& writer;
  std::chrono::milliseconds poll_interval{200};
};

// Checks the image, finds (or wakes) the boot drive and copies the image to it.
int run_flash(const Options& options, Board& board, std::ostream& out, std::ostream& err);

}  // namespace flash
