#pragma once
#include <string>
#include <termios.h>

namespace monitor {

// termios speed constant for BAUD, or B0 when the rate is not one we offer.
speed_t baud_constant(long baud);

// An open serial port in raw mode with DTR raised; closing puts back the
// settings it found, so the port behaves as before for the next program.
class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort() { close(); }
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Returns an error text, empty on success.
  std::string open(const std::string& path, speed_t speed);
  void close();
  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
  termios saved_{};
};

}  // namespace monitor
