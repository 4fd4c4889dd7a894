// The set-up and its dialogs for real, under Xvfb with Mesa and the build's
// main pack: the show's window made with "default", and the two dialogs
// driven by SDL events pushed in-process. The events are pushed when the
// dialog's window is shown and, stage by stage, each time the window
// manager has taken every waiting event, so a test can look at the
// dialog's state between a key's press and its release.
#include <SDL.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <gmock/gmock.h>

#include "platform/video/video.h"
#include "setup_fixture.h"
#include "tests/tm/gl_window.h"

namespace {

using setuptest::EnvVar;

// The SDL backend with scripted input: stage 0 runs when a window is shown,
// each later stage when the event queue has run dry, after noting the
// dialog state it found.
class Scripted final : public vid::Backend {
 public:
  explicit Scripted(std::unique_ptr<vid::Backend> real) : real_(std::move(real)) {}
  using Stage = std::function<void(vid::WindowId)>;
  std::vector<int32_t> statesSeen;  // appDialogState before each later stage

  // The stages of the next window shown.
  void play(std::vector<Stage> stages) {
    stages_ = std::move(stages);
    next_ = 0;
    statesSeen.clear();
  }

  void showWindow(vid::WindowId w) override {
    real_->showWindow(w);
    shown_ = w;
    if (next_ == 0) runStage();
  }
  bool pollEvent(vid::Event& e) override {
    if (real_->pollEvent(e)) return true;
    if (shown_ && next_ > 0 && next_ < stages_.size()) {
      statesSeen.push_back(appDialogState);
      runStage();
    }
    return false;
  }

  std::optional<vid::Mode> desktopMode() override { return real_->desktopMode(); }
  std::optional<vid::Mode> mode(int32_t i) override { return real_->mode(i); }
  bool applyMode(vid::WindowId w, const vid::Mode& m) override { return real_->applyMode(w, m); }
  bool restoreMode() override { return real_->restoreMode(); }
  bool restoreModeFromAnyThread() override { return real_->restoreModeFromAnyThread(); }
  bool setDesktopFullscreen(vid::WindowId w, bool on) override { return real_->setDesktopFullscreen(w, on); }
  vid::WindowId createWindow(const vid::WindowDesc& d) override { return real_->createWindow(d); }
  void destroyWindow(vid::WindowId w) override { real_->destroyWindow(w); }
  void hideWindow(vid::WindowId w) override { real_->hideWindow(w); }
  void setTitle(vid::WindowId w, const std::string& t) override { real_->setTitle(w, t); }
  void setGeometry(vid::WindowId w, const vid::Rect& r) override { real_->setGeometry(w, r); }
  vid::Rect geometry(vid::WindowId w) override { return real_->geometry(w); }
  void setStyle(vid::WindowId w, bool b, bool r) override { real_->setStyle(w, b, r); }
  void setCursorVisible(bool v) override { real_->setCursorVisible(v); }
  std::optional<vid::PixelFormat> surfaceFormat(vid::WindowId w) override { return real_->surfaceFormat(w); }
  vid::ContextId createContext(vid::WindowId w) override { return real_->createContext(w); }
  bool makeCurrent(vid::WindowId w, vid::ContextId c) override { return real_->makeCurrent(w, c); }
  void deleteContext(vid::ContextId c) override { real_->deleteContext(c); }
  bool swapBuffers(vid::WindowId w) override { return real_->swapBuffers(w); }
  void* glProcAddress(const char* n) override { return real_->glProcAddress(n); }
  std::string glxExtensions() override { return real_->glxExtensions(); }
  bool setSwapInterval(int32_t i) override { return real_->setSwapInterval(i); }
  std::optional<int32_t> saverActive(vid::Saver s) override { return real_->saverActive(s); }
  bool setSaverActive(vid::Saver s, int32_t on) override { return real_->setSaverActive(s, on); }
  std::optional<std::string> rendererName() override { return real_->rendererName(); }
  std::optional<std::string> rendererVendor() override { return real_->rendererVendor(); }
  std::optional<int32_t> videoMemoryMB() override { return real_->videoMemoryMB(); }
  bool displayMissing() override { return real_->displayMissing(); }
  // The platform's box is noted; shown only when it cannot wait for a click.
  void messageBox(const char* c, const char* t, int32_t i) override {
    boxes.push_back(std::string(c) + ": " + t);
    if (vid::messageBoxToStderr()) real_->messageBox(c, t, i);
  }
  std::vector<std::string> boxes;

