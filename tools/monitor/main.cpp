// xiao-monitor: shows what a Seeed XIAO RP2040 prints on its USB serial port.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <iostream>
#include <string>
#include <unistd.h>

#include "line_stamp.h"
#include "monitor.h"
#include "port_find.h"
#include "serial_port.h"

namespace {

const char* const kUsage =
    "usage: xiao-monitor [--port DEV] [--timestamps] [--baud N]\n"
    "Prints what a Seeed XIAO RP2040 sends on its USB serial port, and keeps\n"
    "going when the board resets or is unplugged. Ctrl-C quits.\n"
    "  --port DEV     the serial port (default: find the board)\n"
    "  --timestamps   start each line with [HH:MM:SS.mmm]\n"
    "  --baud N       line rate (default 115200; USB serial ignores it)\n";

std::atomic<bool> g_stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void on_signal(int) { g_stop = true; }

bool parse_args(int argc, char** argv, monitor::Options& options, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      options.help = true;
    } else if (arg == "--timestamps") {
      options.timestamps = true;
    } else if (arg == "--port" && has_value) {
      options.port = argv[++i];
    } else if (arg == "--baud" && has_value) {
      const std::string text = argv[++i];
      char* end = nullptr;
      const long rate = std::strtol(text.c_str(), &end, 10);
      options.speed = (!text.empty() && *end == '\0') ? monitor::baud_constant(rate) : B0;
      if (options.speed == B0) error = "unsupported --baud " + text;
    } else if (arg == "--port" || arg == "--baud") {
      error = arg + " needs a value";
    } else {
      error = "unknown argument " + arg;
    }
    if (!error.empty()) return false;
  }
  return true;
}

void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

int main(int argc, char** argv) {
  monitor::Options options;
  std::string error;
  if (!parse_args(argc, argv, options, error)) {
    std::cerr << "xiao-monitor: " << error << "\n" << kUsage;
    return monitor::kBadInput;
  }
  if (options.help) {
    std::cout << kUsage;
    return monitor::kOk;
  }

  // No SA_RESTART: a signal must cut the current poll short.
  struct sigaction action {};
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaction(sig, &action, nullptr);

  const std::string sysfs = hostio::sysfs_root_from_env();
  monitor::Io io;
  io.data = [](std::string_view bytes) { write_all(STDOUT_FILENO, bytes); };
  io.note = [](const std::string& line) { write_all(STDERR_FILENO, line + "\n"); };
  io.find_ports = [sysfs] { return hostio::find_board_ports(sysfs); };
  io.stamp = [] { return monitor::clock_stamp(std::chrono::system_clock::now()); };
  return monitor::run_monitor(options, io, g_stop);
}
