#include "serial_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "modem_lines.h"

namespace monitor {

speed_t baud_constant(long baud) {
  static const struct {
    long rate;
    speed_t speed;
  } kRates[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},     {9600, B9600},
                {19200, B19200},   {38400, B38400},   {57600, B57600},   {115200, B115200},
                {230400, B230400},
#ifdef B460800
                {460800, B460800},
#endif
#ifdef B921600
                {921600, B921600},
#endif
  };
  for (const auto& r : kRates)
    if (r.rate == baud) return r.speed;
  return B0;
}

std::string SerialPort::open(const std::string& path, speed_t speed) {
  close();
  // O_NONBLOCK: the read loop polls, and open must not wait for carrier.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "cannot open " + path + ": " + std::strerror(errno);
  termios tio{};
  if (tcgetattr(fd, &saved_) != 0) {
    std::string error = "cannot read the settings of " + path + ": " + std::strerror(errno);
    ::close(fd);
    return error;
  }
  tio = saved_;
  cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  // USB serial ignores the rate, but a real UART behind an adapter does not.
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  if (tcsetattr(fd, TCSANOW, &tio) != 0) {
    std::string error = "cannot set up " + path + ": " + std::strerror(errno);
    ::close(fd);
    return error;
  }
  // The board's serial only starts sending once it sees a terminal: DTR up.
  if (int err = hostio::set_dtr(fd, true)) {
    tcsetattr(fd, TCSANOW, &saved_);
    ::close(fd);
    return "cannot raise DTR on " + path + ": " + std::strerror(err);
  }
  fd_ = fd;
  return {};
}

void SerialPort::close() {
  if (fd_ < 0) return;
  tcsetattr(fd_, TCSANOW, &saved_);  // fails harmlessly when the device is already gone
  ::close(fd_);
  fd_ = -1;
}

}  // namespace monitor
