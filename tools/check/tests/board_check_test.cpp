// The program end to end against a fake board: each image flashed through the touch and the
// boot drive, what the board shows under each, the questions, the report and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>

#include "fake_board.h"
#include "temp_dir.h"
#include "uf2_image.h"

namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kOrder = {"knob_monitor",  "knob_tone", "rgb_cycle",
                                         "rgb_cycle_alt", "pin_sweep", "lamp_blink"};

struct Result {
  int status = -1;
  std::string out, err, report;
};

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Runs the program with ARGS and ENV, ANSWERS on its input; everything is made ready before the
// fork, since the fake board's thread runs on in this process.
Result run_check(const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const std::string& answers,
                 const TempDir& scratch) {
  const fs::path in = scratch.write("answers", answers), out = scratch / "stdout",
                 err = scratch / "stderr", report = scratch / "report.txt";
  std::vector<std::string> argv_text{XIAO_BOARD_CHECK_EXE, "--report", report.string()};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<std::string> env_text;
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  for (auto& a : argv_text) argv.push_back(a.data());
  for (auto& e : env_text) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const int in_fd = open(in.c_str(), O_RDONLY);
  const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const pid_t child = fork();
  if (child == 0) {
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  for (int fd : {in_fd, out_fd, err_fd}) close(fd);
  int status = 0;
  waitpid(child, &status, 0);
  Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  r.report = slurp(report);
  return r;
}

// The six images, each of its own size so a mix-up shows.
void write_images(const TempDir& dir) {
  for (std::size_t i = 0; i < kOrder.size(); ++i) {
    const auto image = make_uf2(4 + i);
    dir.write(kOrder[i] + ".uf2", std::string(image.begin(), image.end()));
  }
}

Result check_board(FakeBoard& board, const std::vector<std::string>& extra,
                   const std::string& answers, const TempDir& scratch) {
  TempDir images;
  write_images(images);
  std::vector<std::string> args{
      "--images", images.path().string(), "--port", board.port(), "--listen", "1.2"};
  args.insert(args.end(), extra.begin(), extra.end());
  return run_check(
      args, {{"XIAO_FLASH_SYSFS_ROOT", board.sysfs()}, {"XIAO_FLASH_MOUNT_ROOTS", board.media()}},
      answers, scratch);
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(BoardCheck, AGoodBoardPassesEveryImageInTurnAndKeepsLampBlink) {
  FakeBoard board({});
  TempDir scratch;
  const Result r = check_board(board, {}, "y\nyes\ns\ny\nY\n", scratch);

  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(board.flashed(), kOrder);
  EXPECT_EQ(board.running(), "lamp_blink");
  for (std::size_t i = 0; i < kOrder.size(); ++i)
    EXPECT_TRUE(has(r.report, kOrder[i] + " (" + std::to_string(i + 1) +
                                  " of 6)\n  flash: ok, wrote " + kOrder[i] + ".uf2 (" +
                                  std::to_string(4 + i) + " blocks, " +
                                  std::to_string(512 * (4 + i)) + " bytes) to " + board.media() +
                                  "/RPI-RP2\n"
                                  "  USB identity: ok, serial E6605838832B1C2F on " +
                                  board.port() + "\n"))
        << r.report;
  EXPECT_TRUE(has(r.report, "  start line: seen")) << r.report;
  EXPECT_TRUE(has(r.report, "  values: ok, ")) << r.report;
  // The fake board paces its lines on the wall clock: on a loaded machine the mean moves a little.
  const std::size_t every = r.report.find("512..515, one every ");
  ASSERT_NE(every, std::string::npos) << r.report;
  EXPECT_NEAR(std::stod(r.report.substr(every + 20)), 150.0, 3.0) << r.report;
  EXPECT_TRUE(has(r.report, "red, green and blue, a second each? skipped\n")) << r.report;
  EXPECT_TRUE(has(r.report,
                  "\nleft on the board: lamp_blink\nresult: passed; questions: 1 skipped, 4 yes\n"))
      << r.report;
  EXPECT_TRUE(has(r.out, "Is the board's red LED blinking once a second")) << r.out;
}

TEST(BoardCheck, WhatIsWrongIsReportedAndTheRunGoesOnToLampBlink) {
  FakeBoard::Behaviour odd;
  FakeUsbDevice other_serial;
  other_serial.serial = "0000000000000001";
  odd.devices["rgb_cycle"] = other_serial;
  FakeUsbDevice unnamed;
  unnamed.product_name = "";
  odd.devices["pin_sweep"] = unnamed;
  odd.start_line_seen = false;
  odd.knob_values = {"512", "2048"};
  FakeBoard board(odd);
  TempDir scratch;
  const Result r = check_board(board, {"--no-ask"}, "", scratch);

  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(board.flashed(), kOrder);
  EXPECT_TRUE(has(r.report, "  start line: missed")) << r.report;
  EXPECT_TRUE(has(r.report, "  values: FAILED: ")) << r.report;
  EXPECT_TRUE(has(r.report, "values out of 0..1023 (the first: 'Pot value: 2048')")) << r.report;
  EXPECT_TRUE(has(r.report,
                  "  USB identity: FAILED: serial number '0000000000000001', where "
                  "knob_monitor showed 'E6605838832B1C2F'\n"))
      << r.report;
  EXPECT_TRUE(has(r.report, "  USB identity: FAILED: product '', not 'XIAO RP2040'\n")) << r.report;
  EXPECT_TRUE(has(r.report, "? not asked (--no-ask)\n")) << r.report;
  EXPECT_TRUE(
      has(r.report,
          "left on the board: lamp_blink\nresult: FAILED, 3 problems; questions: 5 not asked\n"))
      << r.report;
  EXPECT_EQ(r.out.find("[y/n"), std::string::npos) << "--no-ask asks nothing";
}

TEST(BoardCheck, ANoIsAFailureAndAnInputThatEndsAsksNoMore) {
  FakeBoard board({});
  TempDir scratch;
  const Result r = check_board(board, {}, "maybe\nn\n", scratch);

  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_TRUE(has(r.out, "please answer y (yes), n (no) or s (skip)")) << r.out;
  EXPECT_TRUE(has(r.report, "  asked: FAILED: Turn the knob from one end to the other"))
      << r.report;
  EXPECT_TRUE(has(r.report, "result: FAILED, 1 problem; questions: 1 no, 4 no answer\n"))
      << r.report;
  EXPECT_EQ(board.running(), "lamp_blink");
}

// An image that takes the board down: the check stops there, says why, and keeps the report.
TEST(BoardCheck, ABoardThatDoesNotComeBackStopsTheRun) {
  FakeBoard::Behaviour crashing;
  crashing.never_starts = "knob_tone";
  FakeBoard board(crashing);
  TempDir scratch;
  const Result r = check_board(board, {"--timeout", "0.5", "--no-ask"}, "", scratch);

  EXPECT_EQ(r.status, 3) << r.out << r.err;
  EXPECT_EQ(board.flashed(), (std::vector<std::string>{"knob_monitor", "knob_tone"}));
  EXPECT_TRUE(has(r.report, "knob_tone (2 of 6)\n  flash: ok, wrote knob_tone.uf2")) << r.report;
  EXPECT_TRUE(has(r.report,
                  "/RPI-RP2\n  serial port: FAILED: the board did "
                  "not come back as a serial port of USB 2E8A:000A within 0.5 s\n\n"
                  "stopped: the board did not come back"))
      << r.report;
  EXPECT_FALSE(has(r.report, "rgb_cycle")) << r.report;
}

TEST(BoardCheckCli, RefusesClearlyWithoutABoardOrWithBadInput) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int ttys;  // boards the sysfs tree shows
    int status;
    const char* err_has;
  };
  const Case cases[] = {
      {"no board", {}, 0, 2, "no board found: plug in the XIAO RP2040"},
      {"two boards",
       {},
       2,
       2,
       "more than one board is attached (/dev/ttyACM0, /dev/ttyACM1); choose one with --port"},
      {"a port that is not there",
       {"--port", "/dev/no-such-port"},
       0,
       2,
       "there is no /dev/no-such-port"},
      {"no images",
       {"--images", "/nonexistent"},
       1,
       1,
       "/nonexistent/knob_monitor.uf2 is missing; build the images first"},
      {"bad listen",
       {"--listen", "0"},
       1,
       1,
       "--listen needs a positive number of seconds, not '0'"},
      {"unknown", {"--fast"}, 1, 1, "unknown argument --fast"},
  };
  for (const Case& c : cases) {
    TempDir scratch, images, sys, media;
    write_images(images);
    for (int i = 0; i < c.ttys; ++i)
      add_usb_serial(sys.path(), "ttyACM" + std::to_string(i), FakeUsbDevice{},
                     "1-" + std::to_string(i + 1));
    std::vector<std::string> args{"--images", images.path().string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run_check(args,
                               {{"XIAO_FLASH_SYSFS_ROOT", sys.path().string()},
                                {"XIAO_FLASH_MOUNT_ROOTS", media.path().string()}},
                               "", scratch);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    EXPECT_TRUE(has(r.err, c.err_has)) << c.what << ": " << r.err;
    if (c.status == 2) {
      EXPECT_TRUE(has(r.report, "not checked: ")) << c.what << ": " << r.report;
    }
  }
}

TEST(BoardCheckCli, HelpSaysWhatItDoes) {
  TempDir scratch;
  const Result r = run_check({"--help"}, {}, "", scratch);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: xiao-board-check", 0), 0u) << r.out;
  EXPECT_TRUE(has(r.out, "--no-ask")) << r.out;
}

}  // namespace
