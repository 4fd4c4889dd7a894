// The window manager for real, under Xvfb with Mesa: a centred 1024x576
// window with its class and title, the fixed pixel format and a current
// context, a cleared colour read back, a swap, the renderer's log lines and
// memory, the 16-bit pixel-format branch, the screen-saver switch and swap
// control.
#include <SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "base/base.h"
#include "base/testing.h"
#include "platform/posix/msgbox.h"
#include "platform/video/video.h"
#include "tests/base/temp_folder.h"
#include "wm/internal.h"
#include "wm/wm.h"

// Last: the X headers define short macros (None, Status, Bool) that the
// headers above must not see.
#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace {

// The names the X server holds for one window: its class (WM_CLASS) and its
// title in both properties (WM_NAME, _NET_WM_NAME). The server is asked about
// that window alone, so windows that other test processes open and close on
// the same display meanwhile change nothing; and on the connection SDL made
// the window with, so every request SDL sent for it has reached the server
// before these are answered.
struct XNames {
  std::string resName, resClass, wmName, netWmName;
};

struct XFreeDeleter {
  void operator()(void* p) const {
    if (p) XFree(p);
  }
};
using XOwned = std::unique_ptr<char, XFreeDeleter>;

std::string textOf(const XOwned& p) { return p ? p.get() : ""; }

XNames xNamesOf(const wm_window_t* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(reinterpret_cast<SDL_Window*>(window->nativeWindow), &info) ||
      info.subsystem != SDL_SYSWM_X11) {
    ADD_FAILURE() << "no X11 window: " << SDL_GetError();
    return {};
  }
  Display* dpy = info.info.x11.display;
  const Window xid = info.info.x11.window;
  XNames names;
  XClassHint hint{};
  if (XGetClassHint(dpy, xid, &hint)) {
    names.resName = textOf(XOwned(hint.res_name));
    names.resClass = textOf(XOwned(hint.res_class));
  }
  char* wmName = nullptr;
  if (XFetchName(dpy, xid, &wmName)) names.wmName = textOf(XOwned(wmName));
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, xid, XInternAtom(dpy, "_NET_WM_NAME", False), 0, 1024, False,
                         XInternAtom(dpy, "UTF8_STRING", False), &type, &format, &count, &after,
                         &data) == Success) {
    const XOwned owned(reinterpret_cast<char*>(data));
    if (owned && format == 8) names.netWmName.assign(owned.get(), count);
  }
  return names;
}

struct GlFns {
  void* lib = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
  template <class F>
  F get(const char* name) {
    return reinterpret_cast<F>(lib ? dlsym(lib, name) : nullptr);
  }
};

// Opens the display or skips the test; a macro, so the skip returns from the
// test body itself.
#define OPEN_OR_SKIP(var) \
  if (!open(var)) GTEST_SKIP() << var " is not set (source scripts/xvfb-env)"

