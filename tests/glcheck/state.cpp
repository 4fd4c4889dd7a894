// The checking set's shared state, its reads and writes of the caller's
// memory, the table of checking functions by name and the sizing helpers.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "tests/glcheck/internal.h"

#include "platform/posix/sanitizers.h"
#ifdef QUELL_HAS_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace glcheck {
namespace detail {
namespace {

State gState;
const char* gLastCall = "";
std::vector<Span> gReads, gWrites;
size_t gReadBytes = 0, gWriteBytes = 0;
uint64_t gCalls = 0, gUnmodelled = 0;

#ifdef QUELL_HAS_ASAN
// One byte of the caller's memory, read as a load the sanitizer checks.
void touch(const void* p) {
  const volatile unsigned char* b = static_cast<const unsigned char*>(p);
  (void)*b;
}
#else
// Counts the folds whose top bit is set. Being a call, the branch taken on
// that bit cannot be turned into a conditional move, so memcheck sees a
// jump that depends on every byte folded.
volatile uint64_t gOddFolds = 0;
[[gnu::noinline]] void noteOddFold() { gOddFolds = gOddFolds + 1; }
#endif

void addSpan(std::vector<Span>& spans, size_t& total, const void* p, size_t bytes) {
  total += bytes;
  if (!spans.empty()) {
    Span& last = spans.back();
    if (static_cast<const std::byte*>(last.from) + last.bytes == p) {
      last.bytes += bytes;
      return;
    }
  }
  spans.push_back({p, bytes});
}

}  // namespace

State& state() { return gState; }

void begin(const char* name, bool isModelled) {
  gLastCall = name;
  gReads.clear();
  gWrites.clear();
  gReadBytes = gWriteBytes = 0;
  ++gCalls;
  if (!isModelled) ++gUnmodelled;
}

bool insideBegin() { return gState.inBegin; }

void read(const void* p, size_t bytes) {
  if (!bytes) return;
  addSpan(gReads, gReadBytes, p, bytes);
  const auto* b = static_cast<const unsigned char*>(p);
#ifdef QUELL_HAS_ASAN
  // AddressSanitizer checks the whole range with one look at its shadow
  // (a per-byte read costs a check, and in a fuzz build a coverage
  // callback, for every byte of every upload). The first byte it finds
  // poisoned is then read as a plain load, so the report is the sanitizer's
  // own, from this frame, as a read of every byte would give.
  if (const void* bad = __asan_region_is_poisoned(const_cast<unsigned char*>(b), bytes)) touch(bad);
  // The shadow says nothing of a page mapped with no access (the end of a
  // GuardedBlock): the first byte, the first of every later page and the
  // last are read, so a range that runs into such a page faults.
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  touch(b);
  const auto start = reinterpret_cast<uintptr_t>(b);
  for (uintptr_t at = (start / page + 1) * page; at - start < bytes; at += page)
    touch(b + (at - start));
  touch(b + bytes - 1);
#else
  // FNV-1a over words, then the tail's bytes: a byte never written makes
  // every bit from its own up undefined, the top bit included, and memcheck
  // (the replayers and tests run in builds with no sanitizer) reports the
  // branch on it.
  uint64_t h = 0xcbf29ce484222325ull;
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t w;
    std::memcpy(&w, b + i, 8);
    h = (h ^ w) * 0x100000001b3ull;
  }
  for (; i < bytes; ++i) h = (h ^ b[i]) * 0x100000001b3ull;
  if (int64_t(h) < 0) noteOddFold();
#endif
}

size_t readString(const char* s) {
  const size_t n = std::strlen(s);
  read(s, n + 1);
  return n;
}

void write(void* to, const void* from, size_t bytes) {
  if (!bytes) return;
  addSpan(gWrites, gWriteBytes, to, bytes);
  std::memcpy(to, from, bytes);
}

void error(GLenum e) {
  if (gState.error == GL_NO_ERROR) gState.error = e;
}

Mat identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat multiply(const Mat& a, const Mat& b) {
  Mat r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double v = 0;
      for (int k = 0; k < 4; ++k) v += a[size_t(k * 4 + row)] * b[size_t(c * 4 + k)];
      r[size_t(c * 4 + row)] = v;
    }
  return r;
}

void resetState(State& s) {
  s = State{};
  s.enabled.insert(GL_DITHER);
  s.textures[0];
  for (auto& stack : s.stacks) stack.assign(1, identity());
  std::copy(std::begin(kInitialViewport), std::end(kInitialViewport), s.viewport.begin());
}

