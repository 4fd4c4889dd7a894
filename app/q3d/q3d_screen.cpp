// Screen-copy and glow textures (see q3d_screen.h).
#include "app/q3d/q3d_screen.h"

#include "app/gl_unit.h"
#include "app/q3d/q3d_engine.h"
#include "app/registry.h"
#include "base/base.h"

namespace {

namespace gl = app::gl;

// Creates textures through one shared routine and refills them from the frame buffer through
// another, with the texture names kept in globals. Creation has to come before the first grab,
// because a copy into name 0 lands in GL's default texture. All of it needs a current GL context.
bool validSlot(int32_t slot) { return slot >= 0 && slot < Q3D_SCREEN_TEXTURES; }

// Names the texture (a new name only where there is none), binds it and
// uploads a zero-filled w x h RGBA level 0 from a temporary tagged block.
// False when the block cannot be had.
bool specify(int32_t& name, int32_t w, int32_t h, const char* tag, bool clamp) {
  // Four bytes per texel: 800 x 600 takes 1,920,000 bytes.
  void* block = app::memGet(size_t(w) * size_t(h) * 4, tag);
  if (!block) return false;
  gl::glEnable(GL_TEXTURE_2D);
  if (name == 0) {
    GLuint n = 0;
    gl::glGenTextures(1, &n);
    name = int32_t(n);
  }
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(name));
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  if (clamp) {
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  }
  gl::glTexImage2D(GL_TEXTURE_2D, 0, 4, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, block);
  // glTexImage2D has read the texels by the time it returns, so the block can go at once.
  app::memFree(&block);
  return true;
}

void copyInto(int32_t name, GLenum format, int32_t w, int32_t h) {
  gl::glEnable(GL_TEXTURE_2D);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(name));
  // Respecifies level 0 with this size and format, so a depth grab turns an 800 x 600 slot into
  // 512 x 512 until the next screen grab.
  gl::glCopyTexImage2D(GL_TEXTURE_2D, 0, format, 0, 0, w, h, 0);
}

}  // namespace

void q3dCreateScreenTexture() {
  // By reference, so new names land in the shared array; a failed allocation leaves the remaining
  // slots as they were.
  for (int32_t& name : q3dScreenTextures)
    if (!specify(name, Q3D_SCREEN_WIDTH, Q3D_SCREEN_HEIGHT, " temporary texture data for framebuffer ",
                 true))
      return;
}

void q3dGrabScreen(int32_t slot) {
  if (validSlot(slot)) copyInto(q3dScreenTextures[slot], GL_RGBA, Q3D_SCREEN_WIDTH, Q3D_SCREEN_HEIGHT);
}

void q3dGrabDepth(int32_t slot) {
  if (validSlot(slot))
    copyInto(q3dScreenTextures[slot], GL_DEPTH_COMPONENT, Q3D_DEPTH_GRAB_SIZE, Q3D_DEPTH_GRAB_SIZE);
}

void q3dCreateGlowTexture() {
  GLint largest = 0;
  gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  // Checked before specify, which casts the size to size_t for its allocation.
  if (q3dGlowSize < 1 || q3dGlowSize > largest) return;
  specify(q3dGlowTexture, q3dGlowSize, q3dGlowSize, " temporary texture data for glow ", false);
}

void q3dGrabGlow() { copyInto(q3dGlowTexture, GL_RGBA, q3dGlowSize, q3dGlowSize); }
