// The level upload shared by the two texture front ends (see tm_upload.h).
#include "tm/tm_upload.h"

#include <algorithm>

namespace texman {
namespace {

// Bytes per pixel, since plain uploads all send GL_UNSIGNED_BYTE. A format added to uploadFormat
// needs its size here too, or it counts as four.
int32_t components(GLenum format) {
  switch (format) {
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_LUMINANCE: return 1;
    default: return 4;
  }
}

// Whether a plain level of w x h pixels in format fits the bytes held,
// with rows padded to the current unpack alignment as GL reads them.
bool fits(const UploadGl& gl, const txBitmap& b, int32_t level, GLenum format, int32_t w, int32_t h) {
  if (!b.image[level] || b.imagesize[level] <= 0) return false;
  // GL's initial alignment, kept when there is no getIntegerv to ask.
  GLint align = 4;
  if (gl.getIntegerv) gl.getIntegerv(GL_UNPACK_ALIGNMENT, &align);
  if (align < 1) align = 1;
  // Widened to 64 bits before multiplying, so large dimensions cannot wrap and pass the check.
  const uint64_t row = uint64_t(w) * uint64_t(components(format));
  const uint64_t stride = (row + uint64_t(align) - 1) / uint64_t(align) * uint64_t(align);
  // The last row needs no padding: 3 x 2 RGB at alignment 4 has rows of 9 bytes and a stride of
  // 12, so 21 bytes are enough, not 24.
  const uint64_t need = stride * uint64_t(h - 1) + row;
  return need <= uint64_t(b.imagesize[level]);
}

}  // namespace

GLenum uploadFormat(int32_t subtype) {
  switch (subtype) {
    case TX_SUB_COLOR: return GL_RGB;
    case TX_SUB_COLOR_SWAPPED: return GL_BGR;
    case TX_SUB_ALPHA: return GL_RGBA;
    case TX_SUB_GREY:
    case TX_SUB_PALETTE: return GL_LUMINANCE;
    default: return GL_RGBA;
  }
}

// Takes one of three paths: stored compressed levels, stored plain levels, or a lone plain level.
// single matters only to the last.
int32_t uploadLevels(const UploadGl& gl, const txBitmap& b, bool single, int32_t firstLevel,
                     UploadErrorFn onError, void* user) {
  if (b.width <= 0 || b.height <= 0) return 0;
  const int32_t levels = std::clamp(b.levels, 1, TX_MAX_LEVELS);
  // levels is at least 1 here, so the upper bound cannot be negative; a one-level image starts at
  // 0.
  firstLevel = std::clamp(firstLevel, 0, levels - 1);
  // A narrow side stops at 1: 1024 x 16 from level 5 starts at 32 x 1.
  int32_t w = std::max(1, b.width >> firstLevel);
  int32_t h = std::max(1, b.height >> firstLevel);
  int32_t put = 0;

  if (b.type == TX_TYPE_COMPRESSED) {
    // Automatic generation is turned off first, as it would overwrite the stored levels whenever
    // the base level is set.
    if (gl.texParameteri) gl.texParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    for (int32_t l = firstLevel; l < levels; ++l) {
      if (gl.compressedTexImage2D && b.image[l] && b.imagesize[l] > 0) {
        // For compressed images the subtype is itself the GL internal format.
        gl.compressedTexImage2D(GL_TEXTURE_2D, l - firstLevel, GLenum(b.subtype), std::max(1, w), std::max(1, h), 0,
                                b.imagesize[l], b.image[l]);
        ++put;
        if (gl.getError)
          if (GLenum e = gl.getError(); e != GL_NO_ERROR && onError) onError(e, user);
      }
      w /= 2;
      h /= 2;
      w = std::max(1, w);
      h = std::max(1, h);
    }
    // GL numbers levels from firstLevel: with 10 levels starting at 2, stored 2 to 9 become 0 to
    // 7. Without this limit, a chain ending before 1 x 1 is incomplete for mipmap filtering.
    if (gl.texParameteri) gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1 - firstLevel);
    return put;
  }

  const GLenum format = uploadFormat(b.subtype);
  // The old GL form of internal format, a component count: 24 bits give 3.
  const GLint internal = b.bits / 8;
  if (levels > 1) {
    if (gl.texParameteri) gl.texParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, 0);
    for (int32_t l = firstLevel; l < levels; ++l) {
      if (gl.texImage2D && fits(gl, b, l, format, w, h)) {
        gl.texImage2D(GL_TEXTURE_2D, l - firstLevel, internal, w, h, 0, format, GL_UNSIGNED_BYTE, b.image[l]);
        ++put;
      }
      // Halved even when a level was skipped, so the size stays matched to l.
      w = std::max(1, w / 2);
      h = std::max(1, h / 2);
    }
    if (gl.texParameteri) gl.texParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1 - firstLevel);
    return put;
  }
  // With one level firstLevel is 0, so w and h are the full size.
  if (!fits(gl, b, 0, format, w, h)) return 0;
  if (single) {
    if (!gl.texImage2D) return 0;
    gl.texImage2D(GL_TEXTURE_2D, 0, internal, w, h, 0, format, GL_UNSIGNED_BYTE, b.image[0]);
    return 1;
  }
  if (!gl.build2DMipmaps) return 0;
  gl.build2DMipmaps(GL_TEXTURE_2D, internal, w, h, format, GL_UNSIGNED_BYTE, b.image[0]);
  return 1;
}

}  // namespace texman
