// The window manager's logic against the video layer's fake backend: the
// option table, the key table, mouse and wheel mapping, routing to each
// window's callback, destroy, the cursor counter, the mode-switch decisions,
// the screen-saver paths, the adapter values and the context steps.
#include <SDL_scancode.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base.h"
#include "base/testing.h"
#include "platform/posix/msgbox.h"
#include "platform/video/fake.h"
#include "tests/base/foundation_fixture.h"
#include "wm/internal.h"
#include "wm/wm.h"

namespace {

// Callbacks are plain function pointers and cannot capture the fixture, so received events are
// collected at file scope. SetUp empties both vectors, which keeps one test's events out of the
// next.
std::vector<wm_event_t> gEventsA, gEventsB;
// Stores a copy of the event, so a test can still read it after the pump has returned and the
// callback's argument is gone.
int32_t recordA(wm_event_t* e) {
  gEventsA.push_back(*e);
  return 0;
}
int32_t recordB(wm_event_t* e) {
  gEventsB.push_back(*e);
  return 0;
}

// Compares addresses and never reads through w, so it may be asked about a window whose record has
// already been freed.
bool listed(const wm_window_t* w) {
  for (SYS_List_p n = wm::globals().windows; n; n = n->next)
    if (n->data == w) return true;
  return false;
}

// Captures the log of one test in a file of its own.
class LogCapture {
 public:
  // The members are built before this body runs, so the path exists when logging is pointed at it.
  // Anything logged earlier, such as by SetUp, is not in the capture.
  LogCapture() {
    SYS_DbgLogFile(path_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
  }
  // The destructor body runs before the members are destroyed, so the log settings are reset while
  // folder_ is still there.
  ~LogCapture() { base::testing::logReset(); }
  // Reads the file anew on each call, so a test can check for a missing line, act, and check again
  // on the same capture. Binary mode keeps the line ends as they were written.
  std::string text() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  bool has(const std::string& needle) const { return text().find(needle) != std::string::npos; }

 private:
  // Must stay declared before path_, which is initialised from it; members are built in
  // declaration order.
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const std::string path_ = folder_.file("log.txt");
};

// Runs each test against a new fake backend. The video layer owns the fake, the fixture keeps a
// plain pointer to steer and inspect it, and the backend that was installed before waits in old_
// until TearDown.
class WmFake : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raw pointer is taken before the move, because f is empty once the video layer owns the
    // fake.
    auto f = std::make_unique<vid::FakeBackend>();
    fake = f.get();
    old_ = vid::setBackend(std::move(f));
    // The resets and dmInit come after the swap so that they work on the fake. dmInit is what
    // gives the desktop options their values; tests read 1920x1080 without calling wmInit.
    wm::testing::reset();
    wm::testing::resetModes();
    // A swap interval equal to the last one set is not passed on, so a value remembered from an
    // earlier test could swallow the first call of the next.
    wm::testing::resetSwapInterval();
    dmInit();
    gEventsA.clear();
    gEventsB.clear();
  }
  // Window state is reset while the fake is still installed. Handing old_ back comes last: the
  // call returns the fake, the discarded result destroys it, and the fake pointer dangles from
  // then on.
  void TearDown() override {
    wm::testing::reset();
    wm::testing::resetModes();
    plat::setMessageBoxHook(nullptr);
    vid::setBackend(std::move(old_));
  }

  // A shown window with a context, the callback recording into gEventsA.
  wm_window_t* shown(int32_t x = 10, int32_t y = 20, int32_t w = 320, int32_t h = 200) {
    // Tests may call this helper several times, so wglInit is also run when it has already been
    // done.
    wglInit();
    wm_window_t* win = wmNewWindow(x, y, w, h);
    // EXPECT rather than ASSERT, since googletest's fatal assertions can only be used in functions
    // that return void.
    EXPECT_NE(win, nullptr);
    // Set before the show, so an event raised while the window is being shown would be recorded
    // too.
    wmOptions(win, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(recordA));
    EXPECT_EQ(wmShowWindow(win), 0);
    return win;
  }
  // Only queues the event; nothing reaches a callback until wmPumpMessages runs. The native handle
  // is read at the time of the push, so events for a window that is shown again have to be pushed
  // after that show, which gives it a new handle.
  void push(vid::EventKind kind, wm_window_t* w, int32_t x = 0, int32_t y = 0, int32_t button = 0,
            int32_t wheel = 0) {
    vid::Event e;
    e.kind = kind;
    e.window = w->nativeWindow;
    e.x = x;
    e.y = y;
    e.button = button;
    e.wheel = wheel;
    fake->push(e);
  }

  // Not owned; valid from SetUp until TearDown gives the old backend back.
  vid::FakeBackend* fake = nullptr;

 private:
  std::unique_ptr<vid::Backend> old_;
};

// --- the option table ---

TEST_F(WmFake, GlobalOptionsAnswerWithAndWithoutAWindow) {
  wm_window_t* w = wmNewWindow(0, 0, 10, 10);
  // The cast gives both list elements the same type; a bare nullptr beside w would leave the
  // loop's list without a type to deduce.
  for (wm_window_t* win : {static_cast<wm_window_t*>(nullptr), w}) {
    EXPECT_EQ(wmOptions(win, WM_OPT_DESKTOP_WIDTH, 0), 1920);
    EXPECT_EQ(wmOptions(win, WM_OPT_DESKTOP_HEIGHT, 0), 1080);
    EXPECT_EQ(wmOptions(win, WM_OPT_DESKTOP_BPP, 0), 32);
    EXPECT_EQ(wmOptions(win, WM_OPT_DESKTOP_FREQUENCY, 0), 60);
    EXPECT_EQ(wmOptions(win, WM_OPT_DRIVER_NAME, 0), 0);  // adapter never queried
    EXPECT_EQ(wmOptions(win, WM_OPT_VIDEO_MEMORY, 0), 0);
    // The two zeros above are plain answers for values not yet known, so they must not leave an
    // error behind.
    EXPECT_EQ(errGetLastError(), 0);
  }
}

TEST_F(WmFake, PerWindowOptionsFailWith3006WithoutAWindow) {
  // The second row holds numbers without a meaning. With no window they fail like the others,
  // while with a window the same numbers answer 0, so the window is checked before the number is
  // looked at.
  for (uint32_t n : {3u, 4u, 9u, 10u, 11u, 12u, 13u, 100u, 101u, 102u, 104u, 105u, 106u, 108u,
                     2u, 14u, 99u, 103u, 107u, 109u, 200u}) {
    // A different error is planted on each round; otherwise the code left by the previous number
    // would let a call that sets none pass.
    errSetLastError(77);
    EXPECT_EQ(wmOptions(nullptr, n, 0), -1) << n;
    EXPECT_EQ(errGetLastError(), WM_ERR_NOWINDOW) << n;
  }
}