GLenum bindingTarget(GLenum imageTarget) {
  switch (imageTarget) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_CUBE_MAP: return imageTarget;
    case GL_TEXTURE_CUBE_MAP_POSITIVE_X:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_X:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Y:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Y:
    case GL_TEXTURE_CUBE_MAP_POSITIVE_Z:
    case GL_TEXTURE_CUBE_MAP_NEGATIVE_Z: return GL_TEXTURE_CUBE_MAP;
    default: return 0;
  }
}

Texture& boundTexture(GLenum target) {
  State& s = gState;
  const GLuint name = s.bound[size_t(s.activeUnit)][target];
  Texture& t = s.textures[name];
  if (!t.target) t.target = target;
  return t;
}

int clientArrayIndex(GLenum array) {
  switch (array) {
    case GL_VERTEX_ARRAY: return kVertexArray;
    case GL_NORMAL_ARRAY: return kNormalArray;
    case GL_COLOR_ARRAY: return kColorArray;
    case GL_SECONDARY_COLOR_ARRAY: return kSecondaryColorArray;
    case GL_FOG_COORD_ARRAY: return kFogCoordArray;
    case GL_INDEX_ARRAY: return kIndexArray;
    case GL_EDGE_FLAG_ARRAY: return kEdgeFlagArray;
    case GL_TEXTURE_COORD_ARRAY: return kTexCoordArray0 + gState.clientUnit;
    default: return -1;
  }
}

void primitiveDrawn() {
  if (gState.renderMode == GL_SELECT) gState.hitPending = true;
}

}  // namespace detail

using namespace detail;

// ---- the table of checking functions -------------------------------------------------

