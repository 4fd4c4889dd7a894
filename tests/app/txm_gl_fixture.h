// One small window with the production's GL set for the registry and layer
// tests under Xvfb: made once per test process, with the capability check
// run, and a helper to read a pixel of the back buffer.
#pragma once

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "base/base.h"
#include "tests/tm/gl_window.h"
#include "wm/wm.h"

namespace txmtest {

// The production's GL and GLU entry points bound (once per process) and
// the extensions read for the window's new context.
inline void bindProductionGl() {
  static const bool bound = [] {
    glUnitInit();
    gluUnitInit();
    return true;
  }();
  (void)bound;
  glInitExt();
}

inline constexpr int kW = 128, kH = 72;  // the layers' 1280 x 720 space, a tenth

class GlWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = gltest::openWindow(kW, kH);
    if (!window_) GTEST_SKIP() << "no window (source scripts/xvfb-env for a display)";
    bindProductionGl();
    savedMax_ = app::gl::glMaxTextureSize;
    namespace gl = app::gl;
    gl::glViewport(0, 0, kW, kH);
    gl::glDisable(GL_BLEND);
    gl::glDisable(GL_TEXTURE_2D);
    gl::glClearColor(0, 0, 0, 1);
    gl::glClear(GL_COLOR_BUFFER_BIT);
    gl::glReadBuffer(GL_BACK);
  }
  void TearDown() override {
    app::gl::glMaxTextureSize = savedMax_;
    if (window_) wmDestroyWindow(window_);
    window_ = nullptr;
  }

  // The pixel at (x, y), counted from the bottom left, as RGBA bytes.
  static void pixel(int x, int y, uint8_t out[4]) {
    app::gl::glFinish();
    app::gl::glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, out);
  }
  static GLint levelParameter(int level, GLenum name) {
    GLint v = -1;
    app::gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &v);
    return v;
  }
  static GLint parameter(GLenum name) {
    GLint v = -1;
    app::gl::glGetTexParameteriv(GL_TEXTURE_2D, name, &v);
    return v;
  }

  wm_window_t* window_ = nullptr;
  int32_t savedMax_ = 0;
};

}  // namespace txmtest