TEST_F(WmFake, PerWindowOptionsSetAndReadTheRecord) {
  // Four different values, so that two swapped fields would show.
  wm_window_t* w = wmNewWindow(1, 2, 3, 4);
  EXPECT_EQ(wmOptions(w, WM_OPT_X, 0), 1);
  EXPECT_EQ(wmOptions(w, WM_OPT_Y, 0), 2);
  EXPECT_EQ(wmOptions(w, WM_OPT_WIDTH, 0), 3);
  EXPECT_EQ(wmOptions(w, WM_OPT_HEIGHT, 0), 4);

  wm_conf_t in{0, 50, 60, 700, 800};
  // Setting and reading use separate records, so the values in out can only have come through the
  // window.
  EXPECT_EQ(wmOptions(w, WM_OPT_SET_GEOMETRY, reinterpret_cast<intptr_t>(&in)), 0);
  wm_conf_t out{};
  EXPECT_EQ(wmOptions(w, WM_OPT_GET_GEOMETRY, reinterpret_cast<intptr_t>(&out)), 0);
  EXPECT_EQ(out.x, 50);
  EXPECT_EQ(out.y, 60);
  EXPECT_EQ(out.width, 700);
  EXPECT_EQ(out.height, 800);
  EXPECT_EQ(wmOptions(w, WM_OPT_GET_GEOMETRY, 0), 0);  // a null record is tolerated
  EXPECT_EQ(wmOptions(w, WM_OPT_SET_GEOMETRY, 0), -1); // a null one to set is refused
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);

  // Just the address of marker matters: user data is handed back as the same pointer-sized value.
  int marker = 0;
  EXPECT_EQ(wmOptions(w, WM_OPT_SET_USERDATA, reinterpret_cast<intptr_t>(&marker)), 0);
  EXPECT_EQ(wmOptions(w, WM_OPT_GET_USERDATA, 0), reinterpret_cast<intptr_t>(&marker));

  EXPECT_EQ(wmOptions(w, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(recordA)), 0);
  EXPECT_EQ(w->callback, recordA);

  EXPECT_EQ(wmOptions(w, WM_OPT_TITLE, reinterpret_cast<intptr_t>("first")), 0);
  EXPECT_STREQ(w->title, "first");
  // A second title replaces the first, which covers the path where an old title is already held.
  EXPECT_EQ(wmOptions(w, WM_OPT_TITLE, reinterpret_cast<intptr_t>("second")), 0);
  EXPECT_STREQ(w->title, "second");

  EXPECT_EQ(wmOptions(w, WM_OPT_FULLSCREEN, 1), 0);
  EXPECT_EQ(w->fullscreen, 1);

  // Numbers without a meaning change nothing and answer 0.
  wm_window_t before = *w;
  // The argument 1234 is nonzero so that a stray store would be visible, and 0xFFFFFFFF tries the
  // far end of the unsigned range.
  for (uint32_t n : {2u, 14u, 99u, 103u, 107u, 109u, 200u, 0xFFFFFFFFu}) {
    EXPECT_EQ(wmOptions(w, n, 1234), 0) << n;
    // Compares the whole record as bytes, which also catches a change in a field that has no
    // option to read it back.
    EXPECT_EQ(std::memcmp(&before, w, sizeof before), 0) << n;
  }
}

TEST_F(WmFake, OptionsActOnTheNativeWindowOnceShown) {
  wm_window_t* w = shown();
  // This reference holds because the options below change the same native window. Another
  // wmShowWindow would replace it, drop the old entry from the map and leave the reference
  // dangling.
  const vid::FakeWindow& nw = fake->windows.at(w->nativeWindow);
  wmOptions(w, WM_OPT_TITLE, reinterpret_cast<intptr_t>("caption"));
  EXPECT_EQ(nw.desc.title, "caption");
  wm_conf_t c{0, 5, 6, 640, 480};
  wmOptions(w, WM_OPT_SET_GEOMETRY, reinterpret_cast<intptr_t>(&c));
  EXPECT_EQ(nw.rect, (vid::Rect{5, 6, 640, 480}));
  EXPECT_TRUE(nw.visible);
  // Taken after the first show has already been counted, so the restyle is measured as one more
  // show. Nothing has hidden the window yet, so its hide count can be checked as a plain 1.
  int shows = nw.showCount;
  wmOptions(w, WM_OPT_BORDERLESS, 1);
  EXPECT_TRUE(nw.borderless);
  EXPECT_EQ(nw.showCount, shows + 1);  // hidden, restyled, shown again
  EXPECT_EQ(nw.hideCount, 1);
  wmOptions(w, WM_OPT_BORDERLESS, 0);
  EXPECT_FALSE(nw.borderless);
  wmOptions(w, WM_OPT_RESIZABLE, 1);
  EXPECT_TRUE(nw.resizable);
  wmOptions(w, WM_OPT_RESIZABLE, 0);
  EXPECT_FALSE(nw.resizable);
}

TEST_F(WmFake, FullscreenOptionLogsOnlyForAShownWindow) {
  LogCapture log;
  wm_window_t* w = wmNewWindow(0, 0, 10, 10);
  // The option is still stored for a window not yet shown; just the step on the native window, and
  // its log line, is left out.
  wmOptions(w, WM_OPT_FULLSCREEN, 1);
  EXPECT_FALSE(log.has("! TODO: switch fullscreen"));
  w = shown();
  wmOptions(w, WM_OPT_FULLSCREEN, 1);
  // The text stops right after the file name and colon, so the check does not depend on the line
  // number that follows.
  EXPECT_TRUE(log.has("! TODO: switch fullscreen (wm/wm.cpp:"));
}

