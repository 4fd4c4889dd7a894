// The show started in the test's own process, as tiravo starts it: the unit
// set-ups, then the main program's start-up on the build's stand-in packs
// (the test program lies beside them), with "-default" so no dialog shows
// and the log in a file of the test's own. Frames then run one by one.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/base.h"
#include "base/testing.h"
#include "app/random.h"
#include "app/timeline/blocks.h"
#include "tests/base/temp_folder.h"
#include "tests/tm/gl_window.h"
#include "tiravie/tiravie.h"
#include "tools/dataset/dataset.h"

namespace showtest {

// Key and window events for the show window, taken by the next pump.
inline void pushKey(SDL_Scancode key, bool down) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(appWindow->nativeWindow));
  e.key.keysym.scancode = key;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}
inline void pushClose() {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(reinterpret_cast<SDL_Window*>(appWindow->nativeWindow));
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  ASSERT_EQ(SDL_PushEvent(&e), 1);
}


class GlShow : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set (source scripts/xvfb-env)";
    if (!std::ifstream(QUELL_BIN_DIR "/tiravo.dat") || !std::ifstream(QUELL_BIN_DIR "/vendix.dat"))
      GTEST_SKIP() << "the build's stand-in packs are missing";
    SYS_DbgLogFile(logPath_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
    started_ = true;
  }
  void TearDown() override {
    base::testing::timerSetStep(0);
    if (!started_) return;
    gltest::pinDrivers();
    mainShutdown();
    // The option words, the movie and the packs are the test's own: the
    // next test starts from none. The movie goes first, as it holds the
    // movie pack's catalog.
    base::testing::cfgReset();
    tiravie::testing::reset();
    base::testing::fileReset();
    // The start-up made appOnError the base library's error callback: left
    // there, a later test's missing file would end the process in its box.
    errSetCallback(nullptr);
  }

  // The unit set-ups and the option words, then the first half of start-up.
  void openShow(std::initializer_list<const char*> options) {
    // The first word names the program, whose folder holds the packs; the
    // show runs in that folder, as the start-up unit puts it there.
    SYS_CfgAdd(QUELL_BIN_DIR "/app_tests");
    ASSERT_EQ(chdir(QUELL_BIN_DIR), 0);
    for (const char* word : options) SYS_CfgAdd(word);
    mainUnitSetup();
    mainOpenWindow();
    ASSERT_NE(appWindow, nullptr);
  }
  void startShow(std::initializer_list<const char*> options) {
    openShow(options);
    if (HasFatalFailure()) return;
    mainLoad();
  }

  // Draws the frame at show time t (up to the swap, which frameAt makes):
  // the stepped clock set to t, one reading per frame.
  void drawAt(int32_t t) {
    base::testing::timerSetStep(1);
    SYS_TimerReset();
    SYS_TimerSetAdjust(-t);
    mainDrawFrame();
    ASSERT_EQ(showTime, t);
  }
  void frameAt(int32_t t) {
    drawAt(t);
    mainPresentFrame();
  }

  std::string log() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    std::erase(text, '\r');
    return text;
  }

  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const std::string logPath_ = folder_.file("show_log.txt");
  bool started_ = false;
};

// The show started for the drawing tests of the bars: frames stepped up to
// a time, the back buffer read, the show's submit path checked against the
// immediate-mode calls, and a texture's movie frame code.
class GlBars : public GlShow {
 protected:
  void SetUp() override {
    GlShow::SetUp();
    if (IsSkipped()) return;
    startShow({"-default"});
    if (HasFatalFailure()) return;
    // The stand-in dialog has "windowed" ticked: the 1024 x 576 window.
    ASSERT_EQ(screenWidth, 1024);
    ASSERT_EQ(screenHeight, 576);
  }
  void TearDown() override {
    setSubmitPath(SubmitPath::arrays);
    GlShow::TearDown();
  }

  // Frames every step ms from `from` up to (not including) `to`.
  void stepFrames(int32_t from, int32_t to, int32_t step) {
    for (int32_t t = from; t < to; t += step) frameAt(t);
  }

  static std::vector<uint8_t> backBuffer(GLenum format = GL_RGBA) {
    const size_t channels = format == GL_RGB ? 3 : 4;
    std::vector<uint8_t> pixels(size_t(screenWidth) * size_t(screenHeight) * channels);
    app::gl::glReadBuffer(GL_BACK);
    app::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    app::gl::glReadPixels(0, 0, screenWidth, screenHeight, format, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
  }

  // The frame at t drawn by the show's path and again, from the same
  // generator state (and whatever `restore` puts back), by the
  // immediate-mode calls: the two must agree to the byte.
  void expectPathsAgree(int32_t t, const std::function<void()>& restore = {}) {
    const std::mt19937 generator = app::random_detail::generator;
    setSubmitPath(SubmitPath::arrays);
    drawAt(t);
    const std::vector<uint8_t> arrays = backBuffer();
    mainPresentFrame();
    app::random_detail::generator = generator;
    if (restore) restore();
    setSubmitPath(SubmitPath::immediate);
    drawAt(t);
    const std::vector<uint8_t> immediate = backBuffer();
    mainPresentFrame();
    setSubmitPath(SubmitPath::arrays);
    size_t differ = 0;
    for (size_t i = 0; i < arrays.size(); ++i) differ += arrays[i] != immediate[i];
    EXPECT_EQ(differ, 0u) << "bytes differing at show time " << t;
  }

  // From `start`, frames every `step` ms up to each time into the section
  // in turn, and at each the two paths compared (by the fixture's own
  // expectPathsAgree, which a bar's fixture may extend).
  template <typename Compare>
  void expectPathsAgreeThrough(int32_t start, std::span<const int32_t> times, int32_t step, Compare compare) {
    int32_t at = start;
    for (int32_t r : times) {
      stepFrames(at, start + r, step);
      compare(start + r);
      at = start + r + 1;
    }
  }

  // The frame code the stand-in movie wrote into the texture's pixels.
  static int32_t textureCode(uint32_t texture) {
    std::vector<uint8_t> texels(static_cast<size_t>(TIRAVIE_FRAME_BYTES));
    app::gl::glBindTexture(GL_TEXTURE_2D, texture);
    app::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    app::gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels.data());
    return dataset::readFrameCode(texels);
  }
};

}  // namespace showtest
