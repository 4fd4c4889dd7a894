// The models of the pixel store, texture names and parameters, image
// uploads and read-backs, and GLU's image calls.
#include <algorithm>
#include <cmath>

#include "tests/glcheck/internal.h"

namespace glcheck {
namespace detail {
namespace {

// These functions stand in for GL's pixel store, texture and image calls and for GLU's scaling and
// mipmap calls. They keep the shape and format of each texture level but no pixels: an upload
// passes the source bytes to read() and records a Level, and a read-back fills the caller's memory
// with zeros through write(). The unpack state lays out what is read and the pack state what is
// written, so pixelStore calls have to come before the transfers they should affect. Texture calls
// act on whichever texture is bound to their target, and a sub-image needs a level that an earlier
// call defined.
State& st() { return state(); }

// Reads every row of a transfer at p (writeRows below fills each with
// zeros). Rows that follow each other with no padding between them are read
// as one range (a byte-packed image is one read), the same bytes as row by
// row.
void readRows(const void* p, const PixelStore& store, GLsizei w, GLsizei h, GLsizei d, GLenum format, GLenum type) {
  // Null means there is no image to read, as when glTexImage2D only sets aside a level.
  if (!p) return;
  // The stretch of adjoining rows gathered so far, as an offset from base and a length. A length
  // of zero means nothing has been gathered yet. It reaches the callback through the user pointer,
  // since the lambda captures nothing.
  struct Run {
    const std::byte* base;
    size_t from = 0, bytes = 0;
  } run{static_cast<const std::byte*>(p)};
  forEachPixelRow(
      store, w, h, d, format, type,
      [](size_t offset, size_t bytes, void* user) {
        auto& r = *static_cast<Run*>(user);
        // Rows of 12 bytes at offsets 0, 12 and 24 grow into one read of 36. Rows of 9 bytes
        // padded to 12 don't meet (0 + 9 is not 12), so each is read alone and the padding is left
        // out.
        if (r.bytes && r.from + r.bytes == offset) {
          r.bytes += bytes;
          return;
        }
        if (r.bytes) read(r.base + r.from, r.bytes);
        r.from = offset;
        r.bytes = bytes;
      },
      &run);
  // The callback reads a run only when the next row leaves a gap, so the last run is still waiting
  // here. The test covers a transfer that had no bytes.
  if (run.bytes) read(run.base + run.from, run.bytes);
}

void writeRows(void* p, const PixelStore& store, GLsizei w, GLsizei h, GLsizei d, GLenum format, GLenum type) {
  if (!p) return;
  forEachPixelRow(
      store, w, h, d, format, type,
      [](size_t offset, size_t bytes, void* user) {
        std::byte* to = static_cast<std::byte*>(user) + offset;
        // Each row is written by itself and only for its own bytes, so the padding and skipped
        // pixels in the caller's memory keep their values.
        const std::vector<std::byte> zeros(bytes);
        write(to, zeros.data(), bytes);
      },
      p);
}

// Proxy targets only ask whether an image would be accepted. Callers use this to leave out reading
// the pixels and storing a level.
bool isProxy(GLenum target) {
  return target == GL_PROXY_TEXTURE_1D || target == GL_PROXY_TEXTURE_2D || target == GL_PROXY_TEXTURE_3D ||
         target == GL_PROXY_TEXTURE_CUBE_MAP;
}

// Whether target names an image of a texture of dims dimensions.
bool imageTarget(GLenum target, int dims) {
  switch (dims) {
    case 1: return target == GL_TEXTURE_1D || target == GL_PROXY_TEXTURE_1D;
    case 2:
      // The faces of a cube map all bind to GL_TEXTURE_CUBE_MAP, which is how they are recognised.
      // The cube map target itself is ruled out because it names the whole texture, not one image.
      return target == GL_TEXTURE_2D || target == GL_PROXY_TEXTURE_2D || target == GL_PROXY_TEXTURE_CUBE_MAP ||
             (bindingTarget(target) == GL_TEXTURE_CUBE_MAP && target != GL_TEXTURE_CUBE_MAP);
    default: return target == GL_TEXTURE_3D || target == GL_PROXY_TEXTURE_3D;
  }
}

bool internalFormatOk(GLint f) {
  // The old component counts 1 to 4 are valid internal formats for texture images; copyTexImage
  // turns them away itself.
  if (f >= 1 && f <= 4) return true;
  switch (GLenum(f)) {
    case GL_ALPHA: case GL_ALPHA4: case GL_ALPHA8: case GL_ALPHA12: case GL_ALPHA16:
    case GL_LUMINANCE: case GL_LUMINANCE4: case GL_LUMINANCE8: case GL_LUMINANCE12: case GL_LUMINANCE16:
    case GL_LUMINANCE_ALPHA: case GL_LUMINANCE4_ALPHA4: case GL_LUMINANCE6_ALPHA2: case GL_LUMINANCE8_ALPHA8:
    case GL_LUMINANCE12_ALPHA4: case GL_LUMINANCE12_ALPHA12: case GL_LUMINANCE16_ALPHA16:
    case GL_INTENSITY: case GL_INTENSITY4: case GL_INTENSITY8: case GL_INTENSITY12: case GL_INTENSITY16:
    case GL_R3_G3_B2: case GL_RGB: case GL_RGB4: case GL_RGB5: case GL_RGB8: case GL_RGB10: case GL_RGB12:
    case GL_RGB16: case GL_RGBA: case GL_RGBA2: case GL_RGBA4: case GL_RGB5_A1: case GL_RGBA8: case GL_RGB10_A2:
    case GL_RGBA12: case GL_RGBA16: case GL_DEPTH_COMPONENT: case GL_DEPTH_COMPONENT16:
    case GL_DEPTH_COMPONENT24: case GL_DEPTH_COMPONENT32: case GL_COMPRESSED_ALPHA: case GL_COMPRESSED_LUMINANCE:
    case GL_COMPRESSED_LUMINANCE_ALPHA: case GL_COMPRESSED_INTENSITY: case GL_COMPRESSED_RGB:
    case GL_COMPRESSED_RGBA: case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return true;
    default: return false;
  }
}

// The level at which the largest texture has shrunk to one texel: a limit of 1024 would give 10.
// It is the highest level number the callers accept.
int maxLevel() {
  int l = 0;
  while ((kMaxTextureSize >> l) > 1) ++l;
  return l;
}

// The checks GL makes of an image definition; false (with the error set)
// when GL refuses it.
bool imageOk(GLenum target, int dims, GLint level, GLsizei w, GLsizei h, GLsizei d, GLint border) {
  if (!imageTarget(target, dims)) return error(GL_INVALID_ENUM), false;
  if (level < 0 || level > maxLevel() || w < 0 || h < 0 || d < 0 || (border != 0 && border != 1))
    return error(GL_INVALID_VALUE), false;
  // A border adds a texel at both ends of a side, so the limit grows by 2 when border is 1. Sides
  // aren't required to be powers of two.
  const GLsizei most = kMaxTextureSize + 2 * border;
  if (w > most || h > most || d > most) return error(GL_INVALID_VALUE), false;
  // The faces of a cube map have to be square.
  if (bindingTarget(target) == GL_TEXTURE_CUBE_MAP && w != h) return error(GL_INVALID_VALUE), false;
  return true;
}

bool pixelsOk(GLenum format, GLenum type) {
  // pixelTypeError picks the error, so a bad name and a bad pairing of format and type can be
  // reported differently.
  if (const GLenum e = pixelTypeError(format, type); e != GL_NO_ERROR) return error(e), false;
  return true;
}

// The level of the bound texture an image target names (null for none).
Level* boundLevel(GLenum target, GLint level) {
  const GLenum binding = bindingTarget(target);
  if (!binding) return nullptr;
  Texture& t = boundTexture(binding);
  // Levels are keyed by the image target as well as the number, which keeps the faces of a cube
  // map apart. find() is used so that asking about a level doesn't create it.
  const auto it = t.levels.find({target, level});
  return it == t.levels.end() ? nullptr : &it->second;
}

void defineLevel(GLenum target, GLint level, Level l) {
  // A proxy has no texture to store into, so callers can pass one without testing for it.
  if (isProxy(target)) return;
  // An existing level is replaced whole, including its compressed flag.
  boundTexture(bindingTarget(target)).levels[{target, level}] = l;
}

// The checks of a sub-image against its level; null (with the error set)
// when GL refuses it.
Level* subImageLevel(GLenum target, int dims, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h,
                     GLsizei d) {
  if (!imageTarget(target, dims) || isProxy(target)) return error(GL_INVALID_ENUM), nullptr;
  if (level < 0 || w < 0 || h < 0 || d < 0) return error(GL_INVALID_VALUE), nullptr;
  Level* l = boundLevel(target, level);
  // A sub-image can only change a level that has been defined.
  if (!l) return error(GL_INVALID_OPERATION), nullptr;
  const GLint b = l->border;
  auto inside = [b](GLint offset, GLsizei size, GLsizei whole) {
    // Offsets count from the inner image, while the stored side includes the border. With a side
    // of 66 and a border of 1, offset -1 with size 66 ends at 65 and fits, but offset 0 with size
    // 66 ends at 66 and doesn't. The sum is made in 64 bits so that large arguments can't
    // overflow.
    return offset >= -b && int64_t(offset) + size <= int64_t(whole) - b;
  };
  // Axes beyond dims are skipped; the callers fill them with a fixed offset of 0 and a size of 1.
  if (!inside(x, w, l->width) || (dims > 1 && !inside(y, h, l->height)) || (dims > 2 && !inside(z, d, l->depth)))
    return error(GL_INVALID_VALUE), nullptr;
  return l;
}

void texImage(int dims, GLenum target, GLint level, GLint internal, GLsizei w, GLsizei h, GLsizei d, GLint border,
              GLenum format, GLenum type, const void* pixels) {
  // Every check comes before the read and the store, so a refused call neither touches the pixels
  // nor changes the level.
  if (!imageOk(target, dims, level, w, h, d, border)) return;
  if (!internalFormatOk(internal)) return error(GL_INVALID_VALUE);
  if (!pixelsOk(format, type)) return;
  // A proxy call leaves the pixels unread, even if the pointer isn't null.
  if (!isProxy(target)) readRows(pixels, st().unpack, w, h, d, format, type);
  defineLevel(target, level, {w, h, d, border, internal, false, 0});
}

void texSubImage(int dims, GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d,
                 GLenum format, GLenum type, const void* pixels) {
  // The level is needed for its bounds and its compressed flag alone. Nothing in it changes, as
  // the model holds no pixels to replace.
  Level* l = subImageLevel(target, dims, level, x, y, z, w, h, d);
  if (!l) return;
  if (l->compressed) return error(GL_INVALID_OPERATION);
  if (!pixelsOk(format, type)) return;
  readRows(pixels, st().unpack, w, h, d, format, type);
}

void copyTexImage(int dims, GLenum target, GLint level, GLenum internal, GLsizei w, GLsizei h, GLint border) {
  if (!imageOk(target, dims, level, w, h, 1, border) || isProxy(target)) {
    // imageTarget lets proxies through, so they have to be turned away here: a copy has no proxy
    // form.
    if (isProxy(target)) error(GL_INVALID_ENUM);
    return;
  }
  // The component counts 1 to 4 that texImage takes aren't valid for a copy.
  if (!internalFormatOk(GLint(internal)) || internal <= 4) return error(GL_INVALID_VALUE);
  // The source is the framebuffer, so there is no client memory to read and only the level is
  // recorded.
  defineLevel(target, level, {w, h, 1, border, GLint(internal), false, 0});
}

void compressedImage(GLenum target, GLint level, GLenum format, GLsizei w, GLsizei h, GLint border, GLsizei size,
                     const void* data) {
  // Any nonzero border is passed on as 1, so that imageOk doesn't report it as a bad value; the
  // border check below then gives GL_INVALID_OPERATION.
  if (!imageOk(target, 2, level, w, h, 1, border == 0 ? 0 : 1)) return;
  // The size of one 4 x 4 block serves as a test of the format: zero means it isn't a compressed
  // format the model knows.
  if (!compressedBytes(format, 4, 4)) return error(GL_INVALID_ENUM);
  if (border != 0) return error(GL_INVALID_OPERATION);
  // The caller's size has to match exactly. An 8 x 8 DXT1 image is four blocks of 8 bytes, so only
  // 32 is accepted.
  if (size < 0 || size_t(size) != compressedBytes(format, w, h)) return error(GL_INVALID_VALUE);
  if (!isProxy(target) && data) read(data, size_t(size));
  // The byte count is kept with the level, for the size query and for glGetCompressedTexImage.
  defineLevel(target, level, {w, h, 1, 0, GLint(format), true, size});
}

void compressedSubImage(GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format,
                        GLsizei size, const void* data) {
  Level* l = subImageLevel(target, 2, level, x, y, 0, w, h, 1);
  if (!l) return;
  // The new blocks have to be in the very format the level was defined with, as stored blocks
  // aren't converted.
  if (!l->compressed || GLenum(l->internal) != format) return error(GL_INVALID_OPERATION);
  // S3TC blocks are replaced whole: offsets and sizes on four pixels, but at
  // the level's edge.
  if (x % 4 || y % 4 || (w % 4 && x + w != l->width) || (h % 4 && y + h != l->height))
    return error(GL_INVALID_OPERATION);
  if (size < 0 || size_t(size) != compressedBytes(format, w, h)) return error(GL_INVALID_VALUE);
  if (data) read(data, size_t(size));
}

// GLU's power of two for a side: the largest not above it.
GLsizei powerBelow(GLsizei v) {
  // 100 gives 64 and 64 gives 64. Anything below 2 gives 1, so the result is never zero.
  GLsizei p = 1;
  while (p * 2 <= v) p *= 2;
  return p;
}

// GLU returns its errors to the caller, so this translates the result of pixelTypeError and leaves
// GL's own error alone, unlike pixelsOk.
GLint gluPixelsError(GLenum format, GLenum type) {
  switch (pixelTypeError(format, type)) {
    case GL_NO_ERROR: return 0;
    case GL_INVALID_OPERATION: return GLU_INVALID_OPERATION;
    default: return GLU_INVALID_ENUM;
  }
}

// Mipmaps from one image: the image is read under the unpack state, and
// the texture gets every level from the power-of-two size down to 1 x 1.
GLint buildMipmaps(int dims, GLenum target, GLint internal, GLsizei w, GLsizei h, GLenum format, GLenum type,
                   const void* data) {
  if (w < 1 || h < 1) return GLU_INVALID_VALUE;
  if (!imageTarget(target, dims) || isProxy(target)) return GLU_INVALID_ENUM;
  if (const GLint e = gluPixelsError(format, type)) return e;
  if (!internalFormatOk(internal)) return GLU_INVALID_VALUE;
  // The image is read at its full given size, even if the first level will be smaller.
  readRows(data, st().unpack, w, h, 1, format, type);
  // Each side is rounded down by itself and then capped: 300 x 100 starts at 256 x 64 if the limit
  // allows it.
  GLsizei lw = std::min(powerBelow(w), kMaxTextureSize), lh = std::min(powerBelow(h), kMaxTextureSize);
  for (GLint level = 0;; ++level) {
    defineLevel(target, level, {lw, lh, 1, 0, internal, false, 0});
    // The test comes after the level is stored, so the 1 x 1 level is defined too. Starting from
    // 256 x 64 that makes levels 0 to 8.
    if (lw == 1 && lh == 1) break;
    // The shorter side reaches 1 first and has to stay there while the other goes on halving: 4 x
    // 1, 2 x 1, 1 x 1.
    lw = std::max(1, lw / 2);
    lh = std::max(1, lh / 2);
  }
  return 0;
}

// Targets that name a whole texture, for binding and parameters. Cube map faces and proxies are
// left out, though imageTarget accepts them.
bool textureTarget(GLenum target) {
  return target == GL_TEXTURE_1D || target == GL_TEXTURE_2D || target == GL_TEXTURE_3D ||
         target == GL_TEXTURE_CUBE_MAP;
}

// A texture parameter's value when none was set.
std::array<GLfloat, 4> defaultParameter(GLenum pname) {
  // Each case gives only the first value and the rest of the array is zero. The default case is
  // all zeros, which is also GL's initial border color.
  switch (pname) {
    case GL_TEXTURE_MIN_FILTER: return {GLfloat(GL_NEAREST_MIPMAP_LINEAR)};
    case GL_TEXTURE_MAG_FILTER: return {GLfloat(GL_LINEAR)};
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R: return {GLfloat(GL_REPEAT)};
    case GL_TEXTURE_PRIORITY:
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: return {1};
    case GL_TEXTURE_MIN_LOD: return {-1000};
    case GL_TEXTURE_MAX_LOD: return {1000};
    case GL_TEXTURE_MAX_LEVEL: return {1000};
    case GL_DEPTH_TEXTURE_MODE: return {GLfloat(GL_LUMINANCE)};
    case GL_TEXTURE_COMPARE_MODE: return {GLfloat(GL_NONE)};
    case GL_TEXTURE_COMPARE_FUNC: return {GLfloat(GL_LEQUAL)};
    default: return {};
  }
}

bool parameterValueOk(GLenum pname, GLfloat v) {
  // Parameters are stored as floats whatever form the call had. The enum values tested here are
  // small enough for a float to hold exactly, so converting back loses nothing.
  const auto e = GLenum(v);
  switch (pname) {
    case GL_TEXTURE_MIN_FILTER:
      return e == GL_NEAREST || e == GL_LINEAR || e == GL_NEAREST_MIPMAP_NEAREST || e == GL_LINEAR_MIPMAP_NEAREST ||
             e == GL_NEAREST_MIPMAP_LINEAR || e == GL_LINEAR_MIPMAP_LINEAR;
    case GL_TEXTURE_MAG_FILTER: return e == GL_NEAREST || e == GL_LINEAR;
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
    case GL_TEXTURE_WRAP_R:
      return e == GL_CLAMP || e == GL_REPEAT || e == GL_CLAMP_TO_EDGE || e == GL_CLAMP_TO_BORDER ||
             e == GL_MIRRORED_REPEAT;
    case GL_TEXTURE_MAX_ANISOTROPY_EXT: return v >= 1;
    // Other names are stored without a check of their value.
    default: return true;
  }
}

// glTexParameter*: scalar forms take only one-value names; vector forms
// read the name's values.
template <class T>
void texParameter(GLenum target, GLenum pname, const T* values, bool vector) {
  if (!textureTarget(target)) return error(GL_INVALID_ENUM);
  const size_t n = paramValues(Params::texParameter, pname);
  // A count of zero means the name is unknown. The scalar forms also refuse names with several
  // values, such as the border color, because they have only one to give.
  if (!n || (!vector && n != 1)) return error(GL_INVALID_ENUM);
  // Only a vector call points into the caller's memory; a scalar call passes the address of its
  // own parameter. The count has to be known first, as it sets how many bytes are read.
  if (vector) read(values, n * sizeof(T));
  std::array<GLfloat, 4> v{};
  for (size_t i = 0; i < n; ++i) v[i] = GLfloat(values[i]);
  // An anisotropy below 1 is a number out of range, while the other checked names take enums,
  // hence the two errors.
  if (!parameterValueOk(pname, v[0])) return error(pname == GL_TEXTURE_MAX_ANISOTROPY_EXT ? GL_INVALID_VALUE
                                                                                        : GL_INVALID_ENUM);
  boundTexture(target).params[pname] = v;
}

template <class T>
void getTexParameter(GLenum target, GLenum pname, T* out) {
  if (!textureTarget(target)) return error(GL_INVALID_ENUM);
  size_t n = paramValues(Params::texParameter, pname);
  // Residency can be asked for but not set, so it gets its count here.
  if (pname == GL_TEXTURE_RESIDENT) n = 1;
  if (!n) return error(GL_INVALID_ENUM);
  const Texture& t = boundTexture(target);
  const auto it = t.params.find(pname);
  // Only values that were set are stored, so a missing one is answered with GL's initial value.
  std::array<GLfloat, 4> v = it != t.params.end() ? it->second : defaultParameter(pname);
  if (pname == GL_TEXTURE_RESIDENT) v[0] = GL_TRUE;
  for (size_t i = 0; i < n; ++i) put(out + i, T(v[i]));
}

template <class T>
void getTexLevelParameter(GLenum target, GLint level, GLenum pname, T* out) {
  const bool known = bindingTarget(target) || isProxy(target);
  // A cube map has to be asked about one face at a time, as each face has levels of its own.
  if (!known || target == GL_TEXTURE_CUBE_MAP) return error(GL_INVALID_ENUM);
  if (level < 0 || level > maxLevel()) return error(GL_INVALID_VALUE);
  // defineLevel stores nothing for a proxy, so there is no level to look up and the answers come
  // from the empty one below.
  const Level* l = isProxy(target) ? nullptr : boundLevel(target, level);
  const Level none{};
  const Level& v = l ? *l : none;
  GLint value = 0;
  switch (pname) {
    case GL_TEXTURE_WIDTH: value = v.width; break;
    case GL_TEXTURE_HEIGHT: value = v.height; break;
    case GL_TEXTURE_DEPTH: value = v.depth; break;
    case GL_TEXTURE_BORDER: value = v.border; break;
    // GL's initial internal format is 1, not 0, so an undefined level needs its own answer.
    case GL_TEXTURE_INTERNAL_FORMAT: value = l ? v.internal : 1; break;
    case GL_TEXTURE_COMPRESSED: value = v.compressed; break;
    case GL_TEXTURE_COMPRESSED_IMAGE_SIZE:
      // Only a compressed image has a compressed size. An undefined level ends here too, since the
      // empty one isn't compressed.
      if (!v.compressed) return error(GL_INVALID_OPERATION);
      value = v.compressedSize;
      break;
    default: return error(GL_INVALID_ENUM);
  }
  put(out, T(value));
}

void pixelStore(GLenum pname, GLint value) {
  PixelStore* s = nullptr;
  // Pack names are translated to their unpack twins, so that the checks and assignments below are
  // written once and s alone tells the two states apart.
  GLenum base = pname;
  switch (pname) {
    case GL_UNPACK_SWAP_BYTES: case GL_UNPACK_LSB_FIRST: case GL_UNPACK_ROW_LENGTH: case GL_UNPACK_SKIP_ROWS:
    case GL_UNPACK_SKIP_PIXELS: case GL_UNPACK_ALIGNMENT: case GL_UNPACK_IMAGE_HEIGHT: case GL_UNPACK_SKIP_IMAGES:
      s = &st().unpack;
      break;
    case GL_PACK_SWAP_BYTES: case GL_PACK_LSB_FIRST: case GL_PACK_ROW_LENGTH: case GL_PACK_SKIP_ROWS:
    case GL_PACK_SKIP_PIXELS: case GL_PACK_ALIGNMENT: case GL_PACK_IMAGE_HEIGHT: case GL_PACK_SKIP_IMAGES:
      s = &st().pack;
      // The first six pack names lie at a constant distance from the unpack ones:
      // GL_PACK_ALIGNMENT, 0x0D05, becomes 0x0CF5, GL_UNPACK_ALIGNMENT.
      base = pname - GL_PACK_SWAP_BYTES + GL_UNPACK_SWAP_BYTES;
      // The two names for 3D images were numbered apart from the others, so the shift above gives
      // a wrong value for them and they are set by hand.
      if (pname == GL_PACK_IMAGE_HEIGHT) base = GL_UNPACK_IMAGE_HEIGHT;
      if (pname == GL_PACK_SKIP_IMAGES) base = GL_UNPACK_SKIP_IMAGES;
      break;
    default: return error(GL_INVALID_ENUM);
  }
  if (base == GL_UNPACK_ALIGNMENT) {
    if (value != 1 && value != 2 && value != 4 && value != 8) return error(GL_INVALID_VALUE);
    s->alignment = value;
    return;
  }
  // These two are flags: any nonzero value, even a negative one, turns them on. They must be
  // handled before the test for negative values.
  if (base == GL_UNPACK_SWAP_BYTES || base == GL_UNPACK_LSB_FIRST) {
    (base == GL_UNPACK_SWAP_BYTES ? s->swapBytes : s->lsbFirst) = value != 0;
    return;
  }
  if (value < 0) return error(GL_INVALID_VALUE);
  switch (base) {
    case GL_UNPACK_ROW_LENGTH: s->rowLength = value; break;
    case GL_UNPACK_SKIP_ROWS: s->skipRows = value; break;
    case GL_UNPACK_SKIP_PIXELS: s->skipPixels = value; break;
    case GL_UNPACK_IMAGE_HEIGHT: s->imageHeight = value; break;
    // Skipped images is the only name left by now, as the first switch has already refused unknown
    // ones.
    default: s->skipImages = value; break;
  }
}

}  // namespace
}  // namespace detail

namespace models {
using namespace detail;

void glPixelStorei(GLenum pname, GLint param) { pixelStore(pname, param); }
// Rounds to the nearest integer, so 3.6 is stored as 4 and not cut to 3.
void glPixelStoref(GLenum pname, GLfloat param) { pixelStore(pname, GLint(std::lround(param))); }

// ---- texture names ---------------------------------------------------------------------

void glGenTextures(GLsizei n, GLuint* textures) {
  if (n < 0) return error(GL_INVALID_VALUE);
  State& s = st();
  // The names are only reserved at this point; glBindTexture makes the textures.
  generateNames(n, textures, s.nextTexture, s.textures, s.reservedTextures);
}

void glDeleteTextures(GLsizei n, const GLuint* textures) {
  if (n < 0) return error(GL_INVALID_VALUE);
  read(textures, size_t(n) * sizeof(GLuint));
  State& s = st();
  for (GLsizei i = 0; i < n; ++i) {
    const GLuint name = textures[i];
    // Zero stands for the default texture, which can't be deleted, so it is skipped.
    if (!name) continue;
    s.reservedTextures.erase(name);
    s.textures.erase(name);
    // A texture can be bound on several units at once, and every one of them falls back to zero,
    // not just the active unit.
    for (auto& unit : s.bound)
      for (auto& [target, bound] : unit)
        if (bound == name) bound = 0;
  }
}

GLboolean glIsTexture(GLuint texture) {
  const auto it = st().textures.find(texture);
  // A texture counts as one only after a bind has given it a target. The lookup uses find() so
  // that asking doesn't create an entry.
  return texture && it != st().textures.end() && it->second.target ? GL_TRUE : GL_FALSE;
}

void glBindTexture(GLenum target, GLuint texture) {
  if (!textureTarget(target)) return error(GL_INVALID_ENUM);
  State& s = st();
  if (texture) {
    // operator[] creates the texture on its first bind, including for a name that was never
    // generated.
    Texture& t = s.textures[texture];
    // The first bind fixes what kind of texture this is. A later bind to another target is refused
    // before the unit's binding is changed.
    if (t.target && t.target != target) return error(GL_INVALID_OPERATION);
    t.target = target;
    s.reservedTextures.erase(texture);
  }
  // Bindings are kept for each unit and target, so a 2D and a 3D texture can be bound on one unit
  // together. Texture zero skips the creation above and is stored the same way.
  s.bound[size_t(s.activeUnit)][target] = texture;
}

void glPrioritizeTextures(GLsizei n, const GLuint* textures, const GLclampf* priorities) {
  if (n < 0) return error(GL_INVALID_VALUE);
  // Both lists are read as GL would read them, but the priorities aren't stored.
  read(textures, size_t(n) * sizeof(GLuint));
  read(priorities, size_t(n) * sizeof(GLclampf));
}

GLboolean glAreTexturesResident(GLsizei n, const GLuint* textures, GLboolean* residences) {
  if (n < 0) return error(GL_INVALID_VALUE), GL_FALSE;
  read(textures, size_t(n) * sizeof(GLuint));
  // Every texture is resident, and then GL leaves residences as they are.
  for (GLsizei i = 0; i < n; ++i)
    if (!glIsTexture(textures[i])) return error(GL_INVALID_VALUE), GL_FALSE;
  return GL_TRUE;
}

// ---- texture parameters ----------------------------------------------------------------

void glTexParameteri(GLenum target, GLenum pname, GLint param) { texParameter(target, pname, &param, false); }
// The false marks param as a local copy, which keeps its address out of read().
void glTexParameterf(GLenum target, GLenum pname, GLfloat param) { texParameter(target, pname, &param, false); }
void glTexParameteriv(GLenum target, GLenum pname, const GLint* params) { texParameter(target, pname, params, true); }
void glTexParameterfv(GLenum target, GLenum pname, const GLfloat* params) {
  texParameter(target, pname, params, true);
}
void glGetTexParameteriv(GLenum target, GLenum pname, GLint* params) { getTexParameter(target, pname, params); }
void glGetTexParameterfv(GLenum target, GLenum pname, GLfloat* params) { getTexParameter(target, pname, params); }
void glGetTexLevelParameteriv(GLenum target, GLint level, GLenum pname, GLint* params) {
  getTexLevelParameter(target, level, pname, params);
}
void glGetTexLevelParameterfv(GLenum target, GLint level, GLenum pname, GLfloat* params) {
  getTexLevelParameter(target, level, pname, params);
}

// ---- uploads -------------------------------------------------------------------------------

void glTexImage1D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border, GLenum format,
                  GLenum type, const GLvoid* pixels) {
  // The sides a 1D image lacks are passed as 1, not 0, so that the transfer still has one row to
  // read.
  texImage(1, target, level, internalFormat, width, 1, 1, border, format, type, pixels);
}
void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height, GLint border,
                  GLenum format, GLenum type, const GLvoid* pixels) {
  texImage(2, target, level, internalFormat, width, height, 1, border, format, type, pixels);
}
void glTexImage3D(GLenum target, GLint level, GLint internalformat, GLsizei width, GLsizei height, GLsizei depth,
                  GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
  texImage(3, target, level, internalformat, width, height, depth, border, format, type, pixels);
}
void glTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format, GLenum type,
                     const GLvoid* pixels) {
  texSubImage(1, target, level, xoffset, 0, 0, width, 1, 1, format, type, pixels);
}
void glTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width, GLsizei height,
                     GLenum format, GLenum type, const GLvoid* pixels) {
  texSubImage(2, target, level, xoffset, yoffset, 0, width, height, 1, format, type, pixels);
}
void glTexSubImage3D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint zoffset, GLsizei width,
                     GLsizei height, GLsizei depth, GLenum format, GLenum type, const GLvoid* pixels) {
  texSubImage(3, target, level, xoffset, yoffset, zoffset, width, height, depth, format, type, pixels);
}
void glCopyTexImage1D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                      GLint border) {
  // x and y aren't passed on, as the model has no framebuffer to copy from.
  copyTexImage(1, target, level, internalformat, width, 1, border);
}
void glCopyTexImage2D(GLenum target, GLint level, GLenum internalformat, GLint x, GLint y, GLsizei width,
                      GLsizei height, GLint border) {
  copyTexImage(2, target, level, internalformat, width, height, border);
}
void glCopyTexSubImage1D(GLenum target, GLint level, GLint xoffset, GLint x, GLint y, GLsizei width) {
  // Called just for its checks and the error they set. The level it returns isn't needed, because
  // there are no pixels to change.
  subImageLevel(target, 1, level, xoffset, 0, 0, width, 1, 1);
}
void glCopyTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei width,
                         GLsizei height) {
  subImageLevel(target, 2, level, xoffset, yoffset, 0, width, height, 1);
}
void glCompressedTexImage2D(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                            GLint border, GLsizei imageSize, const void* data) {
  compressedImage(target, level, internalformat, width, height, border, imageSize, data);
}
void glCompressedTexImage2DARB(GLenum target, GLint level, GLenum internalformat, GLsizei width, GLsizei height,
                               GLint border, GLsizei imageSize, const void* data) {
  compressedImage(target, level, internalformat, width, height, border, imageSize, data);
}
void glCompressedTexSubImage2D(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                               GLsizei height, GLenum format, GLsizei imageSize, const void* data) {
  compressedSubImage(target, level, xoffset, yoffset, width, height, format, imageSize, data);
}
void glCompressedTexSubImage2DARB(GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                                  GLsizei height, GLenum format, GLsizei imageSize, const void* data) {
  compressedSubImage(target, level, xoffset, yoffset, width, height, format, imageSize, data);
}