// Marked full screen, a borderless window as large as the desktop goes into
// the window system's full-screen state whether a mode switch was made or
// not; anything less stays a plain window, and a window in a switched mode
// is already full screen.
TEST_F(WmFake, FullscreenOptionPutsADesktopSizedBorderlessWindowInTheFullScreenState) {
  // The window's size, its border and whether a switch was made decide the outcome together.
  // desktopFull and switched are never both true, as a window in a switched mode is not put into
  // the desktop's full-screen state as well.
  struct Case {
    const char* name;
    int32_t desktopHz;   // the desktop's rate (0 as virtual displays report)
    int32_t w, h;        // the window, at 0,0
    bool borderless;
    bool desktopFull;    // in the full-screen state at the desktop's mode
    bool switched;       // in a switched mode
  } cases[] = {
      {"desktop size, no switch", 0, 1920, 1080, true, true, false},
      {"desktop size, switched", 60, 1920, 1080, true, false, true},
      {"smaller, switched", 60, 800, 600, true, false, true},
      {"smaller, no switch made", 0, 1280, 1024, true, false, false},
      {"desktop size with a caption", 0, 1920, 1080, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears what the previous case left before the fake display changes. dmInit then has to run
    // again, since SetUp's call read the earlier desktop.
    wm::testing::resetModes();
    // The rate separates the two borderless desktop-size cases. The request below asks for 0 Hz:
    // that equals a desktop reporting 0, so no switch is needed, but differs from a desktop at 60
    // and so counts as a switch to 1920x1080.
    fake->desktop = vid::Mode{1920, 1080, 32, c.desktopHz};
    fake->modes = {{800, 600, 32, c.desktopHz}, {1920, 1080, 32, c.desktopHz}};
    dmInit();
    wglInit();
    // Made before the mode is asked for, so the request belongs to this window.
    wm_window_t* w = wmNewWindow(0, 0, c.w, c.h);
    ASSERT_NE(w, nullptr);
    // 1280x1024 is no mode of this display: the switch is refused and the
    // window stays as it is.
    const int32_t asked = wmSetVideoMode(c.w, c.h, 32, 0.0f);
    EXPECT_EQ(asked, c.w == 1280 ? -1 : 0);
    ASSERT_EQ(wmShowWindow(w), 0);
    // The border goes before full screen is asked for, because the full-screen decision looks at
    // the window as it stands at that moment.
    if (c.borderless) wmOptions(w, WM_OPT_BORDERLESS, 1);
    // A new capture for each case, so the log line of an earlier case cannot satisfy the check.
    LogCapture log;
    wmOptions(w, WM_OPT_FULLSCREEN, 1);
    EXPECT_TRUE(log.has("! TODO: switch fullscreen (wm/wm.cpp:"));
    EXPECT_EQ(w->fullscreen, 1);
    const vid::FakeWindow& nw = fake->windows.at(w->nativeWindow);
    EXPECT_EQ(nw.desktopFullscreen, c.desktopFull);
    EXPECT_EQ(nw.fullscreen, c.switched);
    // Turning the option off leaves the desktop's full-screen state but does not undo a switched
    // mode; that ends with the window or with a restore.
    wmOptions(w, WM_OPT_FULLSCREEN, 0);
    EXPECT_FALSE(nw.desktopFullscreen);
    EXPECT_EQ(nw.fullscreen, c.switched);
    // Ends the case's mode request along with its window, so the next case starts with neither.
    wmDestroyWindow(w);
  }
}

TEST_F(WmFake, BorderlessOffRestoresEveryDefaultStyleBit) {
  wm_window_t* w = wmNewWindow(0, 0, 10, 10);
  EXPECT_EQ(w->style, WM_STYLE_DEFAULT);
  // Clears one style bit first, so that the last check can tell a return to the full default from
  // a return to the style held before the border was removed.
  wmOptions(w, WM_OPT_RESIZABLE, 0);
  EXPECT_EQ(w->style, WM_STYLE_DEFAULT & ~WM_STYLE_SIZEFRAME);
  wmOptions(w, WM_OPT_BORDERLESS, 1);
  EXPECT_EQ(w->style, 0u);
  wmOptions(w, WM_OPT_BORDERLESS, 0);
  EXPECT_EQ(w->style, WM_STYLE_DEFAULT);  // the sizing frame comes back too
}

TEST_F(WmFake, ShowReappliesResizableAndCreatesTheStyleItAsks) {
  wm_window_t* w = wmNewWindow(0, 0, 10, 10);  // resizable 0: the frame goes at show
  wglInit();
  // The sizing frame is still in the default style before this call. The show applies the stored
  // resizable value of 0 and so takes the bit out.
  ASSERT_EQ(wmShowWindow(w), 0);
  EXPECT_EQ(w->style, WM_STYLE_DEFAULT & ~WM_STYLE_SIZEFRAME);
  const vid::FakeWindow& nw = fake->windows.at(w->nativeWindow);
  EXPECT_FALSE(nw.desc.resizable);
  EXPECT_FALSE(nw.desc.borderless);
  EXPECT_TRUE(nw.visible);
  EXPECT_EQ(nw.rect, (vid::Rect{0, 0, 10, 10}));
}

// --- errors of the window calls ---

TEST_F(WmFake, NullWindowsFailWith10) {
  EXPECT_EQ(wmHideWindow(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(wmDestroyWindow(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

TEST_F(WmFake, ShowFailsWith3005WhenTheWindowCannotBeMade) {
  wglInit();
  wm_window_t* w = wmNewWindow(0, 0, 10, 10);
  fake->failCreateWindow = true;
  EXPECT_EQ(wmShowWindow(w), -1);
  EXPECT_EQ(errGetLastError(), WM_ERR_CREATE);
  // A handle of 0 means no native window, so after this failure the record is in the same state as
  // one never shown.
  EXPECT_EQ(w->nativeWindow, 0u);
}

TEST_F(WmFake, ShowFailsWith3001WhenTheContextFailsAndKeepsTheWindow) {
  LogCapture log;
  wglInit();
  wm_window_t* w = wmNewWindow(0, 0, 10, 10);
  fake->failCreateContext = true;
  EXPECT_EQ(wmShowWindow(w), -1);
  EXPECT_EQ(errGetLastError(), WM_ERR_GL);
  // The context step comes after the window and its pixel format, so a failure there leaves both
  // in place. The caller still has a window to destroy or to show again.
  EXPECT_NE(w->nativeWindow, 0u);
  EXPECT_EQ(w->pixelFormat, 1);
  EXPECT_EQ(w->pixelFormatSet, 1);
  EXPECT_TRUE(log.has("[wm][gl]"));
  EXPECT_TRUE(log.has("error in GL context creating."));

  // Lets the context be created on the second try so that the show gets as far as making it
  // current. Both failures return -1, and the log text tells which step it was.
  fake->failCreateContext = false;
  fake->failMakeCurrent = true;
  EXPECT_EQ(wmShowWindow(w), -1);
  EXPECT_TRUE(log.has("error in context switching."));
}

// The fuzzers that draw take the context calls without the library: a shown
// window gets a context of the video layer, current, and gives it back.
TEST_F(WmFake, ContextsWithoutTheLibraryComeFromTheVideoLayer) {
  // Unloads the library first, so the zero handle checked below means that nothing has loaded it.
  // The shown() helper is no use here because it calls wglInit.
  wglDone();
  wm::testing::contextsWithoutLibrary();
  EXPECT_EQ(wmOpenGLLib, 0u);
  wm_window_t* w = wmNewWindow(0, 0, 64, 48);
  ASSERT_EQ(wmShowWindow(w), 0);
  ASSERT_NE(w->glContext, 0u);
  EXPECT_EQ(fake->contexts.at(w->glContext), w->nativeWindow);
  EXPECT_EQ(fake->current, w->glContext);
  EXPECT_EQ(wmMakeCurrent(w), 1);
  // Checked again after the show and the explicit wmMakeCurrent, since either of them could have
  // loaded the library on demand.
  EXPECT_EQ(wmOpenGLLib, 0u);
  wmDestroyWindow(w);
  EXPECT_TRUE(fake->contexts.empty());
  wglDone();
}

TEST_F(WmFake, ShowingAgainReplacesTheNativeWindow) {
  wm_window_t* w = shown();
  // Both handles are copied now because the second show overwrites them in the record.
  wm_handle_t first = w->nativeWindow;
  wm_handle_t firstContext = w->glContext;
  wmHideWindow(w);
  EXPECT_FALSE(fake->windows.at(first).visible);
  ASSERT_EQ(wmShowWindow(w), 0);
  EXPECT_NE(w->nativeWindow, first);
  // The old window and its context are gone from the backend and exactly one context remains, so
  // repeated shows do not pile up native resources.
  EXPECT_EQ(fake->windows.count(first), 0u);
  EXPECT_EQ(fake->contexts.count(firstContext), 0u);
  EXPECT_EQ(fake->contexts.size(), 1u);
  EXPECT_TRUE(gEventsA.empty());  // replacing is not a close
}

// --- events ---

TEST_F(WmFake, KeyTableMapsVirtualKeysToFrameworkCodes) {
  struct Case {
    int32_t scancode;
    int32_t code;
  };
  // Expected codes by scancode; the path runs from scancode to virtual key to code. Some keys
  // share a code, as Return and keypad Enter do with 51 and both Shift keys with 106. Keys without
  // a code, and scancodes outside the range such as -1 and 100000, give 0.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},  {SDL_SCANCODE_F1, 2},      {SDL_SCANCODE_F12, 13},
      {SDL_SCANCODE_1, 18},      {SDL_SCANCODE_9, 26},      {SDL_SCANCODE_0, 27},
      {SDL_SCANCODE_Q, 39},      {SDL_SCANCODE_P, 48},      {SDL_SCANCODE_A, 60},
      {SDL_SCANCODE_L, 68},      {SDL_SCANCODE_Z, 77},      {SDL_SCANCODE_M, 83},
      {SDL_SCANCODE_RETURN, 51}, {SDL_SCANCODE_KP_ENTER, 51}, {SDL_SCANCODE_LSHIFT, 106},
      {SDL_SCANCODE_RSHIFT, 106}, {SDL_SCANCODE_LCTRL, 107}, {SDL_SCANCODE_RALT, 109},
      {SDL_SCANCODE_LGUI, 108},  {SDL_SCANCODE_RGUI, 108},  {SDL_SCANCODE_SPACE, 95},
      {SDL_SCANCODE_HOME, 32},   {SDL_SCANCODE_PAGEUP, 33}, {SDL_SCANCODE_PAGEDOWN, 54},
      {SDL_SCANCODE_LEFT, 98},   {SDL_SCANCODE_RIGHT, 100}, {SDL_SCANCODE_UP, 88},
      {SDL_SCANCODE_DOWN, 99},   {SDL_SCANCODE_KP_0, 101},  {SDL_SCANCODE_GRAVE, 17},
      {SDL_SCANCODE_NONUSBACKSLASH, 71}, {SDL_SCANCODE_PRINTSCREEN, 0},
      {SDL_SCANCODE_APPLICATION, 0}, {SDL_SCANCODE_UNKNOWN, 0}, {-1, 0}, {100000, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wmKeyCode(vid::vkFromScancode(c.scancode)), c.code) << "scancode " << c.scancode;
  // The side-specific Shift keys of the table never come from the keyboard.
  EXPECT_EQ(wmKeyCode(0xA0), 75);
  EXPECT_EQ(wmKeyCode(0xA1), 87);
  // The lookup must check its index: -5 and 256 lie just outside the 0 to 255 range of virtual
  // keys and answer 0 instead of reading past the table.
  EXPECT_EQ(wmKeyCode(-5), 0);
  EXPECT_EQ(wmKeyCode(256), 0);
}

TEST_F(WmFake, KeyEventsCarryActionAndCodeAndACodelessKeyIsDelivered) {
  wm_window_t* w = shown();
  // One event object is reused for all four pushes; the queue keeps copies, so changing it
  // afterwards does not alter what was queued.
  vid::Event e;
  e.window = w->nativeWindow;
  for (auto [kind, sc] : {std::pair{vid::EventKind::keyDown, SDL_SCANCODE_ESCAPE},
                          std::pair{vid::EventKind::keyDown, SDL_SCANCODE_ESCAPE},  // repeat
                          std::pair{vid::EventKind::keyUp, SDL_SCANCODE_ESCAPE},
                          std::pair{vid::EventKind::keyDown, SDL_SCANCODE_PRINTSCREEN}}) {
    e.kind = kind;
    e.vk = vid::vkFromScancode(sc);
    fake->push(e);
  }
  wmPumpMessages();
  // Four events for four pushes: a repeated key-down is delivered again rather than folded into
  // the first, and the key without a code is not dropped.
  ASSERT_EQ(gEventsA.size(), 4u);
  EXPECT_EQ(gEventsA[0].type, WM_EVENT_KEY);
  EXPECT_EQ(gEventsA[0].window, w);
  EXPECT_EQ(gEventsA[0].key.action, WM_KEY_DOWN);
  EXPECT_EQ(gEventsA[0].key.code, 1);
  EXPECT_EQ(gEventsA[1].key.action, WM_KEY_DOWN);
  EXPECT_EQ(gEventsA[2].key.action, WM_KEY_UP);
  EXPECT_EQ(gEventsA[3].key.code, 0);
  EXPECT_EQ(gEventsA[3].key.reserved, 0);
}

TEST_F(WmFake, MouseButtonsMovesAndWheelMapToActionsHeldFlagsAndDeltas) {
  wm_window_t* w = shown();
  using K = vid::EventKind;
  push(K::mouseMove, w, 10, 20);
  push(K::buttonDown, w, 10, 20, vid::BUTTON_LEFT);
  push(K::buttonDown, w, 12, 25, vid::BUTTON_RIGHT);
  push(K::buttonDown, w, 12, 25, vid::BUTTON_MIDDLE);
  push(K::buttonUp, w, 12, 25, vid::BUTTON_LEFT);
  push(K::buttonUp, w, 12, 25, vid::BUTTON_RIGHT);
  push(K::buttonUp, w, 12, 25, vid::BUTTON_MIDDLE);
  push(K::wheel, w, 15, 30, 0, 1);
  push(K::wheel, w, 15, 30, 0, -1);
  push(K::mouseMove, w, 5, -3);
  wmPumpMessages();
  struct Want {
    // The left, right and middle flags give the buttons held after the event, not the one that
    // changed; the changed button is told by action alone.
    int32_t action, left, right, middle, wheelUp, wheelDown, x, y, dx, dy;
  };
  // Actions 1 to 3 are left, right and middle going down, 4 to 6 the same going up, and 0 is a
  // move or a wheel step. Deltas run from the previous event's position, starting at 0,0: the
  // first move to 10,20 gives 10,20, and the last, from 15,30 to 5,-3, gives -10,-33. Wheel events
  // move the position too (12,25 to 15,30 gives 3,5), and their flags last for one event.
  const Want want[] = {
      {0, 0, 0, 0, 0, 0, 10, 20, 10, 20}, {1, 1, 0, 0, 0, 0, 10, 20, 0, 0},
      {2, 1, 1, 0, 0, 0, 12, 25, 2, 5},   {3, 1, 1, 1, 0, 0, 12, 25, 0, 0},
      {4, 0, 1, 1, 0, 0, 12, 25, 0, 0},   {5, 0, 0, 1, 0, 0, 12, 25, 0, 0},
      {6, 0, 0, 0, 0, 0, 12, 25, 0, 0},   {0, 0, 0, 0, 1, 0, 15, 30, 3, 5},
      {0, 0, 0, 0, 0, 1, 15, 30, 0, 0},   {0, 0, 0, 0, 0, 0, 5, -3, -10, -33},
  };
  // Fatal on a mismatch, because the loop below indexes the recorded events by the length of want.
  ASSERT_EQ(gEventsA.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    const wm_mouse_t& m = gEventsA[i].mouse;
    const Want& e = want[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(gEventsA[i].type, WM_EVENT_MOUSE);
    EXPECT_EQ(m.reserved, 0);
    EXPECT_EQ(m.action, e.action);
    EXPECT_EQ(m.left, e.left);
    EXPECT_EQ(m.right, e.right);
    EXPECT_EQ(m.middle, e.middle);
    EXPECT_EQ(m.wheelUp, e.wheelUp);
    EXPECT_EQ(m.wheelDown, e.wheelDown);
    EXPECT_EQ(m.x, e.x);
    EXPECT_EQ(m.y, e.y);
    EXPECT_EQ(m.dx, e.dx);
    EXPECT_EQ(m.dy, e.dy);
  }
}

TEST_F(WmFake, WindowEventsCloseResizeAndMove) {
  wm_window_t* w = shown(10, 20, 320, 200);
  using K = vid::EventKind;
  fake->push({K::close, w->nativeWindow});
  // A resize carries no position, so x and y stay 0 in the event. The callback sees that 0
  // although the window sits at 10, so a handler should take just the size from such an event.
  vid::Event r{K::resized, w->nativeWindow};
  r.width = 640;
  r.height = 360;
  fake->push(r);
  vid::Event m{K::moved, w->nativeWindow};
  m.x = 100;
  m.y = 50;
  m.width = 640;
  m.height = 360;
  fake->push(m);
  wmPumpMessages();
  ASSERT_EQ(gEventsA.size(), 3u);
  EXPECT_EQ(gEventsA[0].type, WM_EVENT_WINDOW);
  EXPECT_EQ(gEventsA[0].conf.action, WM_WINDOW_CLOSE);
  EXPECT_TRUE(listed(w));  // a close request leaves the window up
  EXPECT_TRUE(fake->windows.at(w->nativeWindow).visible);
  EXPECT_EQ(gEventsA[1].conf.action, WM_WINDOW_CONF);
  EXPECT_EQ(gEventsA[1].conf.width, 640);
  EXPECT_EQ(gEventsA[1].conf.height, 360);
  EXPECT_EQ(gEventsA[1].conf.x, 0);
  EXPECT_EQ(gEventsA[2].conf.action, WM_WINDOW_CONF);
  EXPECT_EQ(gEventsA[2].conf.x, 100);
  // The record follows what the window system reports: width goes from 320 to 640 and x from 10 to
  // 100, without an option having been set.
  EXPECT_EQ(wmOptions(w, WM_OPT_WIDTH, 0), 640);
  EXPECT_EQ(wmOptions(w, WM_OPT_HEIGHT, 0), 360);
  EXPECT_EQ(wmOptions(w, WM_OPT_X, 0), 100);
}

TEST_F(WmFake, TwoWindowsGetTheirOwnEventsAndOneWithoutCallbackSwallowsThem) {
  wm_window_t* a = shown();
  wm_window_t* b = wmNewWindow(0, 0, 50, 50);
  wmOptions(b, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(recordB));
  ASSERT_EQ(wmShowWindow(b), 0);
  // No callback is set on this one; its events must be taken off the queue without a call through
  // a null pointer.
  wm_window_t* c = wmNewWindow(0, 0, 50, 50);
  ASSERT_EQ(wmShowWindow(c), 0);
  using K = vid::EventKind;
  push(K::mouseMove, a, 1, 1);
  push(K::mouseMove, b, 2, 2);
  push(K::mouseMove, c, 3, 3);
  // Follows a move in another window on purpose. Measured from b's own last position the delta is
  // 4 - 2 = 2; one position shared by the windows would give 4 - 3 = 1.
  push(K::mouseMove, b, 4, 4);
  fake->push({K::close, 0xDEAD});  // not a window of ours
  wmPumpMessages();
  ASSERT_EQ(gEventsA.size(), 1u);
  EXPECT_EQ(gEventsA[0].window, a);
  ASSERT_EQ(gEventsB.size(), 2u);
  EXPECT_EQ(gEventsB[0].window, b);
  EXPECT_EQ(gEventsB[1].mouse.dx, 2);  // deltas are per window
  EXPECT_TRUE(fake->events.empty());
  wmPumpMessages();  // an empty queue returns at once
  EXPECT_EQ(gEventsA.size(), 1u);
}

TEST_F(WmFake, DestroyDeliversTheCloseEventWhileTheRecordIsListed) {
  // Static so that the lambda can use them without a capture, which would stop it converting to a
  // function pointer. They are set again below because statics keep their values if the test is
  // repeated in one process.
  static bool listedAtClose = false;
  static int closes = 0;
  listedAtClose = false;
  closes = 0;
  wglInit();
  wm_window_t* w = wmNewWindow(0, 0, 10, 10);
  // The unary plus turns the lambda into a function pointer, which reinterpret_cast needs; a
  // lambda object cannot be cast to an integer.
  wmOptions(w, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(+[](wm_event_t* e) -> int32_t {
              if (e->type == WM_EVENT_WINDOW && e->conf.action == WM_WINDOW_CLOSE) {
                ++closes;
                listedAtClose = listed(e->window);
              }
              return 0;
            }));
  wmOptions(w, WM_OPT_TITLE, reinterpret_cast<intptr_t>("t"));
  ASSERT_EQ(wmShowWindow(w), 0);
  // Copied because the record is freed by the destroy, while the checks afterwards still need both
  // handles.
  wm_handle_t native = w->nativeWindow;
  wm_handle_t context = w->glContext;
  vid::Event late{vid::EventKind::close, native};
  fake->push(late);  // still queued when the window goes
  // Taken while the window is complete, so the difference after the destroy counts exactly what
  // belonged to it.
  size_t live = base::testing::memLiveCount();
  EXPECT_EQ(wmDestroyWindow(w), 0);
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(listedAtClose);
  EXPECT_EQ(wm::globals().windows, nullptr);
  EXPECT_EQ(fake->windows.count(native), 0u);
  EXPECT_EQ(fake->contexts.count(context), 0u);
  EXPECT_EQ(base::testing::memLiveCount(), live - 3);  // record, title, list node
  wmPumpMessages();  // the late event finds no record
  EXPECT_EQ(closes, 1);
}

TEST_F(WmFake, ACallbackMayDestroyItsOwnWindowOnClose) {
  static int closes = 0;
  closes = 0;
  // Destroying a window sends it a close event, so this callback calls wmDestroyWindow again from
  // inside the outer call. The inner call must answer 0, send no second close event and free
  // nothing twice.
  auto destroyOnClose = +[](wm_event_t* e) -> int32_t {
    if (e->type == WM_EVENT_WINDOW && e->conf.action == WM_WINDOW_CLOSE) {
      ++closes;
      EXPECT_EQ(wmDestroyWindow(e->window), 0);
    }
    return 0;
  };
  wglInit();
  // Counted before a window exists. Coming back to the same number after each round means the
  // nested destroys released everything once and left nothing over.
  size_t live = base::testing::memLiveCount();
  for (bool fromPump : {false, true}) {
    SCOPED_TRACE(fromPump ? "a close request" : "wmDestroyWindow");
    closes = 0;
    wm_window_t* w = wmNewWindow(0, 0, 10, 10);
    wmOptions(w, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(destroyOnClose));
    wmOptions(w, WM_OPT_TITLE, reinterpret_cast<intptr_t>("t"));
    ASSERT_EQ(wmShowWindow(w), 0);
    wm_handle_t native = w->nativeWindow;
    if (fromPump) {
      // Here the destroy happens while the pump is still handling an event for this window, so the
      // pump must not touch the record once the callback returns.
      fake->push(vid::Event{vid::EventKind::close, native});
      wmPumpMessages();
    } else {
      EXPECT_EQ(wmDestroyWindow(w), 0);
    }
    EXPECT_EQ(closes, fromPump ? 2 : 1);  // the request, then the destroy
    EXPECT_EQ(wm::globals().windows, nullptr);
    EXPECT_EQ(fake->windows.count(native), 0u);
    EXPECT_EQ(base::testing::memLiveCount(), live);
  }
}

TEST_F(WmFake, ShowingAgainKeepsTheShareGroup) {
  wm_window_t* w = shown();
  // Objects such as textures belong to the share group, so a replacement context has to join the
  // old one's group for them to survive a new show.
  const vid::ContextId group = fake->shareGroup.at(w->glContext);
  for (bool releasedFirst : {false, true}) {
    SCOPED_TRACE(releasedFirst ? "no context current" : "its context current");
    // With no context current, the group has to come from the window's own old context; taking it
    // from whichever context is current would pass the first round and fail this one.
    if (releasedFirst) fake->makeCurrent(0, 0);
    wmHideWindow(w);
    ASSERT_EQ(wmShowWindow(w), 0);
    EXPECT_EQ(fake->shareGroup.at(w->glContext), group);
    EXPECT_EQ(fake->current, w->glContext);
    EXPECT_EQ(fake->contexts.size(), 1u);
  }
}

TEST_F(WmFake, EveryLogLineEndsWithItsLineEnd) {
  LogCapture log;
  ASSERT_EQ(wmInit(), 0);
  wm_window_t* w = shown();
  wmOptions(w, WM_OPT_FULLSCREEN, 1);
  // This size is not in the mode list; the refused request is made for its log output, so its
  // result is not checked.
  wmSetVideoMode(1234, 567, 32, 0.0f);
  ddDone();
  const std::string text = log.text();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    // A second [wm] in one line means that the message before it was written without its line end
    // and the two ran together.
    size_t first = line.find("[wm]");
    if (first == std::string::npos) continue;
    EXPECT_EQ(line.find("[wm]", first + 1), std::string::npos) << line;
  }
  // Guards against an almost empty log, on which the loop above would pass without checking much.
  EXPECT_GT(count, 10);
  for (const char* tag : {"[wm][dm]", "[wm][gl]", "[wm][dpms]", "[wm][ddraw]"})
    EXPECT_TRUE(log.has(tag)) << tag;
}

TEST_F(WmFake, NewWindowsGoToTheHeadOfTheList) {
  wm_window_t* a = wmNewWindow(0, 0, 1, 1);
  wm_window_t* b = wmNewWindow(0, 0, 1, 1);
  ASSERT_NE(wm::globals().windows, nullptr);
  EXPECT_EQ(wm::globals().windows->data, b);
  EXPECT_EQ(wm::globals().windows->next->data, a);
  // Removing the head must move the list's start to the next node, so a becomes the first entry
  // again.
  wmDestroyWindow(b);
  EXPECT_EQ(wm::globals().windows->data, a);
}

// --- the cursor counter ---

TEST_F(WmFake, CursorCounterFollowsOptionShowAndDestroy) {
  wglInit();
  wm_window_t* w = wmNewWindow(0, 0, 10, 10);
  // Setting the option moves the counter by two, here from 0 to -2. The cursor is visible while
  // the counter is 0 or more.
  wmOptions(w, WM_OPT_HIDE_CURSOR, 1);
  EXPECT_EQ(wm::testing::cursorCount(), -2);
  EXPECT_FALSE(fake->cursorVisible);
  ASSERT_EQ(wmShowWindow(w), 0);  // applied again: two more
  EXPECT_EQ(wm::testing::cursorCount(), -4);
  wmDestroyWindow(w);  // one up only: the cursor stays hidden
  EXPECT_EQ(wm::testing::cursorCount(), -3);
  EXPECT_FALSE(fake->cursorVisible);

  wm::testing::reset();
  w = wmNewWindow(0, 0, 10, 10);  // never set: showing raises by two
  ASSERT_EQ(wmShowWindow(w), 0);
  EXPECT_EQ(wm::testing::cursorCount(), 2);
  EXPECT_TRUE(fake->cursorVisible);
  wmOptions(w, WM_OPT_HIDE_CURSOR, 1);
  EXPECT_EQ(wm::testing::cursorCount(), 0);
  EXPECT_TRUE(fake->cursorVisible);  // hidden only below 0
  // Setting the value it already has still counts: the counter drops from 0 to -2, and that is
  // what hides the cursor here.
  wmOptions(w, WM_OPT_HIDE_CURSOR, 1);
  EXPECT_EQ(wm::testing::cursorCount(), -2);
  EXPECT_FALSE(fake->cursorVisible);
}

// --- display modes ---

TEST_F(WmFake, VideoModesAreListedInTheSystemsOrderWithDuplicates) {
  fake->modes = {{800, 600, 32, 60}, {800, 600, 32, 60}, {800, 600, 16, 0}, {640, 480, 32, 1}};
  SYS_List_p list = wmGetVideoModes();
  std::vector<wm_videomode_t> got;
  for (SYS_List_p n = list; n; n = n->next) got.push_back(*static_cast<wm_videomode_t*>(n->data));
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].width, 800);
  EXPECT_EQ(got[2].bpp, 16);
  EXPECT_EQ(got[2].frequency, 0.0f);
  EXPECT_EQ(got[3].frequency, 1.0f);
  // The caller owns both the records and the nodes. The records go first, since the loop reaches
  // them through the nodes.
  for (SYS_List_p n = list; n; n = n->next) SYS_MEM_FREE(n->data);
  SYS_ListRemove(list);

  // With no modes the answer is null, which is also what an empty list looks like, so callers can
  // walk the result without a special case.
  fake->modes.clear();
  EXPECT_EQ(wmGetVideoModes(), nullptr);
}

TEST_F(WmFake, SetVideoModeDecisions) {
  struct Case {
    const char* what;
    int32_t w, h, bpp;
    float freq;
    int32_t result, error;
    bool switched;
  };
  // The desktop is 1920x1080 at 60 Hz. Asking for exactly that needs no switch, while rate 0
  // differs from 60 and leaves a switch pending. For a listed size, 0 accepts its rate, 60.9 is
  // cut to 60 and matches, and 75 matches nothing. NAN and 1e30 do not fit an integer, and
  // converting them would be undefined behaviour, so they have to be refused before the cut.
  const Case cases[] = {
      {"the desktop mode itself", 1920, 1080, 32, 60.0f, 0, 0, false},
      {"the desktop with rate 0", 1920, 1080, 32, 0.0f, 0, 0, true},
      {"a listed mode", 800, 600, 32, 0.0f, 0, 0, true},
      {"a listed mode and rate", 800, 600, 32, 60.9f, 0, 0, true},  // truncated to 60
      {"a listed size, other depth", 800, 600, 16, 0.0f, -1, WM_ERR_MODE, false},
      {"a listed mode, other rate", 800, 600, 32, 75.0f, -1, WM_ERR_MODE, false},
      {"no such size", 1234, 567, 32, 0.0f, -1, WM_ERR_MODE, false},
      {"a hostile rate", 800, 600, 32, NAN, -1, WM_ERR_MODE, false},
      {"a huge rate", 800, 600, 32, 1e30f, -1, WM_ERR_MODE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    wm::testing::resetModes();
    // Planted to show that a successful call sets the last error to 0 rather than leaving the old
    // 99 in place.
    errSetLastError(99);
    EXPECT_EQ(wmSetVideoMode(c.w, c.h, c.bpp, c.freq), c.result);
    EXPECT_EQ(errGetLastError(), c.error);
    EXPECT_FALSE(wm::testing::modeSwitched());  // only showing the window switches
    EXPECT_EQ(wm::testing::modePending(), c.switched);
  }
}

TEST_F(WmFake, ShowingTheWindowAppliesTheModeAndRestoreGivesItBack) {
  LogCapture log;
  // Asked for before there is a window at all; the first window shown afterwards then takes the
  // request.
  ASSERT_EQ(wmSetVideoMode(800, 600, 32, 0.0f), 0);
  EXPECT_TRUE(log.has("[wm][dm]"));
  EXPECT_TRUE(log.has("switch to 800x600 (0.00Hz) 32 bits"));
  EXPECT_FALSE(fake->applied);  // nothing happens before a window shows
  wm_window_t* w = shown(0, 0, 800, 600);
  ASSERT_TRUE(fake->applied);
  // The request said 0 Hz, but the mode applied has the rate of the matching list entry, 60.
  EXPECT_EQ(*fake->applied, (vid::Mode{800, 600, 32, 60}));
  EXPECT_EQ(fake->appliedWindow, w->nativeWindow);
  EXPECT_FALSE(wm::testing::modePending());

  // A second window does not take the mode again.
  wm_window_t* other = wmNewWindow(0, 0, 10, 10);
  ASSERT_EQ(wmShowWindow(other), 0);
  EXPECT_EQ(fake->appliedWindow, w->nativeWindow);

  EXPECT_EQ(dmRestoreMode(), 0);
  EXPECT_FALSE(fake->applied);
  EXPECT_EQ(fake->restoreCount, 1);
  EXPECT_TRUE(wm::testing::modeSwitched());  // the flag stays set
}

TEST_F(WmFake, AModeTheDisplayRefusesAtShowFailsWith3007AndStaysWithItsWindow) {
  LogCapture log;
  wglInit();
  // Made before the request, which ties the request to this window and not to the dialog made
  // later.
  wm_window_t* app = wmNewWindow(0, 0, 800, 600);
  ASSERT_EQ(wmSetVideoMode(800, 600, 32, 0.0f), 0);
  fake->failApplyMode = true;
  EXPECT_EQ(wmShowWindow(app), -1);
  EXPECT_EQ(errGetLastError(), WM_ERR_MODE);
  EXPECT_NE(app->glContext, 0u);  // the window stays, windowed
  EXPECT_FALSE(fake->applied);
  // A refused switch stays pending instead of being dropped, and that is what lets a later show of
  // the same window try it again.
  EXPECT_FALSE(wm::testing::modeSwitched());
  EXPECT_TRUE(wm::testing::modePending());
  EXPECT_TRUE(log.has("! unable to switch to requested mode."));

  // A dialog shown now does not take the request; the next show of its own
  // window does.
  fake->failApplyMode = false;
  wm_window_t* dialog = wmNewWindow(0, 0, 10, 10);
  ASSERT_EQ(wmShowWindow(dialog), 0);
  EXPECT_FALSE(fake->applied);
  ASSERT_EQ(wmShowWindow(app), 0);
  ASSERT_TRUE(fake->applied);
  EXPECT_EQ(fake->appliedWindow, app->nativeWindow);
  EXPECT_TRUE(wm::testing::modeSwitched());
}

TEST_F(WmFake, TheModeGoesToTheWindowAskedForNotTheFirstOneShown) {
  wglInit();
  wm_window_t* app = wmNewWindow(0, 0, 800, 600);
  // Only app exists at this point, so the request is bound to it even though another window will
  // be shown first.
  ASSERT_EQ(wmSetVideoMode(800, 600, 32, 0.0f), 0);
  wm_window_t* dialog = wmNewWindow(0, 0, 10, 10);  // made and shown before the app's window
  ASSERT_EQ(wmShowWindow(dialog), 0);
  EXPECT_FALSE(fake->applied);
  ASSERT_EQ(wmShowWindow(app), 0);
  ASSERT_TRUE(fake->applied);
  EXPECT_EQ(fake->appliedWindow, app->nativeWindow);

  // Shown again, the window is switched again (the old native window's end
  // does not undo it), and a destroyed window takes its request along.
  ASSERT_EQ(wmShowWindow(app), 0);
  ASSERT_TRUE(fake->applied);
  EXPECT_EQ(fake->appliedWindow, app->nativeWindow);
  wmDestroyWindow(app);
  EXPECT_FALSE(wm::testing::modePending());
  wm_window_t* later = wmNewWindow(0, 0, 10, 10);
  ASSERT_EQ(wmShowWindow(later), 0);
  // Nothing is applied here for two reasons together: destroying app ended the switched mode, and
  // the later window found no request to take over.
  EXPECT_FALSE(fake->applied);
}

TEST_F(WmFake, RestoreWithoutASwitchDoesNothing) {
  // Succeeds without leaving a switch pending, so neither the restore nor dmDone has anything to
  // undo and the display is not touched.
  EXPECT_EQ(wmSetVideoMode(1920, 1080, 32, 60.0f), 0);
  EXPECT_EQ(dmRestoreMode(), 0);
  EXPECT_EQ(dmDone(), 0);
  EXPECT_EQ(fake->restoreCount, 0);
}

TEST_F(WmFake, DesktopModeIsLogged) {
  LogCapture log;
  // SetUp already ran dmInit, but before the capture began, so it is run once more to get the line
  // into this log.
  dmInit();
  EXPECT_TRUE(log.has("Screen size: 1920x1080 60.00Hz 32bits"));
}

// --- screen saver ---

TEST_F(WmFake, ScreenSaverIsSwitchedOffAndBackWhereTheQueryWorked) {
  struct Case {
    // An empty value makes the fake's query fail; 0 and 1 are answers from a query that worked.
    std::optional<int32_t> saver, power;
    const char* line1;
    const char* line2;
  };
  // In the expected lines the first number says whether the query worked and the one in brackets
  // is the value it gave. A saver set to 0 therefore logs 1 (0), while a failed query logs 0 (0).
  const Case cases[] = {
      {1, 1, "ScreenSaver: 1 (1)", "DPMS: 1 (1)"},
      {0, 1, "ScreenSaver: 1 (0)", "DPMS: 1 (1)"},
      {1, std::nullopt, "ScreenSaver: 1 (1)", "DPMS: 0 (0)"},
      {std::nullopt, std::nullopt, "ScreenSaver: 0 (0)", "DPMS: 0 (0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line1 + std::string(" / ") + c.line2);
    LogCapture log;
    fake->saver[0] = c.saver;
    fake->saver[1] = c.power;
    // Writes are compared as exact lists, so those of the previous case have to be cleared first.
    fake->saverWrites.clear();
    dpmsInit();
    EXPECT_TRUE(log.has(c.line1));
    EXPECT_TRUE(log.has(c.line2));
    dpmsEnable(0);
    EXPECT_TRUE(log.has("ScreenSaver & DPMS disabled."));
    std::vector<std::pair<vid::Saver, int32_t>> want;
    // A setting is written only where its query worked, and then even if it was already 0, as in
    // the second case.
    if (c.saver) want.emplace_back(vid::Saver::screenSaver, 0);
    if (c.power) want.emplace_back(vid::Saver::powerOff, 0);
    EXPECT_EQ(fake->saverWrites, want);
    fake->saverWrites.clear();
    dpmsDone();
    want.clear();
    // Lifting the hold gives the user's own settings back, whatever they are.
    if (c.saver) want.emplace_back(vid::Saver::screenSaver, 1);
    if (c.power) want.emplace_back(vid::Saver::powerOff, 1);
    EXPECT_EQ(fake->saverWrites, want);
    EXPECT_FALSE(fake->saverHeld[0] || fake->saverHeld[1]);
    // The hold is kept apart from the user's setting: a saver that was 0 is still 0 afterwards,
    // although the release above was written as 1.
    EXPECT_EQ(fake->saver[0], c.saver);
    EXPECT_EQ(fake->saver[1], c.power);
  }
}

// --- start-up, adapter and context ---

TEST_F(WmFake, InitTakesTheAdapterValuesAndSwitchesTheSaverOff) {
  LogCapture log;
  ASSERT_EQ(wmInit(), 0);
  EXPECT_EQ(errGetLastError(), 0);
  // The option returns a pointer to the name through its integer result, so it has to be cast back
  // before it can be compared as text.
  EXPECT_STREQ(reinterpret_cast<const char*>(wmOptions(nullptr, WM_OPT_DRIVER_NAME, 0)),
               "Fake Renderer");
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_VIDEO_MEMORY, 0), 256);
  // Held off for the run; the user's own settings stay as they were.
  EXPECT_TRUE(fake->saverHeld[0]);
  EXPECT_TRUE(fake->saverHeld[1]);
  EXPECT_EQ(fake->saver[0], 1);
  EXPECT_EQ(fake->saver[1], 1);
  for (const char* line : {"- initialize WGL subsystem...", "loading OpenGL32.dll ...",
                           "... loaded.", "- initialize DirectX subsystem...",
                           "Direct3D adapters: 1", " - 0: Fake Renderer (Fake Vendor)",
                           "Total video memory: 256 MB", "Screen size: 1920x1080 60.00Hz 32bits"})
    EXPECT_TRUE(log.has(line)) << line;
  EXPECT_TRUE(log.has("[wm][ddraw]"));
  EXPECT_TRUE(log.has("[wm][dpms]"));
}

TEST_F(WmFake, AdapterQueriesThatFailGiveNullAndZero) {
  // The two failures are not treated alike. Without a memory figure the name is dropped as well
  // and reads as null; without a renderer name the memory figure is kept and the name becomes
  // Unknown.
  fake->memoryMB.reset();
  ASSERT_EQ(wmInit(), 0);
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_DRIVER_NAME, 0), 0);
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_VIDEO_MEMORY, 0), 0);

  // Drops the values of the first start-up, so the second one cannot pass on leftovers.
  wm::testing::reset();
  fake->memoryMB = 64;
  fake->renderer.reset();
  ASSERT_EQ(wmInit(), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(wmOptions(nullptr, WM_OPT_DRIVER_NAME, 0)),
               "Unknown");
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_VIDEO_MEMORY, 0), 64);
}

