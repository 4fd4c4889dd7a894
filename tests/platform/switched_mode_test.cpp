// A switched display mode given back when a signal ends the program, on an
// X server of the test's own (1280x1024, with an 800x600 mode added) whose
// mode the test reads through its own connection. A child draws in the
// switched mode through the SDL backend. The signal comes while its drawing
// thread holds SDL's connection to the server (its lock taken, as inside
// any Xlib call), or from the test while the child draws and swaps. The
// child ends by that signal, and the server is back at the desktop's mode.
#include <gtest/gtest.h>
// After GoogleTest, whose names Xlib's macros (None) would replace.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/video/video.h"
#include "tests/app/child_process.h"
#include "tests/app/randr_screen.h"
#include "tests/base/temp_folder.h"

namespace {

namespace fs = std::filesystem;

enum class When { holdingTheConnection, drawing };

struct Case {
  const char* name;
  When when;
  int sig;     // sent by the test while the child draws, or raised by the child
  int rounds;  // a sent signal lands anywhere in a frame: each round is another place
};

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The child: a window of the SDL backend on the display, switched to
// 800x600; it says "S" once switched, goes on when the test has looked at
// the switch, and says "F" after its first frame. An alarm ends a child that
// hangs (a restore waiting for ever shows as death by SIGALRM); any other
// failure is an exit code.
[[noreturn]] void drawInASwitchedMode(const std::string& display, When when, int report, int go) {
  alarm(120);
  // A sanitizer's own fault handler would end the child with its report.
  signal(SIGSEGV, SIG_DFL);
  setenv("DISPLAY", display.c_str(), 1);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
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
  if (!small || !b.applyMode(w, *small)) _exit(4);
  const auto clear = reinterpret_cast<void (*)(unsigned)>(b.glProcAddress("glClear"));
  char word = 0;
  if (!clear || write(report, "S", 1) != 1 || read(go, &word, 1) != 1) _exit(5);
  if (when == When::holdingTheConnection) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(reinterpret_cast<SDL_Window*>(w), &info) || info.subsystem != SDL_SYSWM_X11) _exit(6);
    XLockDisplay(info.info.x11.display);
    raise(SIGSEGV);
    _exit(7);
  }
  for (bool first = true;; first = false) {
    vid::Event e;
    while (b.pollEvent(e)) {
    }
    clear(0x4000);  // GL_COLOR_BUFFER_BIT
    b.swapBuffers(w);
    if (first && write(report, "F", 1) != 1) _exit(8);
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

class GlSwitchedMode : public ::testing::TestWithParam<Case> {};

TEST_P(GlSwitchedMode, ASignalGivesTheDesktopModeBack) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (run scripts/setup)";
  const Case& c = GetParam();
  const quelltest::TempFolder folder(quelltest::TempFolder::Cwd::keep);  // the server's files
  quelltest::PrivateXServer x(folder.path(), "1280x1024x24");
  ASSERT_FALSE(x.display().empty()) << readAll(folder.path() + "/xvfb.txt");
  quelltest::RandrScreen screen(x.display());
  ASSERT_TRUE(screen.ok()) << "no RandR 1.3 on " << x.display();
  ASSERT_TRUE(screen.addMode(800, 600));
  const auto desktop = screen.current();
  ASSERT_EQ(desktop, (quelltest::ScreenMode{1280, 1024, 1280, 1024}));

  for (int round = 0; round < c.rounds; ++round) {
    int report[2], go[2];
    ASSERT_EQ(pipe(report), 0);
    ASSERT_EQ(pipe(go), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(report[0]);
      close(go[1]);
      drawInASwitchedMode(x.display(), c.when, report[1], go[0]);
    }
    close(report[1]);
    close(go[0]);
    const bool switched = heard(report[0], 'S');
    const auto inSwitch = screen.current();
    if (switched) {
      EXPECT_EQ(write(go[1], "G", 1), 1);
    }
    close(go[1]);
    const bool ready = switched && (c.when != When::drawing || heard(report[0], 'F'));
    close(report[0]);
    if (!ready) kill(pid, SIGKILL);  // it failed, or said nothing for two minutes
    else if (c.when == When::drawing) kill(pid, c.sig);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(ready) << "round " << round << ": the child did not switch and draw: " << describe(status);
    EXPECT_EQ(inSwitch, (quelltest::ScreenMode{800, 600, 800, 600})) << "round " << round;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << "round " << round << ": " << describe(status);
    EXPECT_EQ(screen.current(), desktop) << "round " << round << ": the mode stayed switched";
  }
}

INSTANTIATE_TEST_SUITE_P(Signals, GlSwitchedMode,
                         ::testing::Values(Case{"FaultHoldingSdlsConnection", When::holdingTheConnection, SIGSEGV, 1},
                                           Case{"FaultSentWhileDrawing", When::drawing, SIGSEGV, 5},
                                           Case{"TerminateWhileDrawing", When::drawing, SIGTERM, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