// ---- read-backs and other pixel rectangles --------------------------------------------------

void glGetCompressedTexImage(GLenum target, GLint lod, void* img) {
  if (!bindingTarget(target) || target == GL_TEXTURE_CUBE_MAP) return error(GL_INVALID_ENUM);
  const Level* l = boundLevel(target, lod);
  if (!l || !l->compressed) return error(GL_INVALID_OPERATION);
  // The bytes are zeros, but there are exactly as many as the upload recorded, so write() covers
  // the range GL would fill.
  const std::vector<std::byte> zeros(size_t(l->compressedSize));
  if (img) write(img, zeros.data(), zeros.size());
}
void glGetCompressedTexImageARB(GLenum target, GLint level, void* img) { glGetCompressedTexImage(target, level, img); }

void glGetTexImage(GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels) {
  if (!bindingTarget(target) || target == GL_TEXTURE_CUBE_MAP) return error(GL_INVALID_ENUM);
  if (level < 0 || level > maxLevel()) return error(GL_INVALID_VALUE);
  if (!pixelsOk(format, type)) return;
  const Level* l = boundLevel(target, level);
  // A level that was never defined writes nothing and sets no error.
  if (!l) return;
  if (l->compressed) return error(GL_INVALID_OPERATION);
  // The stored sides include any border, so the border texels are written as well.
  writeRows(pixels, st().pack, l->width, l->height, l->depth ? l->depth : 1, format, type);
}