 private:
  void runStage() {
    if (next_ < stages_.size()) stages_[next_++](shown_);
  }
  std::unique_ptr<vid::Backend> real_;
  std::vector<Stage> stages_;
  vid::WindowId shown_ = 0;
  size_t next_ = 0;
};

uint32_t sdlId(vid::WindowId w) { return SDL_GetWindowID(reinterpret_cast<SDL_Window*>(w)); }

void pushKey(vid::WindowId w, SDL_Scancode code, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = sdlId(w);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.scancode = code;
  SDL_PushEvent(&e);
}

void pushClose(vid::WindowId w) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = sdlId(w);
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  SDL_PushEvent(&e);
}

// A left click in the middle of the item.
void pushClick(vid::WindowId w, SYS_List_p set, int32_t id) {
  widget_item_p it = wdgGetById(set, id);
  ASSERT_NE(it, nullptr) << id;
  for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
    SDL_Event e{};
    e.type = type;
    e.button.windowID = sdlId(w);
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = it->x + 8;
    e.button.y = it->y + it->height / 2;
    SDL_PushEvent(&e);
  }
}

class GlSetup : public ::testing::Test, protected setuptest::SetupState {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set (source scripts/xvfb-env)";
    wmWasStarted_ = wmOpenGLLib != 0;
    wm::testing::reset();
    auto s = std::make_unique<Scripted>(vid::makeSdlBackend());
    script = s.get();
    vid::setBackend(std::move(s));
    ASSERT_EQ(wmInit(), 0);
    static const bool bound = [] {
      glUnitInit();
      gluUnitInit();
      return true;
    }();
    (void)bound;
    opened_ = true;
    begin("setup_gl_log");
    if (!mounted_) GTEST_SKIP() << "the build's tiravo.dat is missing";
  }
  void TearDown() override {
    if (!opened_) return;
    gltest::pinDrivers();
    if (appWindow) appDestroyWindow();
    end();
    app::testing::registryReset();
    wmDone();
    wm::testing::reset();
    vid::setBackend(nullptr);
    // The GL tests start the window manager once per process: started again,
    // on the display's own backend, when this test found it started.
    if (wmWasStarted_) {
      EXPECT_EQ(wmInit(), 0);
    }
  }
  // Loads the configuration set now, so the stages can find its items.
  void loadConfig() {
    ASSERT_EQ(appDialogInit(), 0);
    appConfigSet = wdgLoad(WDG_SOURCE_FILE, "cfg.xml");
    ASSERT_NE(appConfigSet, nullptr);
    wdgSetCallback(appConfigSet, appConfigOnItem);
  }

  Scripted* script = nullptr;
  bool opened_ = false;
  bool wmWasStarted_ = false;
};

TEST_F(GlSetup, DefaultMakesTheWindowedShowWithNoDialog) {
  SYS_CfgAdd("-default");
  int32_t w = 800, h = 600, fs = 1;
  appCreateWindow("Quellory - tiravo!", w, h, fs);
  ASSERT_NE(appWindow, nullptr);
  EXPECT_EQ((std::vector<int32_t>{w, h, fs}), (std::vector<int32_t>{1024, 576, 0}));
  // The dialog never showed.
  EXPECT_EQ(wdgGetByType(appConfigSet, WDG_WINDOW)->window->nativeWindow, 0u);
  EXPECT_TRUE(script->statesSeen.empty());

  const vid::Rect at = vid::backend().geometry(appWindow->nativeWindow);
  EXPECT_EQ(at, (vid::Rect{448, 252, 1024, 576}));
  EXPECT_STREQ(SDL_GetWindowTitle(reinterpret_cast<SDL_Window*>(appWindow->nativeWindow)), "Quellory - tiravo!");
  EXPECT_EQ(appWindow->callback, &appOnWindowEvent);

  // The four frames were black.
  namespace gl = app::gl;
  uint8_t px[4] = {1, 1, 1, 1};
  gl::glReadBuffer(GL_FRONT);
  for (auto [x, y] : {std::pair{0, 0}, {512, 288}, {1023, 575}}) {
    gl::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{0, 0, 0})) << x << "," << y;
  }

  EXPECT_EQ(missingInOrder({"creatwindow", "[cfg] yep.", "[cfg] - 1920x1080 32bits", "[cfg] width: 1024",
                            "[cfg] height: 576", "[cfg] windowed: true", "[cfg] vsync on", "[cfg] sound on",
                            "[cfg] texture quality high", "creatwindow2", " - set view mode."}),
            "");

  // A resize puts the viewport over the new size.
  wm_event_t resize{};
  resize.type = WM_EVENT_WINDOW;
  resize.window = appWindow;
  resize.conf.action = WM_WINDOW_CONF;
  resize.conf.width = 640;
  resize.conf.height = 360;
  gl::glViewport(5, 5, 10, 10);
  EXPECT_EQ(appOnWindowEvent(&resize), 0);
  GLint vp[4] = {};
  gl::glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ((std::vector<GLint>{vp[0], vp[1], vp[2], vp[3]}), (std::vector<GLint>{0, 0, 640, 360}));
}

