// The display-mode keeper on an X server of the test's own (1280x1024, with
// an 800x600 mode added). Run as the video layer runs it, with the test on
// the other end of its socket in the program's place and the switch made
// through the test's own RandR connection: it puts the desktop back when
// the socket closes without a word, leaves the mode alone once told it is
// back, outlives a hang-up or interrupt, and ends with its display. Started
// through ModeKeeper as the video layer starts it: one keeper, in a session
// of its own with nothing but its socket open beyond its standard streams,
// reaped by the release, and a keeper that cannot start says why.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/video/mode_keeper.h"
#include "platform/video/video.h"
#include "tests/app/child_process.h"
#include "tests/base/temp_folder.h"
#include "tests/app/randr_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelltest::ScreenMode;

constexpr const char* kKeeper = QUELL_BIN_DIR "/quell-mode-keeper";
const ScreenMode kDesktop{1280, 1024, 1280, 1024};
const ScreenMode kSwitched{800, 600, 800, 600};

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<int> openDescriptors() {
  std::set<int> fds;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) fds.insert(std::stoi(fd.path().filename().string()));
  return fds;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
  return "exited with " + std::to_string(WEXITSTATUS(status));
}

class GlModeKeeper : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (run scripts/setup)";
    ASSERT_TRUE(fs::exists(kKeeper)) << "the keeper is built with the video layer";
    x_ = std::make_unique<quelltest::PrivateXServer>(folder_.path(), "1280x1024x24");
    ASSERT_FALSE(x_->display().empty()) << readAll(folder_.path() + "/xvfb.txt");
    screen_ = std::make_unique<quelltest::RandrScreen>(x_->display());
    ASSERT_TRUE(screen_->ok()) << "no RandR 1.3 on " << x_->display();
    ASSERT_TRUE(screen_->addMode(800, 600));
    ASSERT_EQ(screen_->current(), kDesktop);
  }
  void TearDown() override {
    if (program_ >= 0) close(program_);
    vid::testing::setModeKeeperProgram("");
  }

  // Starts the keeper for the display with the test as its program; true
  // once it has said it holds the configuration.
  bool startKeeper(const std::string& display) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    keeper_ = std::make_unique<quelltest::Child>(std::vector<std::string>{kKeeper, display},
                                                 quelltest::environmentWithout({}), folder_.path(),
                                                 folder_.path() + "/keeper.out", errPath(), ends[1]);
    close(ends[1]);
    program_ = ends[0];
    pollfd in{program_, POLLIN, 0};
    char word = 0;
    return keeper_->started() && poll(&in, 1, 30000) == 1 && read(program_, &word, 1) == 1 &&
           word == vid::kKeeperReady;
  }
  // The program's end: its end of the socket closes.
  void programGoes() {
    close(program_);
    program_ = -1;
  }
  // Waits for the keeper's end; its wait status, or -1 after half a minute.
  int keeperEnd() {
    int status = 0;
    return keeper_->waitEnd(30s, status) ? status : -1;
  }
  std::string errPath() const { return folder_.path() + "/keeper.err"; }
  // A display name that names no display, the test's own.
  std::string notADisplay() const { return "no display in " + folder_.path(); }

  quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  std::unique_ptr<quelltest::PrivateXServer> x_;
  std::unique_ptr<quelltest::RandrScreen> screen_;
  std::unique_ptr<quelltest::Child> keeper_;
  int program_ = -1;  // the test's end of the keeper's socket
};

TEST_F(GlModeKeeper, PutsTheDesktopBackWhenItsProgramGoesWithoutAWord) {
  ASSERT_TRUE(startKeeper(x_->display()));
  ASSERT_TRUE(screen_->setMode(800, 600));
  ASSERT_EQ(screen_->current(), kSwitched);
  programGoes();
  const int status = keeperEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
  EXPECT_EQ(screen_->current(), kDesktop);
  EXPECT_NE(readAll(errPath()).find("the desktop's mode is back (" + x_->display() + ")"), std::string::npos)
      << readAll(errPath());
}

TEST_F(GlModeKeeper, EndsOnTheReleaseAndLeavesTheModeAlone) {
  ASSERT_TRUE(startKeeper(x_->display()));
  ASSERT_TRUE(screen_->setMode(800, 600));
  ASSERT_EQ(write(program_, &vid::kKeeperRelease, 1), 1);
  const int status = keeperEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
  // The mode the program left is its own business once it has said so.
  EXPECT_EQ(screen_->current(), kSwitched);
  EXPECT_EQ(readAll(errPath()), "");
}