void glReadPixels(GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type, GLvoid* pixels) {
  if (width < 0 || height < 0) return error(GL_INVALID_VALUE);
  if (!pixelsOk(format, type)) return;
  // The picture itself isn't modelled: the caller gets zeros, wherever x and y point.
  writeRows(pixels, st().pack, width, height, 1, format, type);
}

void glDrawPixels(GLsizei width, GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
  if (width < 0 || height < 0) return error(GL_INVALID_VALUE);
  if (!pixelsOk(format, type)) return;
  readRows(pixels, st().unpack, width, height, 1, format, type);
  // Counts as drawing, like the array draws, and does so even when pixels is null.
  primitiveDrawn();
}

void glBitmap(GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove, GLfloat ymove,
              const GLubyte* bitmap) {
  if (width < 0 || height < 0) return error(GL_INVALID_VALUE);
  // A bitmap is read as one bit for each pixel under the unpack state. Null, which programs use to
  // move the raster position without drawing, is skipped in readRows.
  readRows(bitmap, st().unpack, width, height, 1, GL_COLOR_INDEX, GL_BITMAP);
}

// The pattern is always 32 x 32 bits: with the default unpack state that is 32 rows of 4 bytes,
// read as one range of 128.
void glPolygonStipple(const GLubyte* mask) { readRows(mask, st().unpack, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP); }
void glGetPolygonStipple(GLubyte* mask) { writeRows(mask, st().pack, 32, 32, 1, GL_COLOR_INDEX, GL_BITMAP); }

