// A switched display mode given back however the program ends, on an X
// server of the test's own (1280x1024, with an 800x600 mode added) whose
// mode the test reads through its own connection. A child draws in the
// switched mode through the SDL backend, and ends: by a signal while its
// drawing thread holds SDL's connection to the server (its lock taken, as
// inside any Xlib call), by one the test sends while it draws and swaps, by
// a stack overflow on its main thread or on a thread of the platform layer
// (the base library's threads start there), or by its own exit. After each
// the server is back at the desktop's mode.
//
// Where the restore inside the process is what is tested, the child's
// display-mode keeper cannot start (its program is missing), so nothing
// outside the process gives the mode back. Where the child is killed, or
// ends by a signal it does not catch, the keeper is what gives it back. No
// keeper outlives the child's end.
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None) would replace.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/posix/system.h"
#include "platform/posix/thread.h"
#include "platform/video/mode_keeper.h"
#include "platform/video/video.h"
#include "tests/app/child_process.h"
#include "tests/app/randr_screen.h"
#include "tests/base/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelltest::ScreenMode;

enum class End {
  holdingTheConnection,  // a fault raised with SDL's connection locked
  sent,                  // the test's signal while the child draws
  sentToTheGroup,        // the same, to the child's whole process group
  overflowOnMain,        // the main thread recurses until its stack is gone
  overflowOnThread,      // so does a thread the platform layer started
  exit,                  // the normal end: exit, with atexit's restore
  quickExit,             // an error exit: the quick-exit hooks, then _exit
};

struct Case {
  const char* name;
  End end;
  int sig;     // the signal the child ends by (sent, or raised), 0 for an exit
  int code;    // the exit code, for an exit
  bool kept;   // the child has a display-mode keeper
  int rounds;  // a sent signal lands anywhere in a frame: each round is another place
};

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

volatile int gNeverDeeper = -1;  // keeps the recursion endless without the compiler seeing it

// Each frame holds a kilobyte the compiler must keep.
[[gnu::noinline]] int useUpTheStack(int depth) {
  volatile char frame[1024];
  frame[depth % sizeof frame] = char(depth);
  if (depth == gNeverDeeper) return 0;
  return useUpTheStack(depth + 1) + frame[0];
}

void overflow(void*) { useUpTheStack(0); }

// The child: a window of the SDL backend on the display, switched to
// 800x600 unless it stays windowed; it says "S" once it has its window (and
// the switch), goes on when the test has looked at the screen, says "F"
// after its first frame, and then ends as the case says. An alarm ends a
// child that hangs (a restore waiting for ever shows as death by SIGALRM);
// any other failure is an exit code.
[[noreturn]] void drawInASwitchedMode(const std::string& display, const std::string& noKeeper, const Case& c,
                                      bool switched, int report, int go) {
  alarm(120);
  if (c.end == End::sentToTheGroup && setpgid(0, 0) != 0) _exit(2);
  // A sanitizer's own fault handler would end the child with its report.
  signal(SIGSEGV, SIG_DFL);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  if (!c.kept) vid::testing::setModeKeeperProgram(noKeeper);
  vid::Backend& b = vid::backend();
  vid::WindowDesc desc;
  desc.title = "switched";
  desc.width = 800;
  desc.height = 600;
  const vid::WindowId w = b.createWindow(desc);
  const vid::ContextId context = w ? b.createContext(w) : 0;
  if (!context || !b.makeCurrent(w, context)) _exit(3);
  b.showWindow(w);
  std::optional<vid::Mode> small;
  for (int32_t i = 0; !small; ++i) {
    const auto m = b.mode(i);
    if (!m) break;
    if (m->width == 800 && m->height == 600) small = m;
  }
  if (switched && (!small || !b.applyMode(w, *small))) _exit(4);
  // A keeper that could not start is named, and only then.
  const std::string problem = b.modeKeeperProblem();
  if (switched && (problem.empty() == !c.kept || (!c.kept && problem.find(noKeeper) == std::string::npos))) _exit(9);
  const auto clear = reinterpret_cast<void (*)(unsigned)>(b.glProcAddress("glClear"));
  char word = 0;
  if (!clear || write(report, "S", 1) != 1 || read(go, &word, 1) != 1) _exit(5);
  if (c.end == End::holdingTheConnection) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(reinterpret_cast<SDL_Window*>(w), &info) || info.subsystem != SDL_SYSWM_X11) _exit(6);
    XLockDisplay(info.info.x11.display);
    raise(SIGSEGV);
    _exit(7);
  }
  if (c.end == End::overflowOnMain) {
    // A stack as deep as a program's usual one, whatever the test was given.
    rlimit stack{};
    getrlimit(RLIMIT_STACK, &stack);
    if (stack.rlim_cur == RLIM_INFINITY || stack.rlim_cur > (rlim_t(16) << 20)) stack.rlim_cur = rlim_t(16) << 20;
    setrlimit(RLIMIT_STACK, &stack);
    useUpTheStack(0);
    _exit(10);
  }
  for (bool first = true;; first = false) {
    vid::Event e;
    while (b.pollEvent(e)) {
    }
    clear(0x4000);  // GL_COLOR_BUFFER_BIT
    b.swapBuffers(w);
    if (!first) continue;
    if (write(report, "F", 1) != 1) _exit(8);
    uintptr_t thread = 0;
    if (c.end == End::overflowOnThread && !plat::threadStart(overflow, nullptr, plat::kPriorityNormal, thread))
      _exit(11);
    // The show's normal end: its window goes, then the quick exit runs the
    // restore atexit would run.
    if (c.end == End::exit) {
      b.destroyWindow(w);
      vid::testing::restoreModeOnExit();
      _exit(c.code);
    }
    // An error exit straight from the switched mode.
    if (c.end == End::quickExit) {
      plat::runQuickExitHooks();
      _exit(c.code);
    }
  }
}

