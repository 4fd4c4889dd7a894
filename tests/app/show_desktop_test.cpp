// The show as a person meets it on a desktop of the test's own: a private X
// server, and for the full-screen case a window manager (openbox) with a
// panel across the top. What the show leaves of the user's screen saver
// while it plays and after it has ended, how a full-screen show at the
// desktop's own size stands under the window manager, and the desktop's
// mode after a signal ends a show that switched it.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <sys/ptrace.h>
#include <sys/user.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/mode_keeper.h"
#include "tests/app/child_process.h"
#include "tests/app/randr_screen.h"
#include "tests/app/show_staging.h"
#include "tests/base/foundation_fixture.h"
#include "tools/dataset/dataset.h"

#ifndef QUELL_SHOW_LOOSE
#define QUELL_SHOW_LOOSE "/nonexistent"
#endif

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelltest::readFile;
using quelltest::tail;
using quelltest::TempFolder;
using quelltest::waitUntil;

constexpr const char* kShowTitle = "Quellory - tiravo!";

// The test's own connection to its private server.
class XConnection {
 public:
  explicit XConnection(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {}
  ~XConnection() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;
  Display* get() const { return dpy_; }
  Window root() const { return DefaultRootWindow(dpy_); }
  Atom atom(const char* name) const { return XInternAtom(dpy_, name, False); }

  // A 32-bit list property of a window (atoms, windows, cardinals).
  std::vector<unsigned long> list(Window w, const char* name) const {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    if (XGetWindowProperty(dpy_, w, atom(name), 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
      const auto* v = reinterpret_cast<const unsigned long*>(data);
      values.assign(v, v + count);
    }
    if (data) XFree(data);
    return values;
  }

  // The first window at or below w (depth first) with this title; None
  // when there is none. The server is the test's own: its tree holds only
  // what the test, its window manager and the show made.
  Window find(Window w, const std::string& title) const {
    char* name = nullptr;
    const bool match = XFetchName(dpy_, w, &name) && name && title == name;
    if (name) XFree(name);
    if (match) return w;
    Window rootReturn = None, parent = None, *children = nullptr;
    unsigned int n = 0;
    Window found = None;
    if (XQueryTree(dpy_, w, &rootReturn, &parent, &children, &n)) {
      for (unsigned int i = 0; i < n && found == None; ++i) found = find(children[i], title);
      if (children) XFree(children);
    }
    return found;
  }

  // A window's client area on the screen.
  struct Place {
    int x = -1, y = -1, width = 0, height = 0;
  };
  Place place(Window w) const {
    Place p;
    XWindowAttributes a{};
    Window child = None;
    if (!XGetWindowAttributes(dpy_, w, &a) || !XTranslateCoordinates(dpy_, w, root(), 0, 0, &p.x, &p.y, &child))
      return Place{};
    p.width = a.width;
    p.height = a.height;
    return p;
  }

  // Asks the window to close, as a window manager's close button does.
  void askToClose(Window w) const {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = atom("WM_PROTOCOLS");
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy_, w, False, NoEventMask, &ev);
    XFlush(dpy_);
  }

 private:
  Display* dpy_;
};

// The show staged in the folder runs on the private display, unattended
// ("-default -c", silent, boxes on standard error), logging its frames;
// the extra variables ("NAME=value") replace the test's own. With ownGroup
// it leads a process group, as a shell's job does.
std::unique_ptr<quelltest::Child> startShow(const std::string& folder, const std::string& display,
                                            const std::vector<std::string>& extra = {}, bool ownGroup = false) {
  std::vector<std::string> env = quelltest::environmentWithout(
      {"DISPLAY", "ALSOFT_DRIVERS", "QUELL_MSGBOX", "QUELL_FRAME_LOG", "QUELL_CLOCK_STEP", "QUELL_GRAB"});
  env.push_back("DISPLAY=" + display);
  env.push_back("QUELL_FRAME_LOG=" + folder + "/frames.txt");
  env.push_back("ALSOFT_DRIVERS=null");
  env.push_back("QUELL_MSGBOX=stderr");
  for (const std::string& v : extra) {
    const std::string name = v.substr(0, v.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.starts_with(name); });
    env.push_back(v);
  }
  return std::make_unique<quelltest::Child>(std::vector<std::string>{folder + "/tiravo", "-default", "-c"}, env,
                                            folder, folder + "/stdout.txt", folder + "/stderr.txt", -1, ownGroup);
}

