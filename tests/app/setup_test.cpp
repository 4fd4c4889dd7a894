// The set-up and its dialogs with no display: the file-error texts, the show
// window's event callback, the window's placement and preparation, the
// offered resolutions, the initial reading of the dialog's items and the
// unattended message box, all on the video layer's fake backend with the
// build's main pack.
#include <cmath>
#include <string>
#include <vector>

#include "platform/posix/msgbox.h"
#include "platform/video/fake.h"
#include "setup_fixture.h"

namespace {

using setuptest::dialogText;

// Runs the set-up code on tables of cases and compares what it leaves behind. The first tests call
// functions directly, with no display. The SetupFake tests install a scripted video backend, start
// the window manager on it, load dialog descriptions (the pack's own or edited copies) and then
// read back global state such as appWidth, appDialogState and appWindow, the fake's own records
// and the log. Those globals outlive a single case, so the loops set them again before each call
// and the fixture puts the backend and the replaced GL pointers back.
const std::string kWindowedTicked = "\"windowed\" FONTID=\"1\" VALUE=\"1\"";
const std::string kWindowedClear = "\"windowed\" FONTID=\"1\" VALUE=\"0\"";
// Unticking the windowed item is what selects full screen. The pairs given to dialogText are the
// text to find and its replacement, so they depend on the exact attribute order in cfg.xml.
std::string fullScreenCfg() { return dialogText("cfg.xml", {{kWindowedTicked, kWindowedClear}}); }

TEST(SetupErrorText, MessageFromCodeAndPath) {
  // Longer than the 255 characters kept of a path. The cut applies to the path alone, before the
  // prefix and period are added, so code 1 gives 16 + 255 + 1 = 272 characters.
  const std::string longPath(300, 'p');
  struct Case {
    int32_t code;
    const char* path;
    // Codes 1, 2, 3 and 11 wrap the path in the not-found sentence, while 0 and 5 give the path
    // alone. For a null path "Unknown error." takes its place, which is why code 1 then ends in
    // two periods.
    std::string want;
  } cases[] = {
      {1, "loadbar.ife", "File not found: loadbar.ife."},
      {2, "loadbar.ife", "File not found: loadbar.ife."},
      {3, "loadbar.ife", "File not found: loadbar.ife."},
      {11, "loadbar.ife", "File not found: loadbar.ife."},
      {0, "x.dat", "x.dat"},
      {5, "p", "p"},
      {1, nullptr, "File not found: Unknown error.."},
      {5, nullptr, "Unknown error."},
      {5, longPath.c_str(), std::string(255, 'p')},
      {1, longPath.c_str(), "File not found: " + std::string(255, 'p') + "."},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::errorMessage(c.code, c.path), c.want) << c.code << " " << (c.path ? c.path : "(none)");
}

TEST(SetupErrorText, SecondErrorReturnsAtOnce) {
  app::testing::setupReset();
  appErrorShown = true;  // the first error is being shown
  // The path is the message box's own description: an error met while an error is being shown must
  // return instead of opening the box again.
  EXPECT_EQ(appOnError(1, "msgbox.xml"), 0);
  // The flag belongs to the first error, so the nested call must leave it set.
  EXPECT_TRUE(appErrorShown);
  // This test has no fixture, so it clears the flag itself; left set, it would make later errors
  // return at once.
  app::testing::setupReset();
}

// A window's offset is half the difference between desktop and window: (1920 - 1024) / 2 = 448 and
// (1080 - 576) / 2 = 252. A desktop narrower than the window gives a negative x, (800 - 1024) / 2
// = -112, and a single spare pixel gives 0.
TEST(SetupPlace, FullScreenAtTheOriginWindowedCentred) {
  struct Case {
    bool fullscreen;
    int32_t w, h, dw, dh;
    app::WindowPlace want;
  } cases[] = {
      {false, 1024, 576, 1920, 1080, {448, 252}},
      {false, 1024, 576, 800, 600, {-112, 12}},  // truncation toward zero
      {false, 1024, 576, 1025, 577, {0, 0}},
      {true, 1280, 720, 1920, 1080, {0, 0}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app::windowPlace(c.fullscreen, c.w, c.h, c.dw, c.dh), c.want) << c.w << "x" << c.h << " on " << c.dw;
}

// The fake display, the window manager on it and the set-up's state.
class SetupFake : public ::testing::Test, protected setuptest::SetupState {
 protected:
  void SetUp() override {
    auto f = std::make_unique<vid::FakeBackend>();
    // The raw pointer is taken before the move hands ownership to the video layer. It stays usable
    // for scripting and inspection until TearDown puts the old backend back.
    fake = f.get();
    old_ = vid::setBackend(std::move(f));
    wm::testing::reset();
    wm::testing::resetModes();
    begin("setup_fake_log");
    // A skip in SetUp leaves out the test body but TearDown still runs, so the state changed above
    // is undone here too.
    if (!mounted_) GTEST_SKIP() << "the build's tiravo.dat is missing";
  }
  void TearDown() override {
    // The window was made on the fake backend and has to go while that backend is still installed,
    // hence first here and setBackend last.
    if (appWindow) appDestroyWindow();
    end();
    app::gl::glClear = savedClear_;
    app::gl::glClearColor = savedClearColor_;
    app::gl::glGetString = savedGetString_;
    wm::testing::reset();
    wm::testing::resetModes();
    plat::setMessageBoxHook(nullptr);
    vid::setBackend(std::move(old_));
  }
  // Starts the window manager on the display as scripted so far.
  void startWm() { ASSERT_EQ(wmInit(), 0); }
  // Runs the configuration dialog on the description given (the pack's own
  // when empty) with the option "default".
  void configure(const std::string& cfg = "") {
    SYS_CfgAdd("-default");
    appDialogInit();
    if (!cfg.empty()) {
      // The replacement goes in after appDialogInit() and before appConfigDialog(), which reads
      // its items from appConfigSet.
      appConfigSet = wdgLoad(WDG_SOURCE_TEXT, cfg.c_str());
      ASSERT_NE(appConfigSet, nullptr);
    }
    // A failed ASSERT in a helper leaves only the helper; the calling test carries on with its
    // next statement.
    ASSERT_EQ(appConfigDialog(), 0);
  }
  widget_item_p item(int32_t id) { return wdgGetById(appConfigSet, id); }

  vid::FakeBackend* fake = nullptr;
  std::unique_ptr<vid::Backend> old_;
  // These initialisers run when the fixture object is built, before SetUp and the test body, so
  // they hold the pointers as they were before a test replaced them.
  decltype(app::gl::glClear) savedClear_ = app::gl::glClear;
  decltype(app::gl::glClearColor) savedClearColor_ = app::gl::glClearColor;
  decltype(app::gl::glGetString) savedGetString_ = app::gl::glGetString;
};

TEST_F(SetupFake, WindowEventsSetTheKeyTheMouseAndTheQuitRequest) {
  struct Case {
    const char* what;
    wm_event_t event;
    int32_t key, x, y, quit;
  };
  auto key = [](int32_t action, int32_t code) {
    // Value initialisation zeroes the other fields, so a case depends only on the fields set here.
    wm_event_t e{};
    e.type = WM_EVENT_KEY;
    e.key.action = action;
    e.key.code = code;
    return e;
  };
  wm_event_t mouse{};
  mouse.type = WM_EVENT_MOUSE;
  mouse.mouse.x = 17;
  mouse.mouse.y = -3;
  wm_event_t close{};
  close.type = WM_EVENT_WINDOW;
  close.conf.action = WM_WINDOW_CLOSE;
  wm_event_t other{};
  other.type = WM_EVENT_WINDOW;
  other.conf.action = 3;
  // Any key event stores its code, press or release alike, and Escape (code 1) also asks to quit
  // on both. Of the window actions tried, only the close does so.
  const Case cases[] = {
      {"press", key(WM_KEY_DOWN, 40), 40, 0, 0, 0},
      {"release", key(WM_KEY_UP, 41), 41, 0, 0, 0},
      {"Escape press", key(WM_KEY_DOWN, 1), 1, 0, 0, 1},
      {"Escape release", key(WM_KEY_UP, 1), 1, 0, 0, 1},
      {"mouse", mouse, 0, 17, -3, 0},
      {"close", close, 0, 0, 0, 1},
      {"other window action", other, 0, 0, 0, 0},
  };
  // Taken by value because the callback wants a pointer to a non-const event and the table is
  // const.
  for (Case c : cases) {
    appLastKey = appMouseX = appMouseY = appQuit = 0;
    EXPECT_EQ(appOnWindowEvent(&c.event), 0) << c.what;
    EXPECT_EQ(appLastKey, c.key) << c.what;
    EXPECT_EQ(appMouseX, c.x) << c.what;
    EXPECT_EQ(appMouseY, c.y) << c.what;
    EXPECT_EQ(appQuit, c.quit) << c.what;
  }
}

// What the four black frames saw of the window.
struct FrameSeen {
  int32_t fullscreen, borderless;
};
// Global because glClear is a plain function pointer, and a function put there cannot capture a
// test's locals.
std::vector<FrameSeen> gFrames;
// Reads appWindow at the moment of the clear, so the window must already be assigned when the
// first black frame is drawn.
void recordClear(GLbitfield) { gFrames.push_back({appWindow->fullscreen, appWindow->borderless}); }
void ignoreClearColor(GLclampf, GLclampf, GLclampf, GLclampf) {}
const GLubyte* noString(GLenum) { return nullptr; }

TEST_F(SetupFake, FullScreenWindowAtTheOriginFlaggedOnlyAfterTheBlackFrames) {
  startWm();
  app::gl::glClear = recordClear;
  app::gl::glClearColor = ignoreClearColor;
  app::gl::glGetString = noString;
  gFrames.clear();
  // Windowed unticked: full screen at the 800 x 600 the dialog starts with.
  SYS_CfgAdd("-default");
  appDialogInit();
  appConfigSet = wdgLoad(WDG_SOURCE_TEXT, fullScreenCfg().c_str());
  ASSERT_NE(appConfigSet, nullptr);
  // The outputs start at values other than those expected, fs in particular at 0 against the
  // wanted 1, so the check below shows that the call wrote them.
  int32_t w = 0, h = 0, fs = 0;
  appCreateWindow("Quellory - tiravo!", w, h, fs);
  EXPECT_EQ((std::vector<int32_t>{w, h, fs}), (std::vector<int32_t>{800, 600, 1}));
  ASSERT_NE(appWindow, nullptr);
  const vid::FakeWindow& native = fake->windows.at(appWindow->nativeWindow);
  EXPECT_EQ(native.desc.x, 0);
  EXPECT_EQ(native.desc.y, 0);
  EXPECT_EQ(native.desc.title, "Quellory - tiravo!");
  EXPECT_FALSE(fake->cursorVisible);
  ASSERT_TRUE(fake->applied.has_value());
  EXPECT_EQ(fake->applied->width, 800);
  EXPECT_EQ(fake->applied->height, 600);
  EXPECT_EQ(fake->applied->bpp, 32);
  ASSERT_EQ(gFrames.size(), 4u);
  // Both flags must still be 0 during each clear and are 1 only once appCreateWindow has returned,
  // as checked further down.
  for (const FrameSeen& f : gFrames) {
    EXPECT_EQ(f.fullscreen, 0);
    EXPECT_EQ(f.borderless, 0);
  }
  // One swap for each of the four clears and none besides.
  EXPECT_EQ(fake->swaps, 4);
  EXPECT_EQ(appWindow->fullscreen, 1);
  EXPECT_EQ(appWindow->borderless, 1);
  EXPECT_EQ(appWindow->callback, &appOnWindowEvent);
}

TEST_F(SetupFake, WindowedWindowIsCentredOnTheDesktop) {
  struct Case {
    int32_t dw, dh, x, y;
  } cases[] = {{1920, 1080, 448, 252}, {800, 600, -112, 12}};
  app::gl::glClear = recordClear;
  app::gl::glClearColor = ignoreClearColor;
  app::gl::glGetString = noString;
  startWm();
  for (const Case& c : cases) {
    fake->desktop = vid::Mode{c.dw, c.dh, 32, 60};
    // The desktop size changes after the window manager was started, so the display data is read
    // again before the window is placed.
    dmInit();
    SYS_CfgAdd("-default");
    // fs starts at 1 here, the opposite of the windowed result, to show that it is overwritten.
    int32_t w = 0, h = 0, fs = 1;
    appCreateWindow("t", w, h, fs);
    ASSERT_NE(appWindow, nullptr);
    const vid::FakeWindow& native = fake->windows.at(appWindow->nativeWindow);
    EXPECT_EQ((std::vector<int32_t>{native.desc.x, native.desc.y, w, h, fs}),
              (std::vector<int32_t>{c.x, c.y, 1024, 576, 0}))
        << c.dw << "x" << c.dh;
    // A windowed start must leave the display mode alone: the optional stays empty, where the
    // full-screen test finds 800 x 600 in it.
    EXPECT_FALSE(fake->applied.has_value());
    EXPECT_TRUE(fake->cursorVisible);
    EXPECT_EQ(appAspect, 169);
    appDestroyWindow();
    EXPECT_EQ(appWindow, nullptr);
    appDestroyWindow();  // a second call does nothing
    EXPECT_EQ(appWindow, nullptr);
  }
}

TEST_F(SetupFake, OnlyModesOfThirtyTwoBitsAreOfferedAndLogged) {
  // The larger mode has only 16 bits, so its item 103 must stay disabled although the size
  // matches; 1024 x 768 at 32 bits enables item 102.
  fake->modes = {{1280, 720, 16, 60}, {1024, 768, 32, 60}};
  startWm();
  configure();
  struct Want {
    int32_t id, disabled, grey;
  } wants[] = {{102, 0, 228}, {103, 1, 100}, {101, 1, 100}, {109, 1, 100}};
  for (const Want& w : wants) {
    widget_item_p it = item(w.id);
    ASSERT_NE(it, nullptr) << w.id;
    EXPECT_EQ(it->disabled, w.disabled) << w.id;
    // Colours are stored as floats from 0 to 1; scaling by 255 and rounding allows an exact
    // comparison with the grey level, 228 for an enabled item and 100 for a disabled one.
    EXPECT_EQ(std::lround(it->style.textColor.r * 255), w.grey) << w.id;
    EXPECT_EQ(std::lround(it->style.textColor.b * 255), w.grey) << w.id;
  }
  // An empty result means that all the lines were found in the log in this order. The width is
  // that of the windowed size, 1024 x 576, not of the mode offered.
  EXPECT_EQ(missingInOrder({"[cfg] yep.", "[cfg] - 1024x768 32bits", "[cfg] width: 1024"}), "");
  EXPECT_EQ(log().find("1280x720"), std::string::npos);
}

TEST_F(SetupFake, NoModesIsLogged) {
  fake->modes.clear();
  startWm();
  configure();
  // The missing modes do not stop the dialog: the width is still logged afterwards.
  EXPECT_EQ(missingInOrder({"[cfg] ! no available video modes?", "[cfg] width: 1024"}), "");
}

TEST_F(SetupFake, InitialStatesComeFromTheDescription) {
  startWm();
  struct Case {
    const char* what;
    std::string cfg;
    // Renumbering a checkbox makes its lookup by ID fail, which tests the defaults: without the
    // windowed item the window stays windowed, without the no-sound item appNoSound becomes 1.
    // With two qualities ticked the later item wins, so high (0) gives way to low (2). The aspect
    // is 169 for 1024 x 576 and 43 for 800 x 600.
    int32_t width, height, fullscreen, noSound, vsync, quality, aspect;
  } cases[] = {
      {"as the pack has it", dialogText("cfg.xml"), 1024, 576, 0, 0, 1, 0, 169},
      {"no windowed, no no-sound item",
       dialogText("cfg.xml", {{"<CHECKBOX ID=\"122\"", "<CHECKBOX ID=\"222\""},
                              {"<CHECKBOX ID=\"120\"", "<CHECKBOX ID=\"220\""}}),
       1024, 576, 0, 1, 1, 0, 169},
      {"full screen, no vsync, of two qualities ticked the last",
       dialogText("cfg.xml", {{kWindowedTicked, kWindowedClear},
                              {"\"vertical sync\" FONTID=\"1\" VALUE=\"1\"", "\"vertical sync\" FONTID=\"1\" VALUE=\"0\""},
                              {"\"low\" FONTID=\"1\" GID=\"2\"", "\"low\" FONTID=\"1\" GID=\"2\" VALUE=\"1\""}}),
       800, 600, 1, 0, 0, 2, 43},
      {"no quality ticked keeps the value",
       dialogText("cfg.xml", {{"\"high\" FONTID=\"1\" GID=\"2\" VALUE=\"1\"", "\"high\" FONTID=\"1\" GID=\"2\""}}),
       1024, 576, 0, 0, 1, 7, 169},
  };
  for (const Case& c : cases) {
    // SetUp runs once for the whole table, so each round resets the set-up state and the options
    // itself, and the end of the loop unloads what the round loaded.
    app::testing::setupReset();
    appTexQuality = 7;  // kept when no quality item is ticked
    base::testing::cfgReset();
    configure(c.cfg);
    EXPECT_EQ((std::vector<int32_t>{appWidth, appHeight, appFullscreen, appNoSound, appVSync, appTexQuality, appAspect}),
              (std::vector<int32_t>{c.width, c.height, c.fullscreen, c.noSound, c.vsync, c.quality, c.aspect}))
        << c.what;
    wdgUnload(appConfigSet);
    wdgUnload(appMessageSet);
    tmDone();
    ftDone();
  }
  // Both sets were unloaded in the last round. Clearing the pointers and the ready flag keeps the
  // clean-up from using them again.
  appConfigSet = appMessageSet = nullptr;
  appDialogReady = false;
}

// The item callbacks on events made by hand, so codes no key of the fake
// keyboard sends (Return's second code, 92) are covered too.
TEST_F(SetupFake, ItemCallbacksActOnReleasesClicksAndClose) {
  auto key = [](int32_t action, int32_t code) {
    wm_event_t e{};
    e.type = WM_EVENT_KEY;
    e.key.action = action;
    e.key.code = code;
    return e;
  };
  auto window = [](int32_t action) {
    wm_event_t e{};
    e.type = WM_EVENT_WINDOW;
    e.conf.action = action;
    return e;
  };
  // The left button's state is given apart from the action, because a move with the button held
  // selects an item just as a click does, while a release or a right click does not.
  auto mouse = [](int32_t action, int32_t left) {
    wm_event_t e{};
    e.type = WM_EVENT_MOUSE;
    e.mouse.action = action;
    e.mouse.left = left;
    return e;
  };
  using Callback = int32_t (*)(widget_item_p, wm_event_t*);
  struct Case {
    const char* what;
    Callback callback;
    int32_t id;
    wm_event_t event;
    // In the configuration dialog 1 means start and 2 means quit; the message box knows only 1,
    // for any way of closing it. So ID 23 gives 2 in one dialog and 1 in the other. Keys act on
    // release only, and a resolution item changes the size but leaves the state at 0.
    int32_t state, width, height;
  } cases[] = {
      {"Return pressed", appConfigOnItem, 1000, key(WM_KEY_DOWN, 51), 0, 800, 600},
      {"Return released", appConfigOnItem, 1000, key(WM_KEY_UP, 51), 1, 800, 600},
      {"second Return released", appConfigOnItem, 1000, key(WM_KEY_UP, 92), 1, 800, 600},
      {"Escape pressed", appConfigOnItem, 1000, key(WM_KEY_DOWN, 1), 0, 800, 600},
      {"Escape released", appConfigOnItem, 1000, key(WM_KEY_UP, 1), 2, 800, 600},
      {"other key released", appConfigOnItem, 1000, key(WM_KEY_UP, 40), 0, 800, 600},
      {"closed", appConfigOnItem, 1000, window(WM_WINDOW_CLOSE), 2, 800, 600},
      {"moved", appConfigOnItem, 1000, window(WM_WINDOW_CONF), 0, 800, 600},
      {"quit clicked", appConfigOnItem, 23, mouse(WM_MOUSE_LEFT_DOWN, 1), 2, 800, 600},
      {"start clicked", appConfigOnItem, 1000, mouse(WM_MOUSE_LEFT_DOWN, 1), 1, 800, 600},
      {"start released", appConfigOnItem, 1000, mouse(WM_MOUSE_LEFT_UP, 0), 0, 800, 600},
      {"1280 x 720 clicked", appConfigOnItem, 103, mouse(WM_MOUSE_LEFT_DOWN, 1), 0, 1280, 720},
      {"moved over 1920 x 1200 held", appConfigOnItem, 110, mouse(WM_MOUSE_MOVE, 1), 0, 1920, 1200},
      {"right button on 1280 x 720", appConfigOnItem, 103, mouse(WM_MOUSE_RIGHT_DOWN, 0), 0, 800, 600},
      {"label clicked", appConfigOnItem, 0, mouse(WM_MOUSE_LEFT_DOWN, 1), 0, 800, 600},
      {"box: Return pressed", appMessageOnItem, 23, key(WM_KEY_DOWN, 51), 0, 800, 600},
      {"box: second Return released", appMessageOnItem, 23, key(WM_KEY_UP, 92), 1, 800, 600},
      {"box: Escape released", appMessageOnItem, 23, key(WM_KEY_UP, 1), 1, 800, 600},
      {"box: other key released", appMessageOnItem, 23, key(WM_KEY_UP, 40), 0, 800, 600},
      {"box: close clicked", appMessageOnItem, 23, mouse(WM_MOUSE_LEFT_DOWN, 1), 1, 800, 600},
      {"box: text clicked", appMessageOnItem, 100, mouse(WM_MOUSE_LEFT_DOWN, 1), 0, 800, 600},
      {"box: closed", appMessageOnItem, 100, window(WM_WINDOW_CLOSE), 1, 800, 600},
  };
  // Only the ID is filled in: the callbacks tell the items apart by it.
  widget_item_t item{};
  for (Case c : cases) {
    // Reset for each case, so that a state of 0 and a size of 800 x 600 afterwards mean that the
    // event changed nothing.
    appDialogState = 0;
    appWidth = 800;
    appHeight = 600;
    item.id = c.id;
    EXPECT_EQ(c.callback(&item, &c.event), 0) << c.what;
    EXPECT_EQ((std::vector<int32_t>{appDialogState, appWidth, appHeight}),
              (std::vector<int32_t>{c.state, c.width, c.height}))
        << c.what;
  }
}

TEST_F(SetupFake, UnattendedMessageBoxPrintsAndReturns) {
  startWm();
  setuptest::EnvVar unattended("QUELL_MSGBOX", "stderr");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(appMessageBox("File not found: loadbar.ife."), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tiravo: File not found: loadbar.ife.\n"), std::string::npos) << err;
  // The dialog's description is loaded even though nobody will see it, and the text is still put
  // into item 100.
  ASSERT_NE(appMessageSet, nullptr);
  EXPECT_STREQ(wdgGetById(appMessageSet, 100)->title, "File not found: loadbar.ife.");
  EXPECT_TRUE(fake->boxes.empty());
  // The text is cut to 255 characters.
  ::testing::internal::CaptureStderr();
  // Reuses the box with a new text; stderr is captured again only to keep the long line out of the
  // test output.
  appMessageBox(std::string(300, 'm'));
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(wdgGetById(appMessageSet, 100)->title), std::string(255, 'm'));
}

TEST_F(SetupFake, WithoutAMessageBoxTheTextGoesToThePlatformBox) {
  startWm();
  base::testing::fileReset();  // no pack: "msgbox.xml" cannot be opened
  EXPECT_EQ(appMessageBox("File not found: msgbox.xml."), 0);
  // With no set loaded there is no dialog to show, so the text takes the other path, to the
  // backend's own box.
  EXPECT_EQ(appMessageSet, nullptr);
  // Has to be an ASSERT: the next lines index the first box, which must exist.
  ASSERT_EQ(fake->boxes.size(), 1u);
  EXPECT_EQ(fake->boxes[0].first, "Error!");
  EXPECT_EQ(fake->boxes[0].second, "File not found: msgbox.xml.");
}

}  // namespace