TEST_F(GlSetup, ReturnStartsOnItsReleaseNotItsPress) {
  script->play({[](vid::WindowId w) { pushKey(w, SDL_SCANCODE_RETURN, true); },
                [](vid::WindowId w) { pushKey(w, SDL_SCANCODE_RETURN, false); }});
  EXPECT_EQ(appConfigDialog(), 0);
  EXPECT_EQ(script->statesSeen, std::vector<int32_t>{0});  // after the press
  EXPECT_EQ(appDialogState, 1);
  // Hidden again.
  EXPECT_FALSE(SDL_GetWindowFlags(reinterpret_cast<SDL_Window*>(
                   wdgGetByType(appConfigSet, WDG_WINDOW)->window->nativeWindow)) &
               SDL_WINDOW_SHOWN);
}

// Errors the dialog's loop takes: one GLU knows, one it does not.
std::vector<GLenum> gPendingErrors;
GLenum scriptedGetError() {
  if (gPendingErrors.empty()) return GL_NO_ERROR;
  const GLenum e = gPendingErrors.front();
  gPendingErrors.erase(gPendingErrors.begin());
  return e;
}

TEST_F(GlSetup, TheDialogLogsEveryPendingGlError) {
  const auto saved = app::gl::glGetError;
  app::gl::glGetError = scriptedGetError;
  gPendingErrors = {GL_INVALID_ENUM, 12345};
  script->play({[](vid::WindowId w) { pushKey(w, SDL_SCANCODE_RETURN, true); },
                [](vid::WindowId w) { pushKey(w, SDL_SCANCODE_RETURN, false); }});
  const int32_t rc = appConfigDialog();
  app::gl::glGetError = saved;
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(gPendingErrors.empty());
  const std::string known = reinterpret_cast<const char*>(app::gl::gluErrorString(GL_INVALID_ENUM));
  EXPECT_EQ(missingInOrder({known, "12345", "[cfg] width: 1024"}), "");
}

// Clicks on the dialog's items, then a click on start.
struct Clicks {
  const char* name;
  std::vector<int32_t> clicks;
  int32_t midWidth, midHeight, lastValue;  // before start: the size and the last item's value
  int32_t width, height, fullscreen, aspect, noSound, vsync;
};
class GlSetupClicks : public GlSetup, public ::testing::WithParamInterface<Clicks> {};

TEST_P(GlSetupClicks, SetTheChoices) {
  const Clicks& c = GetParam();
  loadConfig();
  std::vector<int32_t> mid;
  script->play({[&](vid::WindowId w) {
                  for (int32_t id : c.clicks) pushClick(w, appConfigSet, id);
                },
                [&](vid::WindowId w) {
                  mid = {appWidth, appHeight, wdgGetValueInt(wdgGetById(appConfigSet, c.clicks.back()))};
                  pushClick(w, appConfigSet, 1000);  // start
                }});
  EXPECT_EQ(appConfigDialog(), 0);
  EXPECT_EQ(mid, (std::vector<int32_t>{c.midWidth, c.midHeight, c.lastValue}));
  EXPECT_EQ((std::vector<int32_t>{appWidth, appHeight, appFullscreen, appAspect, appNoSound, appVSync}),
            (std::vector<int32_t>{c.width, c.height, c.fullscreen, c.aspect, c.noSound, c.vsync}));
  // The quality is the one read before the dialog showed.
  EXPECT_EQ(appTexQuality, 0);
}