// Waits for the show's first frame: by then the start-up has set up the
// screen saver and the window is in its final state.
void waitForTheShow(quelltest::Child& show, const std::string& folder) {
  int status = 0;
  const bool playing = waitUntil(
      [&] { return show.ended(status) || !readFile(folder + "/frames.txt").empty(); }, 3min);
  ASSERT_FALSE(show.ended(status)) << "ended before its first frame: " << tail(readFile(folder + "/stderr.txt"));
  ASSERT_TRUE(playing) << "no frame within 3 minutes";
}

// The configuration for full screen: the dialog's "windowed" box unticked,
// at its default size of 800x600.
void writeFullScreenConfiguration(const std::string& folder) {
  std::string cfg = dataset::dialogFiles().at("cfg.xml");
  const size_t item = cfg.find("ID=\"122\"");
  const size_t value = cfg.find("VALUE=\"1\"", item);
  ASSERT_NE(value, std::string::npos);
  cfg.replace(value, 9, "VALUE=\"0\"");
  quelltest::writeFile(folder + "/cfg.xml", cfg);
}

// The show staged for full screen.
void stageFullScreenShow(const std::string& folder) {
  quelltest::stageShow(folder);
  writeFullScreenConfiguration(folder);
}

#define SKIP_WITHOUT_SHOW_OR_XVFB()                                                               \
  do {                                                                                            \
    if (!quelltest::haveShow()) GTEST_SKIP() << "the show or its packs are not built";            \
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (run scripts/setup)"; \
  } while (0)

// ---- the screen saver -------------------------------------------------------

enum class End { closed, killed };

const char* nameOf(End end) { return end == End::closed ? "Closed" : "Killed"; }
void PrintTo(End end, std::ostream* os) { *os << nameOf(end); }

class GlShowScreenSaver : public ::testing::TestWithParam<End> {};

// The user's screen saver comes on after 4 idle seconds. While the show
// plays it stays off however long the screen is idle; once the show has
// ended, closed by its window or killed with SIGKILL, the user's timeout is
// what it was and the idle screen blanks again.
TEST_P(GlShowScreenSaver, IsHeldOffOnlyWhileTheShowRuns) {
  SKIP_WITHOUT_SHOW_OR_XVFB();
  TempFolder dir;
  const std::string folder = dir.path();
  quelltest::stageShow(folder);
  quelltest::PrivateXServer x(folder, "800x600x24");
  ASSERT_FALSE(x.display().empty()) << readFile(folder + "/xvfb.txt");
  XConnection c(x.display());
  ASSERT_NE(c.get(), nullptr);
  int event = 0, error = 0;
  ASSERT_TRUE(XScreenSaverQueryExtension(c.get(), &event, &error));
  XSetScreenSaver(c.get(), 4, 4, DefaultBlanking, DefaultExposures);
  XSync(c.get(), False);

  const std::unique_ptr<XScreenSaverInfo, int (*)(void*)> held(XScreenSaverAllocInfo(), XFree);
  XScreenSaverInfo* info = held.get();
  ASSERT_NE(info, nullptr);
  const auto saverOn = [&] {
    XScreenSaverQueryInfo(c.get(), c.root(), info);
    return info->state == ScreenSaverOn;
  };

  auto show = startShow(folder, x.display());
  ASSERT_TRUE(show->started());
  waitForTheShow(*show, folder);
  if (HasFatalFailure()) return;

  // Well past the timeout of idle time, and the saver has not come on.
  int status = 0;
  bool cameOn = false;
  const bool idleLong = waitUntil(
      [&] {
        cameOn = cameOn || saverOn();
        return cameOn || show->ended(status) || info->idle >= 6000;
      },
      90s);
  EXPECT_FALSE(cameOn) << "the saver came on during the show";
  ASSERT_FALSE(show->ended(status)) << tail(readFile(folder + "/stderr.txt"));
  EXPECT_TRUE(idleLong) << "the idle time never passed 6 s; it is " << info->idle << " ms";

  if (GetParam() == End::closed) {
    const Window w = c.find(c.root(), kShowTitle);
    ASSERT_NE(w, None);
    c.askToClose(w);
  } else {
    show->signal(SIGKILL);
  }
  ASSERT_TRUE(show->waitEnd(20s, status)) << "still running 20 s after its end was asked";
  if (GetParam() == End::closed) {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tail(readFile(folder + "/stderr.txt"));
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  }

  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  XGetScreenSaver(c.get(), &timeout, &interval, &blanking, &exposures);
  EXPECT_EQ(timeout, 4) << "the user's timeout";
  EXPECT_EQ(interval, 4);
  EXPECT_TRUE(waitUntil(saverOn, 30s)) << "the idle screen did not blank after the show";

  // The start-up found the user's saver on and said so, as it always has.
  const std::string log = readFile(folder + "/debug.log");
  EXPECT_NE(log.find("ScreenSaver: 1 (1)"), std::string::npos);
  EXPECT_NE(log.find("ScreenSaver & DPMS disabled."), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ends, GlShowScreenSaver, ::testing::Values(End::closed, End::killed),
                         [](const ::testing::TestParamInfo<End>& info) { return std::string(nameOf(info.param)); });

// ---- full screen under a window manager ------------------------------------------

// A full-screen show at the desktop's size (800x600 here, which the
// configuration takes by default) needs no mode switch: the desktop reports
// 0 Hz, as virtual and remote displays do. Under openbox, with a 30-pixel
// panel across the top, its window is full screen to the window manager:
// in the full-screen state, at 0,0 over the whole screen and above the
// panel.
TEST(GlShowWindowManager, AFullScreenShowAtTheDesktopSizeCoversThePanel) {
  SKIP_WITHOUT_SHOW_OR_XVFB();
  if (!fs::exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed (run scripts/setup)";
  TempFolder dir;
  const std::string folder = dir.path();
  stageFullScreenShow(folder);
  if (HasFatalFailure()) return;

  quelltest::PrivateXServer x(folder, "800x600x24");
  ASSERT_FALSE(x.display().empty()) << readFile(folder + "/xvfb.txt");
  XConnection c(x.display());
  ASSERT_NE(c.get(), nullptr);

  // The panel: a dock that keeps the top 30 rows to itself, mapped before
  // the window manager starts, which takes in the windows it finds when it
  // has set itself up (a window mapped while it starts can go unseen).
  const int width = DisplayWidth(c.get(), DefaultScreen(c.get()));
  const Window panel = XCreateSimpleWindow(c.get(), c.root(), 0, 0, unsigned(width), 30, 0, 0, 0x336699);
  const Atom dock = c.atom("_NET_WM_WINDOW_TYPE_DOCK");
  XChangeProperty(c.get(), panel, c.atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&dock), 1);
  const long strut[12] = {0, 0, 30, 0, 0, 0, 0, 0, 0, width - 1, 0, 0};
  XChangeProperty(c.get(), panel, c.atom("_NET_WM_STRUT_PARTIAL"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 12);
  XChangeProperty(c.get(), panel, c.atom("_NET_WM_STRUT"), XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(strut), 4);
  XMapWindow(c.get(), panel);
  XSync(c.get(), False);

  // The window manager, with a home of the test's own.
  fs::create_directories(folder + "/home");
  quelltest::Child wm({"/usr/bin/openbox", "--sm-disable"},
                      {"DISPLAY=" + x.display(), "HOME=" + folder + "/home", "PATH=/usr/bin:/bin"}, folder,
                      folder + "/openbox.out", folder + "/openbox.err");
  ASSERT_TRUE(wm.started());
  ASSERT_TRUE(waitUntil(
      [&] {
        const auto area = c.list(c.root(), "_NET_WORKAREA");
        return area.size() >= 4 && area[1] == 30;
      },
      30s))
      << "the window manager did not take the panel's rows: " << readFile(folder + "/openbox.err");

  auto show = startShow(folder, x.display());
  ASSERT_TRUE(show->started());
  waitForTheShow(*show, folder);
  if (HasFatalFailure()) return;
  const Window w = c.find(c.root(), kShowTitle);
  ASSERT_NE(w, None);

  const Atom fullscreen = c.atom("_NET_WM_STATE_FULLSCREEN");
  XConnection::Place at;
  bool isFull = false;
  const bool settled = waitUntil(
      [&] {
        const auto state = c.list(w, "_NET_WM_STATE");
        isFull = std::find(state.begin(), state.end(), fullscreen) != state.end();
        at = c.place(w);
        return isFull && at.x == 0 && at.y == 0 && at.width == 800 && at.height == 600;
      },
      20s);
  EXPECT_TRUE(isFull) << "no _NET_WM_STATE_FULLSCREEN";
  EXPECT_TRUE(settled) << "at " << at.x << "," << at.y << " " << at.width << "x" << at.height;
  // Above the panel: later in the window manager's bottom-to-top order.
  const auto stacking = c.list(c.root(), "_NET_CLIENT_LIST_STACKING");
  const auto panelAt = std::find(stacking.begin(), stacking.end(), panel);
  const auto showAt = std::find(stacking.begin(), stacking.end(), w);
  ASSERT_NE(panelAt, stacking.end());
  ASSERT_NE(showAt, stacking.end());
  EXPECT_GT(showAt, panelAt);
  // The window was marked full screen as the framework always has.
  EXPECT_NE(readFile(folder + "/debug.log").find("! TODO: switch fullscreen"), std::string::npos);

  c.askToClose(w);
  int status = 0;
  ASSERT_TRUE(show->waitEnd(20s, status)) << "still running 20 s after its window was closed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << tail(readFile(folder + "/stderr.txt"));
}

// ---- a switched mode and the ways the show ends ---------------------------------

// The desktop of the test's own for a switched show: a 1920x1080 screen
// that also offers 800x600, 1024x768 and 1280x720, and a window manager
// (openbox). A full-screen show at its default 800x600 switches the
// display to that mode, with a display-mode keeper beside it.
enum class ShowEnd {
  sent,          // a signal the test sends while the show plays
  sentToGroup,   // the same to the show's whole process group
  noStackLeft,   // a fault with no stack left (the main thread's stack pointer taken away)
  closed,        // its window closed: the normal end
  missingMusic,  // an error exit: the music file is missing, found after the switch
};

struct ShowCase {
  const char* name;
  ShowEnd end;
  int sig;      // the signal the show ends by, 0 for an exit
  int code;     // the exit code, for an exit
  bool kept;    // staged with its keeper
};

void PrintTo(const ShowCase& c, std::ostream* os) { *os << c.name; }

// Takes the main thread's stack away, as a stack overflow leaves it: its
// stack pointer goes to an address where nothing is mapped, so its next
// push or return faults with no stack to run a handler on. The test is the
// show's parent, so it may trace it. False where that cannot be staged.
bool takeTheStackAway(pid_t pid) {
#if defined(__x86_64__)
  if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) return false;
  int status = 0;
  user_regs_struct regs{};
  const bool stopped = ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0 && waitpid(pid, &status, 0) == pid &&
                       WIFSTOPPED(status) && ptrace(PTRACE_GETREGS, pid, nullptr, &regs) == 0;
  regs.rsp = 16;  // the lowest page is never mapped
  const bool taken = stopped && ptrace(PTRACE_SETREGS, pid, nullptr, &regs) == 0;
  ptrace(PTRACE_DETACH, pid, nullptr, nullptr);
  return taken;
#else
  (void)pid;
  return false;
#endif
}

// The show staged for full screen with the music file missing: the main
// pack's files loose beside the movie pack, demo.ogg left out.
void stageFullScreenShowWithoutMusic(const std::string& folder) {
  if (!fs::exists(QUELL_SHOW_LOOSE "/demo.ogg")) GTEST_SKIP() << "the main pack's files are not extracted";
  fs::copy_file(QUELL_BIN_DIR "/tiravo", folder + "/tiravo");
  fs::copy_file(QUELL_BIN_DIR "/quell-mode-keeper", folder + "/quell-mode-keeper");
  fs::create_symlink(QUELL_BIN_DIR "/vendix.dat", folder + "/vendix.dat");
  for (const auto& entry : fs::directory_iterator(QUELL_SHOW_LOOSE)) {
    const std::string name = entry.path().filename().string();
    if (name != "demo.ogg" && name != "cfg.xml") fs::create_symlink(entry.path(), folder + "/" + name);
  }
  writeFullScreenConfiguration(folder);
}

class GlShowSwitchedMode : public ::testing::TestWithParam<ShowCase> {};

TEST_P(GlShowSwitchedMode, TheEndGivesTheDesktopModeBack) {
  SKIP_WITHOUT_SHOW_OR_XVFB();
  if (!fs::exists("/usr/bin/openbox")) GTEST_SKIP() << "openbox is not installed (run scripts/setup)";
  const ShowCase& c = GetParam();
#if !defined(__x86_64__)
  if (c.end == ShowEnd::noStackLeft) GTEST_SKIP() << "the stack pointer is taken away on x86-64 only";
#endif
  TempFolder dir;
  const std::string folder = dir.path();
  if (c.end == ShowEnd::missingMusic) stageFullScreenShowWithoutMusic(folder);
  else stageFullScreenShow(folder);
  if (HasFatalFailure() || IsSkipped()) return;
  if (!c.kept) fs::remove(folder + "/quell-mode-keeper");
  quelltest::PrivateXServer x(folder, "1920x1080x24");
  ASSERT_FALSE(x.display().empty()) << readFile(folder + "/xvfb.txt");
  quelltest::RandrScreen screen(x.display());
  ASSERT_TRUE(screen.ok()) << "no RandR 1.3 on " << x.display();
  for (const auto& [w, h] : {std::pair{800, 600}, std::pair{1024, 768}, std::pair{1280, 720}})
    ASSERT_TRUE(screen.addMode(w, h));
  const auto desktop = screen.current();
  ASSERT_EQ(desktop, (quelltest::ScreenMode{1920, 1080, 1920, 1080}));
  fs::create_directories(folder + "/home");
  quelltest::Child wm({"/usr/bin/openbox", "--sm-disable"},
                      {"DISPLAY=" + x.display(), "HOME=" + folder + "/home", "PATH=/usr/bin:/bin"}, folder,
                      folder + "/openbox.out", folder + "/openbox.err");
  ASSERT_TRUE(wm.started());
  XConnection c11(x.display());
  ASSERT_NE(c11.get(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return !c11.list(c11.root(), "_NET_SUPPORTING_WM_CHECK").empty(); }, 30s))
      << "the window manager did not start: " << readFile(folder + "/openbox.err");

  // In the sanitizer build, AddressSanitizer's fault handler would end the
  // show with its report; the show ends by the fault as the normal build does.
  const char* asan = std::getenv("ASAN_OPTIONS");
  auto show = startShow(folder, x.display(), {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":handle_segv=0"},
                        c.end == ShowEnd::sentToGroup);
  ASSERT_TRUE(show->started());
  const auto keepers = [&] { return quelltest::processesRunning(vid::kKeeperProgram, x.display()); };
  int status = 0;
  if (c.end == ShowEnd::missingMusic) {
    // It ends during its loading, after the switch.
    bool switched = false;
    waitUntil(
        [&] {
          switched = screen.current() == quelltest::ScreenMode{800, 600, 800, 600};
          return switched || show->ended(status);
        },
        3min);
    EXPECT_TRUE(switched) << "the show did not switch";
    EXPECT_EQ(keepers().size(), 1u);
  } else {
    waitForTheShow(*show, folder);
    if (HasFatalFailure()) return;
    EXPECT_EQ(screen.current(), (quelltest::ScreenMode{800, 600, 800, 600})) << "the show did not switch";
    EXPECT_EQ(keepers().size(), c.kept ? 1u : 0u);
  }
  // A show that plays unkept says so in its log, on a line of the display
  // modes.
  const std::string log = readFile(folder + "/debug.log");
  const size_t said = log.find("! no display-mode keeper (cannot start " + folder +
                               "/quell-mode-keeper: No such file or directory): a kill leaves the mode switched.");
  const size_t line = said == std::string::npos ? said : log.rfind('\n', said) + 1;
  EXPECT_EQ(said != std::string::npos && log.compare(line, 8, "[wm][dm]") == 0, !c.kept) << tail(log);

  switch (c.end) {
    case ShowEnd::sent: show->signal(c.sig); break;
    case ShowEnd::sentToGroup: show->groupSignal(c.sig); break;
    case ShowEnd::noStackLeft: ASSERT_TRUE(takeTheStackAway(show->pid())) << strerror(errno); break;
    case ShowEnd::closed: {
      const Window w = c11.find(c11.root(), kShowTitle);
      ASSERT_NE(w, None);
      c11.askToClose(w);
      break;
    }
    case ShowEnd::missingMusic: break;
  }
  ASSERT_TRUE(show->waitEnd(60s, status)) << "still running a minute after its end was asked";
  if (c.sig) {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.sig) << tail(readFile(folder + "/stderr.txt"));
  } else {
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.code) << tail(readFile(folder + "/stderr.txt"));
  }
  // Unless the show was killed, or ended by a signal it does not catch, it
  // gave the mode back itself and its keeper ended before it did.
  const bool keeperRestores = c.sig == SIGKILL || c.sig == SIGUSR1;
  if (!keeperRestores) {
    EXPECT_TRUE(keepers().empty()) << "a keeper outlived the show";
  }
  EXPECT_TRUE(waitUntil([&] { return screen.current() == desktop; }, 20s))
      << "the mode stayed switched at " << *screen.current();
  EXPECT_TRUE(waitUntil([&] { return keepers().empty(); }, 20s)) << "a keeper outlived the show";
  const std::string err = readFile(folder + "/stderr.txt");
  EXPECT_EQ(err.find("quell-mode-keeper: the program ended") != std::string::npos, keeperRestores && c.kept)
      << tail(err);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, GlShowSwitchedMode,
    ::testing::Values(ShowCase{"Fault", ShowEnd::sent, SIGSEGV, 0, true},
                      ShowCase{"Terminate", ShowEnd::sent, SIGTERM, 0, true},
                      ShowCase{"Kill", ShowEnd::sent, SIGKILL, 0, true},
                      ShowCase{"UncaughtSignal", ShowEnd::sent, SIGUSR1, 0, true},
                      ShowCase{"ProcessGroupKilled", ShowEnd::sentToGroup, SIGKILL, 0, true},
                      ShowCase{"TerminalHungUp", ShowEnd::sentToGroup, SIGHUP, 0, true},
                      ShowCase{"NoStackLeft", ShowEnd::noStackLeft, SIGSEGV, 0, true},
                      ShowCase{"NoStackLeftWithoutAKeeper", ShowEnd::noStackLeft, SIGSEGV, 0, false},
                      ShowCase{"TerminateWithoutAKeeper", ShowEnd::sent, SIGTERM, 0, false},
                      ShowCase{"Closed", ShowEnd::closed, 0, 0, true},
                      ShowCase{"ErrorExit", ShowEnd::missingMusic, 0, 1, true}),
    [](const ::testing::TestParamInfo<ShowCase>& info) { return std::string(info.param.name); });

// A windowed show on the same desktop keeps its mode and starts no keeper.
TEST(GlShowWindowed, StartsNoModeKeeper) {
  SKIP_WITHOUT_SHOW_OR_XVFB();
  TempFolder dir;
  const std::string folder = dir.path();
  quelltest::stageShow(folder);
  quelltest::PrivateXServer x(folder, "1920x1080x24");
  ASSERT_FALSE(x.display().empty()) << readFile(folder + "/xvfb.txt");
  quelltest::RandrScreen screen(x.display());
  ASSERT_TRUE(screen.ok());
  ASSERT_TRUE(screen.addMode(800, 600));
  auto show = startShow(folder, x.display());
  ASSERT_TRUE(show->started());
  waitForTheShow(*show, folder);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(quelltest::processesRunning(vid::kKeeperProgram, x.display()).empty());
  EXPECT_EQ(screen.current(), (quelltest::ScreenMode{1920, 1080, 1920, 1080}));
  EXPECT_EQ(readFile(folder + "/debug.log").find("display-mode keeper"), std::string::npos);
  show->signal(SIGTERM);
  int status = 0;
  ASSERT_TRUE(show->waitEnd(60s, status));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

}  // namespace
