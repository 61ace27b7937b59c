#pragma once
// A pseudo-terminal standing in for the board's USB serial port: the test
// holds the master side, the program under test opens the slave path.
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

class Pty {
 public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) std::abort();
    slave_ = ptsname(master_);
  }
  ~Pty() { hang_up(); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  const std::string& slave() const { return slave_; }

  // What the board prints.
  void send(const std::string& text) const {
    if (::write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      std::abort();
  }

  // The board resets or is unplugged: the slave side sees a hangup and its node goes away.
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  std::string slave_;
};