TEST_F(WmFake, InitFailsWith3008WithoutADisplay) {
  fake->desktop.reset();
  EXPECT_EQ(wmInit(), -1);
  EXPECT_EQ(errGetLastError(), WM_ERR_CLASS);
}

TEST_F(WmFake, PixelFormatFollowsTheDeviceDepth) {
  struct Case {
    int32_t bits, color, alpha;
  };
  // At 32 and 24 bits the format has 24 colour bits and 8 of alpha. At 16, 15 and 8 the whole
  // depth goes to colour and alpha is 0.
  for (const Case& c : {Case{32, 24, 8}, Case{24, 24, 8}, Case{16, 16, 0}, Case{15, 15, 0},
                        Case{8, 8, 0}}) {
    wm_pixelformat_t p = wglPixelFormatFor(c.bits);
    EXPECT_EQ(p.size, 40);
    EXPECT_EQ(p.version, 1);
    EXPECT_EQ(p.flags, WM_PFD_DRAW_TO_WINDOW | WM_PFD_SUPPORT_OPENGL | WM_PFD_DOUBLEBUFFER);
    EXPECT_EQ(p.pixelType, 0);
    EXPECT_EQ(p.colorBits, c.color) << c.bits;
    EXPECT_EQ(p.alphaBits, c.alpha) << c.bits;
    EXPECT_EQ(p.depthBits, 24);
    EXPECT_EQ(p.stencilBits, 0);
    EXPECT_EQ(p.accumBits, 0);
    EXPECT_EQ(p.auxBuffers, 0);
  }
}