// Waits for the child's next word; false at its end or after two minutes.
bool heard(int fd, char word) {
  pollfd in{fd, POLLIN, 0};
  char c = 0;
  return poll(&in, 1, 120000) == 1 && read(fd, &c, 1) == 1 && c == word;
}

std::string describe(int status) {
  if (WIFSIGNALED(status)) return std::string("ended by ") + strsignal(WTERMSIG(status));
  return "exited with " + std::to_string(WEXITSTATUS(status));
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// The test's own server with the two modes, and the child's start.
class SwitchedModeServer {
 public:
  SwitchedModeServer() {
    x_ = std::make_unique<quelltest::PrivateXServer>(folder_.path(), "1280x1024x24");
    if (x_->display().empty()) return;
    screen_ = std::make_unique<quelltest::RandrScreen>(x_->display());
    ready_ = screen_->ok() && screen_->addMode(800, 600);
  }
  bool ready() const { return ready_; }
  std::string why() const {
    return "no server with RandR 1.3: " + readAll(folder_.path() + "/xvfb.txt");
  }
  const std::string& display() const { return x_->display(); }
  quelltest::RandrScreen& screen() { return *screen_; }
  std::string noKeeper() const { return folder_.path() + "/no-keeper"; }
  std::vector<pid_t> keepers() const { return quelltest::processesRunning(vid::kKeeperProgram, display()); }

  // Starts the child; the pipes it reports on and waits on.
  pid_t start(const Case& c, bool switched, int& report, int& go) {
    int up[2], down[2];
    if (pipe(up) != 0) return -1;
    if (pipe(down) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
      close(up[0]);
      close(down[1]);
      drawInASwitchedMode(display(), noKeeper(), c, switched, up[1], down[0]);
    }
    if (pid > 0 && c.end == End::sentToTheGroup) setpgid(pid, pid);
    close(up[1]);
    close(down[0]);
    report = up[0];
    go = down[1];
    return pid;
  }

 private:
  quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  std::unique_ptr<quelltest::PrivateXServer> x_;
  std::unique_ptr<quelltest::RandrScreen> screen_;
  bool ready_ = false;
};

class GlSwitchedMode : public ::testing::TestWithParam<Case> {};

TEST_P(GlSwitchedMode, TheEndGivesTheDesktopModeBack) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (run scripts/setup)";
  const Case& c = GetParam();
  SwitchedModeServer server;
  ASSERT_TRUE(server.ready()) << server.why();
  quelltest::RandrScreen& screen = server.screen();
  const auto desktop = screen.current();
  ASSERT_EQ(desktop, (ScreenMode{1280, 1024, 1280, 1024}));

  for (int round = 0; round < c.rounds; ++round) {
    int report = -1, go = -1;
    const pid_t pid = server.start(c, true, report, go);
    ASSERT_GE(pid, 0);
    const bool switched = heard(report, 'S');
    const auto inSwitch = screen.current();
    const size_t keepersInSwitch = server.keepers().size();
    if (switched) {
      EXPECT_EQ(write(go, "G", 1), 1);
    }
    close(go);
    const bool drawing = c.end != End::holdingTheConnection && c.end != End::overflowOnMain;
    const bool ready = switched && (!drawing || heard(report, 'F'));
    close(report);
    if (!ready) kill(pid, SIGKILL);  // it failed, or said nothing for two minutes
    else if (c.end == End::sent) kill(pid, c.sig);
    else if (c.end == End::sentToTheGroup) kill(-pid, c.sig);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(ready) << "round " << round << ": the child did not switch and draw: " << describe(status);
    EXPECT_EQ(inSwitch, (ScreenMode{800, 600, 800, 600})) << "round " << round;
    EXPECT_EQ(keepersInSwitch, c.kept ? 1u : 0u) << "round " << round;
    if (c.sig) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "round " << round << ": " << describe(status);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << "round " << round << ": "
                                                                        << describe(status);
    }
    // A restore in the process releases the keeper, which has ended by the
    // time the process does; one that saw the process go gives the mode
    // back after it.
    const bool keeperRestores = c.sig == SIGKILL || c.sig == SIGUSR1;
    if (!keeperRestores) {
      EXPECT_EQ(server.keepers().size(), 0u) << "round " << round << ": a keeper outlived the child";
    }
    EXPECT_TRUE(quelltest::waitUntil([&] { return screen.current() == desktop; }, 20s))
        << "round " << round << ": the mode stayed switched at " << *screen.current();
    EXPECT_TRUE(quelltest::waitUntil([&] { return server.keepers().empty(); }, 20s))
        << "round " << round << ": a keeper outlived the child";
  }
}

