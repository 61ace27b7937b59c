#include "touch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "pseudo_terminal.h"

namespace {

// The master side sees the settings made on the slave, and a hangup once the tool lets go.
TEST(SerialToucher, SetsTwelveHundredBaudAndLetsGoOfThePort) {
  Pty pty;
  ASSERT_EQ(flash::SerialToucher().touch(pty.slave()), "");

  termios tio{};
  ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), B1200);
  EXPECT_EQ(cfgetispeed(&tio), B1200);

  // With no slave descriptor left open, the master reads a hangup.
  pollfd p{pty.master(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 0), 1);
  EXPECT_TRUE(p.revents & POLLHUP) << "the port was left open";
}

TEST(SerialToucher, ReportsAPortThatCannotBeOpened) {
  const std::string error = flash::SerialToucher().touch("/dev/no-such-port");
  EXPECT_NE(error.find("cannot open /dev/no-such-port"), std::string::npos) << error;
}

}  // namespace
