#pragma once

namespace hostio {

// Raises or drops DTR on an open serial port. Returns 0 or an errno.
// Ports without modem lines (pseudo-terminals) report success: there is
// nothing to drive, and the speed change alone carries the request.
int set_dtr(int fd, bool on);

}  // namespace hostio