TEST_F(WmFake, SixteenBitDesktopWindowsAskForSixteenBitsWithoutAlpha) {
  // Changed after SetUp has run dmInit, so the depth the window gets cannot rest on the mode read
  // there.
  fake->desktop = vid::Mode{1024, 768, 16, 60};
  wm_window_t* w = shown();
  const vid::PixelFormat& f = fake->windows.at(w->nativeWindow).desc.format;
  EXPECT_EQ(f.colorBits, 16);
  EXPECT_EQ(f.alphaBits, 0);
  EXPECT_EQ(f.depthBits, 24);
  // The record's descriptor and the format handed to the native window are checked separately,
  // since both have to carry the same depth.
  EXPECT_EQ(w->pixelFormatDescriptor.colorBits, 16);
  EXPECT_EQ(fake->current, w->glContext);
  EXPECT_EQ(wmMakeCurrent(w), 1);
  EXPECT_EQ(wmSwapBuffers(w), 1);
  EXPECT_EQ(fake->swaps, 1);
}

TEST_F(WmFake, StencilBitsSettingReachesNewWindowsOnly) {
  ASSERT_EQ(wmStencilBits, 0);
  wm_window_t* before = shown();
  EXPECT_EQ(fake->windows.at(before->nativeWindow).desc.format.stencilBits, 0);
  // A global setting read when a window is shown. It goes back to 0 right after the show and
  // before the checks, so a failing check cannot leave it set for other tests.
  wmStencilBits = 8;
  wm_window_t* after = shown();
  wmStencilBits = 0;
  EXPECT_EQ(fake->windows.at(after->nativeWindow).desc.format.stencilBits, 8);
  EXPECT_EQ(after->pixelFormatDescriptor.stencilBits, 8);
  EXPECT_EQ(after->pixelFormatSet, 1);  // the surface matches the format asked for
  EXPECT_EQ(before->pixelFormatDescriptor.stencilBits, 0);
}