// One display per test: the backend is made fresh on the display asked for
// and closed at the end, so each test starts SDL's video anew.
class GlWm : public ::testing::Test {
 protected:
  // Opens the display named by the variable; false when it is not set, and
  // the test skips.
  bool open(const char* displayVar) {
    const char* display = std::getenv(displayVar);
    if (!display || !*display) return false;
    savedDisplay_ = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    setenv("DISPLAY", display, 1);
    wm::testing::reset();
    wm::testing::resetModes();
    wm::testing::resetSwapInterval();
    vid::setBackend(vid::makeSdlBackend());
    SYS_DbgLogFile(logPath_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
    opened_ = true;
    return true;
  }
  void TearDown() override {
    if (!opened_) return;
    wm::testing::reset();
    plat::setMessageBoxHook(nullptr);
    vid::setBackend(nullptr);
    base::testing::logReset();
    setenv("DISPLAY", savedDisplay_.c_str(), 1);
  }
  std::string log() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Clears to a colour and reads the centre pixel back from the back buffer.
  void clearAndRead(float r, float g, float b, unsigned char out[4]) {
    auto clearColor = gl.get<void (*)(float, float, float, float)>("glClearColor");
    auto clear = gl.get<void (*)(unsigned)>("glClear");
    auto readPixels =
        gl.get<void (*)(int, int, int, int, unsigned, unsigned, void*)>("glReadPixels");
    auto readBuffer = gl.get<void (*)(unsigned)>("glReadBuffer");
    auto finish = gl.get<void (*)()>("glFinish");
    ASSERT_TRUE(clearColor && clear && readPixels && readBuffer && finish);
    clearColor(r, g, b, 1.0f);
    clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    finish();
    readBuffer(GL_BACK);
    readPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  // The window's descriptor and the bits the current context really has.
  struct Surface {
    int32_t colorBits, alphaBits, red, green, blue;
  };
  void expectSurface(const wm_window_t* w, const Surface& s) {
    EXPECT_EQ(w->pixelFormatDescriptor.colorBits, s.colorBits);
    EXPECT_EQ(w->pixelFormatDescriptor.alphaBits, s.alphaBits);
    EXPECT_EQ(w->pixelFormatDescriptor.depthBits, 24);
    EXPECT_EQ(glInt(GL_RED_BITS), s.red);
    EXPECT_EQ(glInt(GL_GREEN_BITS), s.green);
    EXPECT_EQ(glInt(GL_BLUE_BITS), s.blue);
    EXPECT_EQ(glInt(GL_ALPHA_BITS), s.alphaBits);
    EXPECT_GE(glInt(GL_DEPTH_BITS), 24);
    EXPECT_EQ(glInt(GL_DOUBLEBUFFER), 1);
  }
  // A clear to a primary colour mix reads back exactly.
  void expectClearReadsBack(bool r, bool g, bool b) {
    unsigned char px[4] = {};
    clearAndRead(r, g, b, px);
    EXPECT_EQ(px[0], r ? 255 : 0);
    EXPECT_EQ(px[1], g ? 255 : 0);
    EXPECT_EQ(px[2], b ? 255 : 0);
  }
  int32_t glInt(unsigned name) {
    auto getIntegerv = gl.get<void (*)(unsigned, int*)>("glGetIntegerv");
    int v = -1;
    if (getIntegerv) getIntegerv(name, &v);
    return v;
  }

  GlFns gl;

 private:
  bool opened_ = false;
  std::string savedDisplay_;
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const std::string logPath_ = folder_.file("log.txt");
};

TEST_F(GlWm, CentredWindowHasACurrentContextClearsReadsBackAndSwaps) {
  OPEN_OR_SKIP("DISPLAY");
  ASSERT_EQ(wmInit(), 0) << errGetLastError();
  const int32_t dw = static_cast<int32_t>(wmOptions(nullptr, WM_OPT_DESKTOP_WIDTH, 0));
  const int32_t dh = static_cast<int32_t>(wmOptions(nullptr, WM_OPT_DESKTOP_HEIGHT, 0));
  ASSERT_GT(dw, 1024);
  ASSERT_GT(dh, 576);
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_DESKTOP_BPP, 0), 32);  // a 24-bit visual is a 32-bit mode

  wm_window_t* w = wmNewWindow((dw - 1024) / 2, (dh - 576) / 2, 1024, 576);
  ASSERT_NE(w, nullptr);
  wmOptions(w, WM_OPT_TITLE, reinterpret_cast<intptr_t>("Quellory - tiravo!"));
  ASSERT_EQ(wmShowWindow(w), 0) << errGetLastError();
  wmPumpMessages();

  EXPECT_EQ(vid::backend().geometry(w->nativeWindow),
            (vid::Rect{(dw - 1024) / 2, (dh - 576) / 2, 1024, 576}));
  EXPECT_NE(SDL_GL_GetCurrentContext(), nullptr);
  // The window's class and title, as the X server holds them for it.
  const XNames names = xNamesOf(w);
  EXPECT_EQ(names.resName, "Quellory");
  EXPECT_EQ(names.resClass, "Quellory");
  EXPECT_EQ(names.wmName, "Quellory - tiravo!");
  EXPECT_EQ(names.netWmName, "Quellory - tiravo!");
  EXPECT_EQ(reinterpret_cast<uintptr_t>(SDL_GL_GetCurrentContext()), w->glContext);
  expectSurface(w, {24, 8, 8, 8, 8});
  expectClearReadsBack(true, false, true);
  EXPECT_EQ(wmSwapBuffers(w), 1);
  EXPECT_EQ(wmMakeCurrent(w), 1);

  const std::string text = log();
  for (const char* line :
       {"- GL_VENDOR: ", "- GL_RENDERER: ", "- GL_VERSION: ", "- GL_SHADING_LANGUAGE_VERSION: ",
        "- GL_EXTENSIONS: GL_", "- GL_MAX_TEXTURE_UNITS: ", "- GL_MAX_VERTEX_ATTRIBS_ARB: ",
        "- GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB: ", "- GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS_ARB: ",
        "- GL_MAX_VARYING_FLOATS_ARB: ", "- GL_MAX_TEXTURE_IMAGE_UNITS_ARB: ",
        "- GL_MAX_TEXTURE_COORDS_ARB: ", "- GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB: ",
        "- GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB: "})
    EXPECT_NE(text.find(line), std::string::npos) << line;
  EXPECT_NE(text.find("- GL_RENDERER: llvmpipe"), std::string::npos);
  EXPECT_NE(text.find("[wm][wm/wm.cpp:"), std::string::npos);

  EXPECT_EQ(wmDestroyWindow(w), 0);
  EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
}

