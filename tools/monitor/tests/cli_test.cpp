// The program itself: argument errors, and a clean exit on Ctrl-C or SIGTERM
// that leaves the port's settings as it found them.
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <regex>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "pseudo_terminal.h"
#include "temp_dir.h"

namespace {

class Child {
 public:
  explicit Child(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      dup2(err[1], 2);
      for (int fd : {out[0], out[1], err[0], err[1]}) close(fd);
      // Never let a real board on this machine be found.
      setenv("XIAO_FLASH_SYSFS_ROOT", "/nonexistent", 1);
      std::vector<char*> argv{const_cast<char*>(XIAO_MONITOR_EXE)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  ~Child() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      wait();
    }
    close(out_);
    close(err_);
  }

  // Reads FD until TEXT shows up (true) or it closes or 5 s pass (false).
  bool read_until(bool from_stdout, const std::string& text, std::string& got) {
    const int fd = from_stdout ? out_ : err_;
    for (int tries = 0; got.find(text) == std::string::npos; ++tries) {
      pollfd p{fd, POLLIN, 0};
      if (tries > 500 || poll(&p, 1, 10) < 0) return false;
      if (!p.revents) continue;
      char buf[256];
      const ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) return false;
      got.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }

  int signal_and_wait(int sig) {
    kill(pid_, sig);
    return wait();
  }
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
};

class MonitorExit : public testing::TestWithParam<int> {};

TEST_P(MonitorExit, QuitsCleanlyAndRestoresThePort) {
  Pty board;
  termios before{};
  ASSERT_EQ(tcgetattr(board.master(), &before), 0);

  Child monitor({"--port", board.slave(), "--timestamps"});
  std::string err, out;
  ASSERT_TRUE(monitor.read_until(false, "listening on " + board.slave(), err)) << err;

  termios raw{};
  ASSERT_EQ(tcgetattr(board.master(), &raw), 0);
  EXPECT_FALSE(raw.c_lflag & (ICANON | ECHO)) << "the port should be raw while monitored";

  board.send("tick 1\r\n");
  ASSERT_TRUE(monitor.read_until(true, "tick 1\r\n", out)) << out;
  EXPECT_TRUE(std::regex_match(out, std::regex(R"(\[\d\d:\d\d:\d\d\.\d{3}\] tick 1\r\n)"))) << out;

  EXPECT_EQ(monitor.signal_and_wait(GetParam()), 0);
  termios after{};
  ASSERT_EQ(tcgetattr(board.master(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
}

INSTANTIATE_TEST_SUITE_P(Signals, MonitorExit, testing::Values(SIGINT, SIGTERM),
                         [](const testing::TestParamInfo<int>& info) {
                           return info.param == SIGINT ? "Interrupt" : "Terminate";
                         });

TEST(MonitorArgs, RejectsWhatItCannotDo) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* err_has;
  };
  const Case cases[] = {
      {{"--baud", "12345"}, 1, "unsupported --baud 12345"},
      {{"--baud"}, 1, "--baud needs a value"},
      {{"--colour"}, 1, "unknown argument --colour"},
  };
  for (const Case& c : cases) {
    Child monitor(c.args);
    std::string err;
    monitor.read_until(false, "\n", err);
    EXPECT_EQ(monitor.wait(), c.status) << testing::PrintToString(c.args);
    EXPECT_NE(err.find(c.err_has), std::string::npos) << err;
  }
}

}  // namespace