INSTANTIATE_TEST_SUITE_P(
    GlItems, GlSetupClicks,
    ::testing::Values(Clicks{"Windowed1920", {109}, 1920, 1080, 1, 1024, 576, 0, 169, 0, 1},
                      Clicks{"FullScreen1920", {109, 122}, 1920, 1080, 0, 1920, 1080, 1, 43, 0, 1},
                      Clicks{"Silence", {120}, 800, 600, 1, 1024, 576, 0, 169, 1, 1},
                      Clicks{"NoVsync", {121}, 800, 600, 0, 1024, 576, 0, 169, 0, 0},
                      Clicks{"LowQualityIsNotTaken", {117}, 800, 600, 1, 1024, 576, 0, 169, 0, 1}),
    [](const ::testing::TestParamInfo<Clicks>& i) { return std::string(i.param.name); });

// Input that ends a dialog.
using Push = void (*)(vid::WindowId);
void pushEscape(vid::WindowId w) {
  pushKey(w, SDL_SCANCODE_ESCAPE, true);
  pushKey(w, SDL_SCANCODE_ESCAPE, false);
}
void releaseReturn(vid::WindowId w) { pushKey(w, SDL_SCANCODE_RETURN, false); }
void releaseEscape(vid::WindowId w) { pushKey(w, SDL_SCANCODE_ESCAPE, false); }
void clickClose(vid::WindowId w) { pushClick(w, appMessageSet, 23); }
struct Ending {
  const char* name;
  Push push;
};
std::string endingName(const ::testing::TestParamInfo<Ending>& i) { return i.param.name; }

class GlSetupQuit : public GlSetup, public ::testing::WithParamInterface<Ending> {};

TEST_P(GlSetupQuit, EndsWithCodeZeroAndNoStopProcedures) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SYS_AddExitProc("probe", 5, [] { std::fputs("[exit] stop procedure ran\n", stderr); });
  script->play({GetParam().push});
  EXPECT_EXIT(appConfigDialog(), ::testing::ExitedWithCode(0), ::testing::Not(::testing::HasSubstr("[exit]")));
}

INSTANTIATE_TEST_SUITE_P(GlDialog, GlSetupQuit,
                         ::testing::Values(Ending{"EscapeReleased", pushEscape}, Ending{"Closed", pushClose}),
                         endingName);

class GlSetupMessageBox : public GlSetup, public ::testing::WithParamInterface<Ending> {};

TEST_P(GlSetupMessageBox, ClosesOnThisNeverOnAPress) {
  EnvVar attended("QUELL_MSGBOX", nullptr);
  ASSERT_EQ(appDialogInit(), 0);
  ASSERT_NE(appMessageSet, nullptr);
  script->play({[](vid::WindowId w) {
                  pushKey(w, SDL_SCANCODE_RETURN, true);
                  pushKey(w, SDL_SCANCODE_ESCAPE, true);
                },
                GetParam().push});
  EXPECT_EQ(appMessageBox("File not found: loadbar.ife."), 0);
  EXPECT_EQ(script->statesSeen, std::vector<int32_t>{0});  // after the presses
  EXPECT_EQ(appDialogState, 1);
  EXPECT_STREQ(wdgGetById(appMessageSet, 100)->title, "File not found: loadbar.ife.");
}

// A message box wider than the display can make never comes up to take a
// key: the platform's box says the message instead, and the call returns.
TEST_F(GlSetup, AMessageBoxTheDisplayCannotMakeGivesThePlatformsBox) {
  EnvVar attended("QUELL_MSGBOX", nullptr);
  ASSERT_EQ(appDialogInit(), 0);
  ASSERT_NE(appMessageSet, nullptr);
  wdgUnload(appMessageSet);
  appMessageSet = wdgLoad(WDG_SOURCE_TEXT, setuptest::dialogText("msgbox.xml", {{"WIDTH=\"480\"", "WIDTH=\"20000\""}}).c_str());
  ASSERT_NE(appMessageSet, nullptr);
  wdgSetCallback(appMessageSet, appMessageOnItem);
  script->play({releaseEscape, releaseReturn});
  // In a child under an alarm: a box that waits for ever fails the case.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        alarm(60);
        const int32_t rc = appMessageBox("File not found: loadbar.ife.");
        const bool platformBox = script->boxes == std::vector<std::string>{"Error!: File not found: loadbar.ife."};
        std::_Exit(rc == 0 && platformBox ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(GlBox, GlSetupMessageBox,
                         ::testing::Values(Ending{"ReturnReleased", releaseReturn},
                                           Ending{"EscapeReleased", releaseEscape},
                                           Ending{"ClickOnClose", clickClose}, Ending{"Closed", pushClose}),
                         endingName);

}  // namespace
