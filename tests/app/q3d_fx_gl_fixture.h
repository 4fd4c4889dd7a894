// The render fixture's window (8 stencil bits) with plain start state and a
// few read-back helpers, for the engine's effect tests under Xvfb: identity
// matrices, no blending, texturing or depth test, and colour, depth and
// stencil cleared.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/q3d_render_fixture.h"

namespace q3dfxtest {

class GlFxWindow : public q3dtest::RenderFixture {
 protected:
  explicit GlFxWindow(int w = 64, int h = 64) : RenderFixture(w, h, 8), w_(w), h_(h) {}
  void SetUp() override {
    RenderFixture::SetUp();
    if (IsSkipped()) return;
    namespace gl = app::gl;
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
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  }

  // A block of the back buffer, counted from the bottom left.
  std::vector<uint8_t> read(int x, int y, int w, int h) const {
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    app::gl::glFinish();
    app::gl::glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
  }
  static GLint getInteger(GLenum name) {
    GLint v = -1;
    app::gl::glGetIntegerv(name, &v);
    return v;
  }
  static bool enabled(GLenum cap) { return app::gl::glIsEnabled(cap) == GL_TRUE; }

  int w_, h_;
};

}  // namespace q3dfxtest