TEST_F(GlModeKeeper, OutlivesTheSignalsOfAClosingTerminal) {
  ASSERT_TRUE(startKeeper(x_->display()));
  ASSERT_TRUE(screen_->setMode(800, 600));
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) keeper_->signal(sig);
  programGoes();
  const int status = keeperEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status);
  EXPECT_EQ(screen_->current(), kDesktop);
}

TEST_F(GlModeKeeper, EndsWhenTheDisplayGoes) {
  ASSERT_TRUE(startKeeper(x_->display()));
  x_->end();
  const int status = keeperEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
  EXPECT_GE(program_, 0) << "its program is still there";
}

TEST_F(GlModeKeeper, SaysNothingWithoutAConfigurationToHold) {
  EXPECT_FALSE(startKeeper(notADisplay()));
  const int status = keeperEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << describe(status);
}

TEST_F(GlModeKeeper, StartedOnceInASessionOfItsOwnAndReapedByTheRelease) {
  // A descriptor of the program's that every child would inherit.
  int inherited[2];
  ASSERT_EQ(pipe(inherited), 0);
  const std::set<int> before = openDescriptors();
  vid::ModeKeeper keeper;
  ASSERT_TRUE(keeper.start(x_->display().c_str())) << keeper.problem();
  EXPECT_EQ(keeper.problem(), "");
  // The program's end of the socket goes to no other child.
  for (int fd : openDescriptors()) {
    if (!before.count(fd)) {
      EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << "descriptor " << fd;
    }
  }
  const auto first = quelltest::processesRunning(vid::kKeeperProgram, x_->display());
  ASSERT_EQ(first.size(), 1u);
  const pid_t pid = first[0];
  EXPECT_EQ(getsid(pid), pid) << "a session of its own";
  EXPECT_EQ(getpgid(pid), pid) << "a process group of its own";
  // Its standard streams, its socket and its own X connection, and nothing
  // of the program's else.
  std::map<std::string, std::string> open;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    open[fd.path().filename().string()] = fs::read_symlink(fd.path()).string().substr(0, 7);
  EXPECT_EQ(open, (std::map<std::string, std::string>{
                      {"0", "/dev/nu"}, {"1", "/dev/nu"}, {"2", open["2"]}, {"3", "socket:"}, {"4", "socket:"}}));
  close(inherited[0]);
  close(inherited[1]);

  // A second start stands in for the first: one keeper at a time.
  ASSERT_TRUE(keeper.start(x_->display().c_str())) << keeper.problem();
  const auto second = quelltest::processesRunning(vid::kKeeperProgram, x_->display());
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0], pid);
  EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "the first was reaped";

  keeper.release();
  EXPECT_TRUE(quelltest::processesRunning(vid::kKeeperProgram, x_->display()).empty());
  errno = 0;
  EXPECT_EQ(waitpid(second[0], nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD) << "reaped by the release";
  keeper.release();  // nothing left to release
}

TEST_F(GlModeKeeper, OneThatCannotStartSaysWhy) {
  const std::string missing = folder_.path() + "/missing-keeper";
  vid::testing::setModeKeeperProgram(missing);
  vid::ModeKeeper keeper;
  EXPECT_FALSE(keeper.start(x_->display().c_str()));
  EXPECT_EQ(keeper.problem(), "cannot start " + missing + ": " + std::strerror(ENOENT));

  vid::testing::setModeKeeperProgram(kKeeper);
  EXPECT_FALSE(keeper.start(notADisplay().c_str()));
  EXPECT_EQ(keeper.problem(), std::string(kKeeper) + " could not read the display's configuration");
  EXPECT_TRUE(quelltest::processesRunning(vid::kKeeperProgram, notADisplay()).empty()) << "reaped";
}

TEST(ModeKeeperProgram, WantsItsDisplay) {
  const quelltest::TempFolder folder(quelltest::TempFolder::Cwd::keep);
  quelltest::Child keeper({kKeeper}, quelltest::environmentWithout({}), folder.path(), "/dev/null",
                          folder.path() + "/err.txt");
  int status = 0;
  ASSERT_TRUE(keeper.waitEnd(30s, status));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << describe(status);
  EXPECT_NE(readAll(folder.path() + "/err.txt").find("usage:"), std::string::npos);
}

}  // namespace
