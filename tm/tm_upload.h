// Putting a txBitmap into the GL texture bound to GL_TEXTURE_2D: every
// level of a still-compressed image, every stored level of a plain one, or
// level 0 alone or with built mipmaps. Both texture front ends (the
// framework's texture manager and the production's texture registry) upload
// this way, each through its own set of GL entry points.
#pragma once

#include <cstdint>

#include "tl/tl.h"
#include "wm/gl_list.h"

namespace texman {

// The entry points an upload calls; any may be null (that step is skipped).
struct UploadGl {
  void (*texImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const GLvoid*);
  void (*compressedTexImage2D)(GLenum, GLint, GLenum, GLsizei, GLsizei, GLint, GLsizei, const void*);
  void (*texParameteri)(GLenum, GLenum, GLint);
  GLint (*build2DMipmaps)(GLenum, GLint, GLsizei, GLsizei, GLenum, GLenum, const void*);
  void (*getIntegerv)(GLenum, GLint*);
  GLenum (*getError)();
};

// Called after a compressed level that the driver refused (GL error code).
using UploadErrorFn = void (*)(GLenum error, void* user);

// The pixel format of a plain image's subtype: 0 RGB, 1 BGR, 2 RGBA,
// 3 and 4 (palette indices, shown as grey) luminance, other values RGBA.
GLenum uploadFormat(int32_t subtype);

// Uploads bitmap into the bound texture. single: one level for a one-level
// image (else gluBuild2DMipmaps). firstLevel skips the image's larger
// levels (a compressed image too large for the renderer starts lower). A
// level whose stored bytes are fewer than GL would read for it is not
// uploaded, so no upload reads past an image's pixels. Returns the number
// of levels put.
int32_t uploadLevels(const UploadGl& gl, const txBitmap& bitmap, bool single, int32_t firstLevel = 0,
                     UploadErrorFn onError = nullptr, void* user = nullptr);

}  // namespace texman
