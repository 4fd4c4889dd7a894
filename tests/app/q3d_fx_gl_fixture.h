// A window of a chosen size with the production's GL set and the extension
// check run, for the engine's effect tests under Xvfb. The window asks for 8
// stencil bits (the shadow volumes count into them); the setting goes back to
// 0 once the window is made.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "base/base.h"
#include "tests/tm/gl_window.h"
#include "wm/wm.h"

namespace q3dfxtest {

class GlFxWindow : public ::testing::Test {
 protected:
  explicit GlFxWindow(int w = 64, int h = 64) : w_(w), h_(h) {}
  void SetUp() override {
    wmStencilBits = 8;
    window_ = gltest::openWindow(w_, h_);
    wmStencilBits = 0;
    if (!window_) GTEST_SKIP() << "no window (source scripts/xvfb-env for a display)";
    static const bool bound = [] {
      glUnitInit();
      gluUnitInit();
      return true;
    }();
    (void)bound;
    glInitExt();
    namespace gl = app::gl;
    gl::glViewport(0, 0, w_, h_);
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    gl::glMatrixMode(GL_MODELVIEW);
    gl::glLoadIdentity();
    gl::glDisable(GL_BLEND);
    gl::glDisable(GL_TEXTURE_2D);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glClearColor(0, 0, 0, 1);
    gl::glClearStencil(0);
    gl::glClearDepth(1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    gl::glReadBuffer(GL_BACK);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }
  void TearDown() override {
    if (window_) wmDestroyWindow(window_);
    window_ = nullptr;
  }

  // A block of the back buffer, counted from the bottom left.
  std::vector<uint8_t> read(int x, int y, int w, int h, GLenum format = GL_RGBA) const {
    const int channels = format == GL_RGBA ? 4 : 1;
    std::vector<uint8_t> out(size_t(w) * size_t(h) * size_t(channels));
    app::gl::glFinish();
    app::gl::glReadPixels(x, y, w, h, format, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  static GLint getInteger(GLenum name) {
    GLint v = -1;
    app::gl::glGetIntegerv(name, &v);
    return v;
  }
  static bool enabled(GLenum cap) { return app::gl::glIsEnabled(cap) == GL_TRUE; }

  int w_, h_;
  wm_window_t* window_ = nullptr;
};

}  // namespace q3dfxtest