TEST_F(WmFake, SwapIntervalOnlyWithSwapControlAndUnchangedCallsDoNothing) {
  // The listed name begins with the one needed but is a different extension, so a plain substring
  // search would wrongly find swap control here.
  fake->extensions = "GLX_ARB_create_context GLX_EXT_swap_control_tear";
  EXPECT_EQ(wglShimGetProcAddress("wglSwapIntervalEXT"), nullptr);
  fake->extensions = "GLX_ARB_create_context GLX_EXT_swap_control";
  auto fn = reinterpret_cast<int32_t (*)(int32_t)>(wglShimGetProcAddress("wglSwapIntervalEXT"));
  ASSERT_NE(fn, nullptr);
  EXPECT_EQ(fn(1), 1);
  // Repeating the current interval still answers 1 but is not passed to the backend, which is why
  // the list below holds 1 and 0 for three calls.
  EXPECT_EQ(fn(1), 1);
  EXPECT_EQ(fn(0), 1);
  EXPECT_EQ(fake->swapIntervals, (std::vector<int32_t>{1, 0}));
  EXPECT_EQ(wglShimGetProcAddress("wglChoosePixelFormatARB"), nullptr);
  EXPECT_EQ(wglShimGetProcAddress(nullptr), nullptr);
}

// --- message boxes ---

