// The texture registry (see txm_registry.h). All of it runs on the main
// thread, which owns the GL context; nothing here takes a lock.
#include "app/txm_registry.h"

#include <algorithm>
#include <string>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/registry.h"
#include "app/tl_binding.h"
#include "app/wm_binding.h"
#include "base/base.h"
#include "tm/tm_upload.h"

txNode txmNodes[TXM_NODES];

bool txmString::assign(std::string_view s) {
  if (s.size() > kMax) return false;
  assignCut(s);
  return true;
}

void txmString::assignCut(std::string_view s) {
  length = uint8_t(std::min(s.size(), kMax));
  std::copy_n(s.data(), length, text);
}

namespace app::txm {
namespace {

namespace gl = app::gl;

texman::UploadGl production() {
  return {gl::glTexImage2D, gl::glCompressedTexImage2DARB, gl::glTexParameteri, gl::gluBuild2DMipmaps,
          gl::glGetIntegerv, gl::glGetError};
}

bool haveGl() { return gl::glGenTextures && gl::glBindTexture && gl::glTexParameteri && gl::glDeleteTextures; }

void passCompressedFormats() {
  txOptions(TX_GL_DXT1, gl::glDXT1 ? 1 : 0);
  txOptions(TX_GL_DXT3, gl::glDXT3 ? 1 : 0);
  txOptions(TX_GL_DXT5, gl::glDXT5 ? 1 : 0);
}

// Sets the filters of a mode on the bound texture; false for a mode outside
// 0 to 3 (nothing is set or uploaded for it).
bool setFilters(int32_t mode) {
  static constexpr GLint kFilters[4][2] = {{GL_NEAREST, GL_NEAREST},
                                           {GL_LINEAR, GL_LINEAR},
                                           {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
                                           {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
  if (mode < 0 || mode > 3) return false;
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kFilters[mode][0]);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kFilters[mode][1]);
  return true;
}

// A new texture name in the entry, bound, filtered and filled by its mode.
void makeTexture(txNode& e, const txBitmap& image, int32_t firstLevel) {
  GLuint id = 0;
  gl::glGenTextures(1, &id);
  e.id = int32_t(id);
  gl::glBindTexture(GL_TEXTURE_2D, id);
  e.bits = image.bits;
  if (setFilters(e.mode)) texman::uploadLevels(production(), image, e.mode <= 1, firstLevel);
}

void resetEntry(txNode& e) {
  e.name.assign("empty");
  e.id = 0;
  e.uploaded = false;
  e.free = true;
  e.mode = 3;
  e.refs = 0;
}

[[noreturn]] void loaderError(std::string_view name) {
  SYS_ErrorBox("Error occoured ! Texture Loader Error. ( " + std::string(name) + " )");
}

// Brings an image within the renderer's largest texture: a plain image is
// scaled, a compressed one starts at its first level that fits (its blocks
// cannot be scaled). Returns the first level to upload.
int32_t fitToRenderer(std::string_view name, txBitmap& image) {
  const int32_t max = gl::glMaxTextureSize;
  if (max <= 0 || (image.width <= max && image.height <= max)) return 0;
  int32_t first = 0;
  int32_t w = std::min(image.width, max), h = std::min(image.height, max);
  if (image.type == TX_TYPE_COMPRESSED) {
    const int32_t levels = std::clamp(image.levels, 1, TX_MAX_LEVELS);
    while (first + 1 < levels && ((image.width >> first) > max || (image.height >> first) > max)) ++first;
    w = std::max(1, image.width >> first);
    h = std::max(1, image.height >> first);
  }
  SYS_LogLn(" - scaling down " + std::string(name));
  SYS_LogLn("   - " + std::to_string(image.width) + "x" + std::to_string(image.height) + " -> " +
            std::to_string(w) + "x" + std::to_string(h));
  if (image.type != TX_TYPE_COMPRESSED) txScale(&image, w, h);
  return first;
}

}  // namespace
}  // namespace app::txm

using namespace app::txm;

void txmInit() {
  for (txNode& e : txmNodes) resetEntry(e);
}

void txmUnitSetup() { txmInit(); }

int32_t txmLoad(std::string_view name, int32_t mode) {
  passCompressedFormats();
  for (txNode& e : txmNodes)
    if (!e.free && e.uploaded && e.mode == mode && e.name.view() == name) {
      ++e.refs;
      return e.id;
    }
  // A name longer than the field would be cut into another name's entry.
  if (name.size() > txmString::kMax) loaderError(name);
  txNode* slot = std::find_if(std::begin(txmNodes), std::end(txmNodes), [](const txNode& e) { return e.free; });
  if (slot == std::end(txmNodes))
    SYS_ErrorBox("Error occoured ! Texture registry full. ( " + std::string(name) + " )");
  txNode& e = *slot;
  e.name.assign(name);
  e.free = false;
  e.mode = mode;
  e.refs = 1;

  pxBitmap image = txLoadFile(name);
  if (!image) loaderError(name);
  const int32_t first = fitToRenderer(name, *image);
  if (haveGl()) makeTexture(e, *image, first);
  e.bits = image->bits;
  e.uploaded = true;
  txFree(&image);
  return e.id;
}

void txmRelease(int32_t id) {
  for (txNode& e : txmNodes) {
    if (e.id != id || e.free || !e.uploaded) continue;
    if (--e.refs < 1) {
      const GLuint name = GLuint(e.id);
      if (gl::glDeleteTextures) gl::glDeleteTextures(1, &name);
      e.free = true;
      e.uploaded = false;
    }
  }
}

int32_t txmBitDepth(int32_t id) {
  int32_t bits = 0;
  for (const txNode& e : txmNodes)
    if (e.id == id && !e.free && e.uploaded) bits = e.bits;
  return bits;
}

void txmUpload(pxBitmap bitmap, bool singleLevel) {
  if (bitmap) texman::uploadLevels(production(), *bitmap, singleLevel);
}

void txmFreeAll() {
  for (txNode& e : txmNodes)
    if (!e.free && e.uploaded && gl::glDeleteTextures) {
      const GLuint name = GLuint(e.id);
      gl::glDeleteTextures(1, &name);
    }
  txmInit();
}

void txmReloadAll() {
  passCompressedFormats();
  if (!haveGl()) return;
  for (txNode& e : txmNodes) {
    if (e.free || !e.uploaded) continue;
    pxBitmap image = txLoadFile(e.name.view());
    if (!image) {
      // The entry keeps the texture it has rather than one from nothing.
      SYS_LogLn("Error occoured ! Texture Loader Error. (NIL RETURN VALUE)");
      continue;
    }
    const GLuint old = GLuint(e.id);
    gl::glDeleteTextures(1, &old);
    makeTexture(e, *image, 0);
    e.uploaded = true;
    txFree(&image);
  }
}

void txmDump(std::string_view path) {
  SYS_File_p f = SYS_FileOpen(PasStr(path).c_str(), SYS_FILE_WRITE | SYS_FILE_TEXT);
  if (!f) return;
  SYS_FilePutStr(f, "Quellory texture management system\n \n");
  for (const txNode& e : txmNodes) {
    if (e.free) continue;
    const std::string line = std::string(e.name.view()) + " OpenGL ref.:" + std::to_string(e.id) +
                             " uploaded:" + (e.uploaded ? "TRUE" : "FALSE") + " type:" + std::to_string(e.mode) +
                             " reqs.:" + std::to_string(e.refs) + "\n";
    SYS_FilePutStr(f, "%s", line.c_str());
  }
  SYS_FileClose(f);
}