// The restore in the process, with no keeper to fall back on, and then the
// keeper: alone after a kill or a signal the program does not catch, beside
// the restore in the process after the others.
INSTANTIATE_TEST_SUITE_P(
    Ends, GlSwitchedMode,
    ::testing::Values(Case{"FaultHoldingSdlsConnection", End::holdingTheConnection, SIGSEGV, 0, false, 1},
                      Case{"FaultSentWhileDrawing", End::sent, SIGSEGV, 0, false, 5},
                      Case{"TerminateWhileDrawing", End::sent, SIGTERM, 0, false, 1},
                      Case{"OverflowOnTheMainThread", End::overflowOnMain, SIGSEGV, 0, false, 1},
                      Case{"OverflowOnAPlatformThread", End::overflowOnThread, SIGSEGV, 0, false, 1},
                      Case{"KilledWhileDrawing", End::sent, SIGKILL, 0, true, 3},
                      Case{"UncaughtSignalWhileDrawing", End::sent, SIGUSR1, 0, true, 3},
                      Case{"ProcessGroupKilled", End::sentToTheGroup, SIGKILL, 0, true, 1},
                      Case{"KeptTerminateWhileDrawing", End::sent, SIGTERM, 0, true, 1},
                      Case{"KeptOverflowOnTheMainThread", End::overflowOnMain, SIGSEGV, 0, true, 1},
                      Case{"KeptOverflowOnAPlatformThread", End::overflowOnThread, SIGSEGV, 0, true, 1},
                      Case{"NormalEnd", End::exit, 0, 0, true, 1},
                      Case{"ErrorExit", End::quickExit, 0, 1, true, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// A window that keeps the desktop's mode starts no keeper.
TEST(GlSwitchedModeWindowed, StartsNoKeeper) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (run scripts/setup)";
  SwitchedModeServer server;
  ASSERT_TRUE(server.ready()) << server.why();
  const Case c{"Windowed", End::sent, SIGTERM, 0, true, 1};
  int report = -1, go = -1;
  const pid_t pid = server.start(c, false, report, go);
  ASSERT_GE(pid, 0);
  const bool shown = heard(report, 'S');
  if (shown) {
    EXPECT_EQ(write(go, "G", 1), 1);
  }
  close(go);
  const bool drawn = shown && heard(report, 'F');
  close(report);
  EXPECT_TRUE(server.keepers().empty());
  EXPECT_EQ(server.screen().current(), (ScreenMode{1280, 1024, 1280, 1024}));
  kill(pid, drawn ? SIGTERM : SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(drawn) << describe(status);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << describe(status);
}

}  // namespace
