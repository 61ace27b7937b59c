#include "touch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "modem_lines.h"

namespace flash {

std::string SerialToucher::touch(const std::string& port) {
  // O_NONBLOCK: opening must not wait for carrier on ports without CLOCAL.
  int fd = ::open(port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "cannot open " + port + ": " + std::strerror(errno);
  std::string error;
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) {
    error = "cannot read the settings of " + port + ": " + std::strerror(errno);
  } else {
    cfsetispeed(&tio, B1200);
    cfsetospeed(&tio, B1200);
    tio.c_cflag |= HUPCL;  // closing drops DTR too, where the driver honours it
    if (tcsetattr(fd, TCSANOW, &tio) != 0) {
      error = "cannot set 1200 baud on " + port + ": " + std::strerror(errno);
    } else if (int err = hostio::set_dtr(fd, false)) {
      error = "cannot drop DTR on " + port + ": " + std::strerror(err);
    }
  }
  ::close(fd);
  return error;
}

}  // namespace flash