// ---- GLU images -------------------------------------------------------------------------------

GLint gluScaleImage(GLenum format, GLsizei wIn, GLsizei hIn, GLenum typeIn, const void* dataIn, GLsizei wOut,
                    GLsizei hOut, GLenum typeOut, GLvoid* dataOut) {
  if (wIn < 0 || hIn < 0 || wOut < 0 || hOut < 0) return GLU_INVALID_VALUE;
  if (const GLint e = gluPixelsError(format, typeIn)) return e;
  if (const GLint e = gluPixelsError(format, typeOut)) return e;
  // pixelTypeError may accept bitmaps with some formats, but scaling doesn't take them on either
  // side.
  if (typeIn == GL_BITMAP || typeOut == GL_BITMAP) return GLU_INVALID_ENUM;
  // An empty side on input or output is a success with nothing to do, while a negative one was
  // refused above.
  if (!wIn || !hIn || !wOut || !hOut) return 0;
  // The input follows the unpack state with its own size and type, and the output the pack state
  // with its own; only the format is shared.
  readRows(dataIn, st().unpack, wIn, hIn, 1, format, typeIn);
  writeRows(dataOut, st().pack, wOut, hOut, 1, format, typeOut);
  return 0;
}

GLint gluBuild1DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLenum format, GLenum type,
                        const void* data) {
  // A height of 1 stays at 1 for every level, so only the width is halved.
  return buildMipmaps(1, target, internalFormat, width, 1, format, type, data);
}
GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                        GLenum type, const void* data) {
  return buildMipmaps(2, target, internalFormat, width, height, format, type, data);
}

}  // namespace models
}  // namespace glcheck