void* proc(std::string_view name) {
  static const std::unordered_map<std::string_view, void*> table = [] {
    std::unordered_map<std::string_view, void*> t;
#define QL_GLCHECK_PROC(FW, APP, group, ret, name, params, ext) \
  t.emplace(#name, reinterpret_cast<void*>(&Thunk<tags::name>::call));
    QL_GL_CORE_LIST(QL_GLCHECK_PROC)
    QL_GL_EXT_LIST(QL_GLCHECK_PROC)
    QL_GLU_LIST(QL_GLCHECK_PROC)
#undef QL_GLCHECK_PROC
    return t;
  }();
  const auto it = table.find(name);
  return it == table.end() ? nullptr : it->second;
}

void reset() {
  resetState(gState);
  gLastCall = "";
  gReads.clear();
  gWrites.clear();
  gReadBytes = gWriteBytes = 0;
  gCalls = gUnmodelled = 0;
}

std::string_view lastCall() { return gLastCall; }
const std::vector<Span>& lastReads() { return gReads; }
const std::vector<Span>& lastWrites() { return gWrites; }
size_t lastReadBytes() { return gReadBytes; }
size_t lastWriteBytes() { return gWriteBytes; }
GLenum pendingError() { return gState.error; }
uint64_t callCount() { return gCalls; }
uint64_t unmodelledCallCount() { return gUnmodelled; }

// ---- sizing ---------------------------------------------------------------------------

PixelStore unpackState(void (*getIntegerv)(GLenum, GLint*)) {
  PixelStore s;
  GLint swap = 0, lsb = 0;
  getIntegerv(GL_UNPACK_ALIGNMENT, &s.alignment);
  getIntegerv(GL_UNPACK_ROW_LENGTH, &s.rowLength);
  getIntegerv(GL_UNPACK_SKIP_ROWS, &s.skipRows);
  getIntegerv(GL_UNPACK_SKIP_PIXELS, &s.skipPixels);
  getIntegerv(GL_UNPACK_IMAGE_HEIGHT, &s.imageHeight);
  getIntegerv(GL_UNPACK_SKIP_IMAGES, &s.skipImages);
  getIntegerv(GL_UNPACK_SWAP_BYTES, &swap);
  getIntegerv(GL_UNPACK_LSB_FIRST, &lsb);
  s.swapBytes = swap != 0;
  s.lsbFirst = lsb != 0;
  return s;
}

namespace {

// Components of a pixel of format; 0 for a format GL does not transfer.
size_t components(GLenum format) {
  switch (format) {
    case GL_COLOR_INDEX:
    case GL_STENCIL_INDEX:
    case GL_DEPTH_COMPONENT:
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
    case GL_ALPHA:
    case GL_LUMINANCE: return 1;
    case GL_LUMINANCE_ALPHA: return 2;
    case GL_RGB:
    case GL_BGR: return 3;
    case GL_RGBA:
    case GL_BGRA:
    case GL_ABGR_EXT: return 4;
    default: return 0;
  }
}

// The packed types: the bytes of one pixel and the components they hold.
struct Packed {
  size_t bytes;
  size_t components;
};
Packed packed(GLenum type) {
  switch (type) {
    case GL_UNSIGNED_BYTE_3_3_2:
    case GL_UNSIGNED_BYTE_2_3_3_REV: return {1, 3};
    case GL_UNSIGNED_SHORT_5_6_5:
    case GL_UNSIGNED_SHORT_5_6_5_REV: return {2, 3};
    case GL_UNSIGNED_SHORT_4_4_4_4:
    case GL_UNSIGNED_SHORT_4_4_4_4_REV:
    case GL_UNSIGNED_SHORT_5_5_5_1:
    case GL_UNSIGNED_SHORT_1_5_5_5_REV: return {2, 4};
    case GL_UNSIGNED_INT_8_8_8_8:
    case GL_UNSIGNED_INT_8_8_8_8_REV:
    case GL_UNSIGNED_INT_10_10_10_2:
    case GL_UNSIGNED_INT_2_10_10_10_REV: return {4, 4};
    default: return {0, 0};
  }
}

size_t componentBytes(GLenum type) {
  switch (type) {
    case GL_UNSIGNED_BYTE:
    case GL_BYTE: return 1;
    case GL_UNSIGNED_SHORT:
    case GL_SHORT:
    case GL_HALF_FLOAT_ARB: return 2;
    case GL_UNSIGNED_INT:
    case GL_INT:
    case GL_FLOAT: return 4;
    default: return 0;
  }
}

}  // namespace

GLenum pixelTypeError(GLenum format, GLenum type) {
  const size_t n = components(format);
  if (!n) return GL_INVALID_ENUM;
  if (type == GL_BITMAP)
    return format == GL_COLOR_INDEX || format == GL_STENCIL_INDEX ? GL_NO_ERROR : GL_INVALID_ENUM;
  if (componentBytes(type)) return GL_NO_ERROR;
  const Packed p = packed(type);
  if (!p.bytes) return GL_INVALID_ENUM;
  // A packed type holds a whole pixel of three or four components.
  if (p.components == 3) return format == GL_RGB ? GL_NO_ERROR : GL_INVALID_OPERATION;
  return format == GL_RGBA || format == GL_BGRA || format == GL_ABGR_EXT ? GL_NO_ERROR : GL_INVALID_OPERATION;
}

size_t pixelBytes(GLenum format, GLenum type) {
  if (pixelTypeError(format, type) != GL_NO_ERROR || type == GL_BITMAP) return 0;
  if (const size_t c = componentBytes(type)) return c * components(format);
  return packed(type).bytes;
}

void forEachPixelRow(const PixelStore& store, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                     GLenum type, void (*f)(size_t, size_t, void*), void* user) {
  if (width <= 0 || height <= 0 || depth <= 0 || pixelTypeError(format, type) != GL_NO_ERROR) return;
  const size_t align = store.alignment > 0 ? size_t(store.alignment) : 1;
  const size_t rowPixels = store.rowLength > 0 ? size_t(store.rowLength) : size_t(width);
  const size_t imageRows = store.imageHeight > 0 ? size_t(store.imageHeight) : size_t(height);
  const size_t skipPixels = size_t(std::max(store.skipPixels, 0));
  const size_t skipRows = size_t(std::max(store.skipRows, 0));
  const size_t skipImages = depth > 1 ? size_t(std::max(store.skipImages, 0)) : 0;
  size_t rowStride, first, bytes;
  if (type == GL_BITMAP) {
    // Bits, eight to a byte; the skipped pixels are bits of the row.
    rowStride = (rowPixels + 7) / 8;
    first = skipPixels / 8;
    bytes = (skipPixels + size_t(width) + 7) / 8 - first;
  } else {
    const size_t pixel = pixelBytes(format, type);
    const size_t element = componentBytes(type) ? componentBytes(type) : pixel;
    rowStride = rowPixels * pixel;
    // Rows start on the alignment, unless the elements are larger than it.
    if (element < align) rowStride = (rowStride + align - 1) / align * align;
    first = skipPixels * pixel;
    bytes = size_t(width) * pixel;
  }
  if (type == GL_BITMAP) rowStride = (rowStride + align - 1) / align * align;
  const size_t imageStride = rowStride * imageRows;
  for (size_t image = 0; image < size_t(depth); ++image)
    for (size_t row = 0; row < size_t(height); ++row)
      f((skipImages + image) * imageStride + (skipRows + row) * rowStride + first, bytes, user);
}

size_t pixelExtent(const PixelStore& store, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                   GLenum type) {
  size_t end = 0;
  forEachPixelRow(
      store, width, height, depth, format, type,
      [](size_t offset, size_t bytes, void* user) {
        auto& e = *static_cast<size_t*>(user);
        e = std::max(e, offset + bytes);
      },
      &end);
  return end;
}

size_t compressedBytes(GLenum format, GLsizei width, GLsizei height) {
  size_t block = 0;
  switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: block = 8; break;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: block = 16; break;
    default: return 0;
  }
  if (width <= 0 || height <= 0) return 0;
  return (size_t(width) + 3) / 4 * ((size_t(height) + 3) / 4) * block;
}

