#include "modem_lines.h"

#include <cerrno>
#include <sys/ioctl.h>

namespace hostio {

int set_dtr(int fd, bool on) {
#if defined(TIOCMBIS) && defined(TIOCMBIC) && defined(TIOCM_DTR)
  int bits = TIOCM_DTR;
  if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0) return 0;
  return (errno == ENOTTY || errno == EINVAL) ? 0 : errno;
#else
  (void)fd;
  (void)on;
  return 0;
#endif
}

}  // namespace hostio
