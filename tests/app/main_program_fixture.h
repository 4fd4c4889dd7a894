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
#include <initializer_list>
#include <sstream>
#include <string>

#include "app/app.h"
#include "base/base.h"
#include "base/testing.h"
#include "tests/tm/gl_window.h"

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
    logPath_ = ::testing::TempDir() + "show_log_" + std::to_string(getpid()) + ".txt";
    std::remove(logPath_.c_str());
    SYS_DbgLogFile(logPath_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
    started_ = true;
  }
  void TearDown() override {
    base::testing::timerSetStep(0);
    if (!started_) return;
    gltest::pinDrivers();
    mainShutdown();
    std::remove(logPath_.c_str());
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

  std::string logPath_;
  bool started_ = false;
};

}  // namespace showtest