size_t typeBytes(GLenum type) {
  switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE: return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES: return 2;
    case GL_3_BYTES: return 3;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_4_BYTES: return 4;
    case GL_DOUBLE: return 8;
    default: return 0;
  }
}

size_t paramValues(Params kind, GLenum pname) {
  switch (kind) {
    case Params::light:
      switch (pname) {
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_POSITION: return 4;
        case GL_SPOT_DIRECTION: return 3;
        case GL_SPOT_EXPONENT:
        case GL_SPOT_CUTOFF:
        case GL_CONSTANT_ATTENUATION:
        case GL_LINEAR_ATTENUATION:
        case GL_QUADRATIC_ATTENUATION: return 1;
        default: return 0;
      }
    case Params::material:
      switch (pname) {
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_EMISSION:
        case GL_AMBIENT_AND_DIFFUSE: return 4;
        case GL_COLOR_INDEXES: return 3;
        case GL_SHININESS: return 1;
        default: return 0;
      }
    case Params::lightModel:
      switch (pname) {
        case GL_LIGHT_MODEL_AMBIENT: return 4;
        case GL_LIGHT_MODEL_LOCAL_VIEWER:
        case GL_LIGHT_MODEL_TWO_SIDE:
        case GL_LIGHT_MODEL_COLOR_CONTROL: return 1;
        default: return 0;
      }
    case Params::fog:
      switch (pname) {
        case GL_FOG_COLOR: return 4;
        case GL_FOG_MODE:
        case GL_FOG_DENSITY:
        case GL_FOG_START:
        case GL_FOG_END:
        case GL_FOG_INDEX:
        case GL_FOG_COORD_SRC:
        case GL_FOG_DISTANCE_MODE_NV: return 1;
        default: return 0;
      }
    case Params::texEnv:
      switch (pname) {
        case GL_TEXTURE_ENV_COLOR: return 4;
        case GL_TEXTURE_ENV_MODE:
        case GL_COMBINE_RGB:
        case GL_COMBINE_ALPHA:
        case GL_SRC0_RGB:
        case GL_SRC1_RGB:
        case GL_SRC2_RGB:
        case GL_SRC0_ALPHA:
        case GL_SRC1_ALPHA:
        case GL_SRC2_ALPHA:
        case GL_OPERAND0_RGB:
        case GL_OPERAND1_RGB:
        case GL_OPERAND2_RGB:
        case GL_OPERAND0_ALPHA:
        case GL_OPERAND1_ALPHA:
        case GL_OPERAND2_ALPHA:
        case GL_RGB_SCALE:
        case GL_ALPHA_SCALE:
        case GL_TEXTURE_LOD_BIAS:
        case GL_COORD_REPLACE: return 1;
        default: return 0;
      }
    case Params::texGen:
      switch (pname) {
        case GL_OBJECT_PLANE:
        case GL_EYE_PLANE: return 4;
        case GL_TEXTURE_GEN_MODE: return 1;
        default: return 0;
      }
    case Params::texParameter:
      switch (pname) {
        case GL_TEXTURE_BORDER_COLOR: return 4;
        case GL_TEXTURE_MIN_FILTER:
        case GL_TEXTURE_MAG_FILTER:
        case GL_TEXTURE_WRAP_S:
        case GL_TEXTURE_WRAP_T:
        case GL_TEXTURE_WRAP_R:
        case GL_TEXTURE_PRIORITY:
        case GL_TEXTURE_MIN_LOD:
        case GL_TEXTURE_MAX_LOD:
        case GL_TEXTURE_BASE_LEVEL:
        case GL_TEXTURE_MAX_LEVEL:
        case GL_TEXTURE_LOD_BIAS:
        case GL_GENERATE_MIPMAP:
        case GL_DEPTH_TEXTURE_MODE:
        case GL_TEXTURE_COMPARE_MODE:
        case GL_TEXTURE_COMPARE_FUNC:
        case GL_TEXTURE_MAX_ANISOTROPY_EXT: return 1;
        default: return 0;
      }
    case Params::pointParameter:
      switch (pname) {
        case GL_POINT_DISTANCE_ATTENUATION: return 3;
        case GL_POINT_SIZE_MIN:
        case GL_POINT_SIZE_MAX:
        case GL_POINT_FADE_THRESHOLD_SIZE:
        case GL_POINT_SPRITE_COORD_ORIGIN: return 1;
        default: return 0;
      }
  }
  return 0;
}

}  // namespace glcheck
