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

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/app/child_process.h"
#include "tests/app/randr_screen.h"
#include "tests/app/show_staging.h"
#include "tests/base/foundation_fixture.h"
#include "tools/dataset/dataset.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quelltest::readFile;
using quelltest::tail;
using quelltest::TempFolder;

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

// Waits until the condition holds, looking again every few milliseconds;
// false when the bound passed first.
bool waitUntil(const std::function<bool()>& holds, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > until) return false;
    usleep(10000);
  }
  return true;
}

// The show staged in the folder runs on the private display, unattended
// ("-default -c", silent, boxes on standard error), logging its frames;
// the extra variables ("NAME=value") replace the test's own.
std::unique_ptr<quelltest::Child> startShow(const std::string& folder, const std::string& display,
                                            const std::vector<std::string>& extra = {}) {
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
                                            folder, folder + "/stdout.txt", folder + "/stderr.txt");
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

// The show staged for full screen: the configuration dialog's "windowed"
// box unticked, at its default size of 800x600.
void stageFullScreenShow(const std::string& folder) {
  quelltest::stageShow(folder);
  std::string cfg = dataset::dialogFiles().at("cfg.xml");
  const size_t item = cfg.find("ID=\"122\"");
  const size_t value = cfg.find("VALUE=\"1\"", item);
  ASSERT_NE(value, std::string::npos);
  cfg.replace(value, 9, "VALUE=\"0\"");
  quelltest::writeFile(folder + "/cfg.xml", cfg);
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

// ---- a switched mode and the signals that end the show ---------------------------

// On a 1280x1024 desktop that also offers 800x600, a full-screen show at
// 800x600 switches the display to that mode. Killed while it plays, by a
// fault sent to it or by a terminate signal, it ends by that signal, and
// the display is back at the desktop's mode, read through the test's own
// connection.
class GlShowSwitchedMode : public ::testing::TestWithParam<int> {};

TEST_P(GlShowSwitchedMode, ASignalGivesTheDesktopModeBack) {
  SKIP_WITHOUT_SHOW_OR_XVFB();
  TempFolder dir;
  const std::string folder = dir.path();
  stageFullScreenShow(folder);
  if (HasFatalFailure()) return;
  quelltest::PrivateXServer x(folder, "1280x1024x24");
  ASSERT_FALSE(x.display().empty()) << readFile(folder + "/xvfb.txt");
  quelltest::RandrScreen screen(x.display());
  ASSERT_TRUE(screen.ok()) << "no RandR 1.3 on " << x.display();
  ASSERT_TRUE(screen.addMode(800, 600));
  const auto desktop = screen.current();
  ASSERT_EQ(desktop, (quelltest::ScreenMode{1280, 1024, 1280, 1024}));

  // In the sanitizer build, AddressSanitizer's fault handler would end the
  // show with its report; the show ends by the fault as the normal build does.
  const char* asan = std::getenv("ASAN_OPTIONS");
  auto show =
      startShow(folder, x.display(), {std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":handle_segv=0"});
  ASSERT_TRUE(show->started());
  waitForTheShow(*show, folder);
  if (HasFatalFailure()) return;
  EXPECT_EQ(screen.current(), (quelltest::ScreenMode{800, 600, 800, 600})) << "the show did not switch";

  show->signal(GetParam());
  int status = 0;
  ASSERT_TRUE(show->waitEnd(20s, status)) << "still running 20 s after the signal";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << tail(readFile(folder + "/stderr.txt"));
  EXPECT_EQ(screen.current(), desktop) << "the mode stayed switched";
}

INSTANTIATE_TEST_SUITE_P(Signals, GlShowSwitchedMode, ::testing::Values(SIGSEGV, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGSEGV ? "Fault" : "Terminate");
                         });

}  // namespace