TEST_F(WmFake, BoxHidesAFullScreenWindowAndRestoresTheModeFirst) {
  ASSERT_EQ(wmSetVideoMode(800, 600, 32, 0.0f), 0);
  wm_window_t* w = shown(0, 0, 800, 600);
  ASSERT_TRUE(fake->applied);
  // Routes plat::messageBox to the installed backend; without it the box would not appear in the
  // fake's list.
  vid::installMessageBoxHook();
  plat::messageBox("Error!", "something", plat::kBoxError);
  ASSERT_EQ(fake->boxes.size(), 1u);
  EXPECT_EQ(fake->boxes[0].first, "Error!");
  // A box under a full-screen window could not be seen or answered, so by the time the call
  // returns the desktop mode is back and the window is hidden.
  EXPECT_FALSE(fake->applied);
  EXPECT_FALSE(fake->windows.at(w->nativeWindow).visible);
  // TearDown clears the hook as well, which covers the case where a fatal assertion above ends the
  // test early.
  plat::setMessageBoxHook(nullptr);
}

}  // namespace

namespace {

// The real backend with no X display: every query answers "failed", and a
// box goes to standard error at once.
TEST(VideoNoDisplay, EveryQueryFailsAndBoxesPrint) {
  // Naming the x11 driver keeps SDL from falling back to another one when DISPLAY is unset. Both
  // variables outlive the inner block, so the backend is destroyed while they are still in force.
  const quelltest::EnvVar display("DISPLAY", nullptr), driver("SDL_VIDEODRIVER", "x11");
  {
    auto v = vid::makeSdlBackend();
    EXPECT_FALSE(v->desktopMode());
    EXPECT_FALSE(v->mode(0));
    EXPECT_EQ(v->createWindow(vid::WindowDesc{}), 0u);
    EXPECT_FALSE(v->saverActive(vid::Saver::screenSaver));
    EXPECT_FALSE(v->saverActive(vid::Saver::powerOff));
    EXPECT_FALSE(v->setSaverActive(vid::Saver::screenSaver, 0));
    EXPECT_FALSE(v->rendererName());
    EXPECT_FALSE(v->videoMemoryMB());
    EXPECT_EQ(v->glxExtensions(), "");
    vid::Event e;
    // With no video the poll has to report an empty queue at once rather than wait.
    EXPECT_FALSE(v->pollEvent(e));
    EXPECT_TRUE(vid::messageBoxToStderr());
    ::testing::internal::CaptureStderr();
    // The text is captured around this call alone, so the comparison below covers exactly the
    // caption, a colon and space, the text and a line end.
    v->messageBox("Caption", "the text", plat::kBoxError);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Caption: the text\n");
  }
}

// SDL left to choose with no X display lands on its off-screen driver: the
// layer refuses it and says the display is missing. The same driver named in
// SDL_VIDEODRIVER is honoured.
TEST(VideoNoDisplay, RefusesAnUnaskedOffScreenDriver) {
  // The Wayland variable is unset too, otherwise SDL could open a Wayland display and the unset
  // case would never reach the off-screen driver.
  const quelltest::EnvVar display("DISPLAY", nullptr), wayland("WAYLAND_DISPLAY", nullptr);
  struct Case {
    const char* driver;  // SDL_VIDEODRIVER, null: unset
    bool missing;
    bool video;  // a desktop mode is there
  };
  // The x11 case shows that displayMissing is not the same as having no video: the named driver
  // fails and there is no desktop mode, yet missing stays false, because it reports just the
  // fallback nobody asked for.
  for (const Case c : {Case{nullptr, true, false}, Case{"offscreen", false, true}, Case{"x11", false, false}}) {
    SCOPED_TRACE(c.driver ? c.driver : "(unset)");
    const quelltest::EnvVar driver("SDL_VIDEODRIVER", c.driver);
    // Made after the driver variable is set for this case, and destroyed before it, since locals
    // go in reverse order.
    auto v = vid::makeSdlBackend();
    EXPECT_EQ(v->displayMissing(), c.missing);
    EXPECT_EQ(v->desktopMode().has_value(), c.video);
  }
}

TEST(VideoExtensions, WholeWordsOnly) {
  EXPECT_TRUE(vid::hasExtension("GLX_A GLX_B", "GLX_A"));
  EXPECT_TRUE(vid::hasExtension("GLX_A GLX_B", "GLX_B"));
  // GLX_A is the start of GLX_AB and GLX_B the start of GLX_B_tear, so a match counts only if it
  // ends at a space or at the end of the list.
  EXPECT_FALSE(vid::hasExtension("GLX_AB GLX_B_tear", "GLX_A"));
  EXPECT_FALSE(vid::hasExtension("GLX_AB GLX_B_tear", "GLX_B"));
  EXPECT_FALSE(vid::hasExtension("", "GLX_A"));
  // An empty name needs its own answer, since a plain string search finds an empty string at the
  // start of any text.
  EXPECT_FALSE(vid::hasExtension("GLX_A", ""));
}

}  // namespace