TEST_F(GlWm, AWindowShownAgainKeepsItsTextures) {
  OPEN_OR_SKIP("DISPLAY");
  ASSERT_EQ(wmInit(), 0);
  auto genTextures = gl.get<void (*)(int, unsigned*)>("glGenTextures");
  auto bindTexture = gl.get<void (*)(unsigned, unsigned)>("glBindTexture");
  auto isTexture = gl.get<unsigned char (*)(unsigned)>("glIsTexture");
  ASSERT_TRUE(genTextures && bindTexture && isTexture);
  wm_window_t* w = wmNewWindow(0, 0, 64, 64);
  ASSERT_EQ(wmShowWindow(w), 0);
  unsigned name = 0;
  genTextures(1, &name);
  bindTexture(GL_TEXTURE_2D, name);
  ASSERT_TRUE(isTexture(name));
  for (bool releasedFirst : {false, true}) {
    SCOPED_TRACE(releasedFirst ? "no context current" : "its context current");
    if (releasedFirst) SDL_GL_MakeCurrent(nullptr, nullptr);
    wmHideWindow(w);
    ASSERT_EQ(wmShowWindow(w), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(SDL_GL_GetCurrentContext()), w->glContext);
    EXPECT_TRUE(isTexture(name));
  }
  wmDestroyWindow(w);
}

TEST_F(GlWm, AdapterNameAndVideoMemoryComeFromTheRenderer) {
  OPEN_OR_SKIP("DISPLAY");
  ASSERT_EQ(wmInit(), 0);
  EXPECT_GT(wmOptions(nullptr, WM_OPT_VIDEO_MEMORY, 0), 0);
  auto name = reinterpret_cast<const char*>(wmOptions(nullptr, WM_OPT_DRIVER_NAME, 0));
  ASSERT_NE(name, nullptr);
  EXPECT_NE(std::string(name).find("llvmpipe"), std::string::npos) << name;
  EXPECT_NE(log().find("Total video memory: "), std::string::npos);
}

TEST_F(GlWm, SixteenBitDesktopGetsASixteenBitFormatWithoutAlpha) {
  OPEN_OR_SKIP("QUELL_DISPLAY16");
  // Only what a window needs: the screen-saver test owns this display's
  // saver settings, and the full start would switch them off.
  ASSERT_EQ(wglInit(), 0);
  ASSERT_EQ(dmInit(), 0);
  EXPECT_EQ(wmOptions(nullptr, WM_OPT_DESKTOP_BPP, 0), 16);
  wm_window_t* w = wmNewWindow(0, 0, 64, 64);
  ASSERT_EQ(wmShowWindow(w), 0) << errGetLastError();
  expectSurface(w, {16, 0, 5, 6, 5});
  expectClearReadsBack(false, true, false);
  wmDestroyWindow(w);
}

// The hold is SDL's, for this process alone: the user's own settings read
// the same while it holds and after it is lifted. (The show's desktop tests
// watch an idle screen on a server of their own blank or stay dark.)
TEST_F(GlWm, ScreenSaverHoldLeavesTheUsersSettings) {
  OPEN_OR_SKIP("QUELL_DISPLAY16");
  vid::Backend& v = vid::backend();
  const auto saver = v.saverActive(vid::Saver::screenSaver);
  const auto power = v.saverActive(vid::Saver::powerOff);
  ASSERT_TRUE(saver.has_value());
  dpmsInit();
  dpmsEnable(0);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  EXPECT_EQ(v.saverActive(vid::Saver::screenSaver), saver);
  EXPECT_EQ(v.saverActive(vid::Saver::powerOff), power);
  dpmsDone();
  EXPECT_EQ(SDL_IsScreenSaverEnabled(), *saver != 0);
  EXPECT_EQ(v.saverActive(vid::Saver::screenSaver), saver);
  EXPECT_EQ(v.saverActive(vid::Saver::powerOff), power);
}

TEST_F(GlWm, SwapControlOnlyWhereTheRendererOffersIt) {
  OPEN_OR_SKIP("DISPLAY");
  ASSERT_EQ(wmInit(), 0);
  wm_window_t* w = wmNewWindow(0, 0, 64, 64);
  ASSERT_EQ(wmShowWindow(w), 0);
  const std::string ext = vid::backend().glxExtensions();
  EXPECT_NE(ext.find("GLX_"), std::string::npos);
  auto fn = wglShimGetProcAddress("wglSwapIntervalEXT");
  EXPECT_EQ(fn != nullptr, wglHasSwapControl() != 0) << ext;
  // A GL name of the current context resolves.
  EXPECT_NE(wglShimGetProcAddress("glActiveTextureARB"), nullptr);
  wmDestroyWindow(w);
}

}  // namespace
