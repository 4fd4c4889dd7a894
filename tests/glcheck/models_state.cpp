// The models of errors, enables, glBegin and glEnd, the state queries and
// strings, the matrices and raster position, the fixed vectors named by a
// parameter, display lists, selection, shader and program objects, GLU's
// matrix and quadric calls and the WGL names.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "tests/glcheck/internal.h"

namespace glcheck {
namespace detail {
namespace {

// Stands in for a GL driver without drawing: a call either records a GL error code and leaves its
// target state alone, or updates the one State that state() returns. The functions in models are
// mostly thin wrappers over the helpers in the unnamed namespace, which validate names, compute
// matrices and look up objects. Memory that the caller passes in goes through read, readString and
// put before or while it is used. Later queries answer from the same State, so limits enforced in
// one place must match the numbers reported in another. Selection depends on order: a pending hit
// has to be written before the name stack or the render mode changes.
State& st() { return state(); }

// Ends the process, for misuse that has no GL error code to record, such as a bad quadric pointer.
// Because it is marked noreturn, quadric() can end with a call to it and return no reference.
[[noreturn]] void fault(const char* call, const char* what) {
  std::fprintf(stderr, "glcheck: %s: %s\n", call, what);
  std::abort();
}

// ---- enables ---------------------------------------------------------------------------------

// Capabilities kept per texture unit.
bool unitCapability(GLenum cap) {
  // GL_POINT_SPRITE is not among these, so its flag sits in the shared set and does not change
  // with the active unit.
  switch (cap) {
    case GL_TEXTURE_1D:
    case GL_TEXTURE_2D:
    case GL_TEXTURE_3D:
    case GL_TEXTURE_CUBE_MAP:
    case GL_TEXTURE_GEN_S:
    case GL_TEXTURE_GEN_T:
    case GL_TEXTURE_GEN_R:
    case GL_TEXTURE_GEN_Q: return true;
    default: return false;
  }
}

// The names glEnable and glDisable accept. Client array names are not here, so
// glEnable(GL_VERTEX_ARRAY) sets GL_INVALID_ENUM, though enabledState can still answer for that
// array.
bool capability(GLenum cap) {
  if (unitCapability(cap)) return true;
  // The range tests here and below rely on GL numbering the names of a family consecutively;
  // GL_MAP1_COLOR_4 to GL_MAP1_VERTEX_4, for instance, covers nine evaluator maps.
  if (cap >= GL_CLIP_PLANE0 && cap <= GL_CLIP_PLANE5) return true;
  if (cap >= GL_LIGHT0 && cap <= GL_LIGHT7) return true;
  if (cap >= GL_MAP1_COLOR_4 && cap <= GL_MAP1_VERTEX_4) return true;
  if (cap >= GL_MAP2_COLOR_4 && cap <= GL_MAP2_VERTEX_4) return true;
  switch (cap) {
    case GL_ALPHA_TEST: case GL_AUTO_NORMAL: case GL_BLEND: case GL_COLOR_LOGIC_OP: case GL_COLOR_MATERIAL:
    case GL_COLOR_SUM: case GL_CULL_FACE: case GL_DEPTH_TEST: case GL_DITHER: case GL_FOG: case GL_INDEX_LOGIC_OP:
    case GL_LIGHTING: case GL_LINE_SMOOTH: case GL_LINE_STIPPLE: case GL_MULTISAMPLE: case GL_NORMALIZE:
    case GL_POINT_SMOOTH: case GL_POINT_SPRITE: case GL_POLYGON_OFFSET_FILL: case GL_POLYGON_OFFSET_LINE:
    case GL_POLYGON_OFFSET_POINT: case GL_POLYGON_SMOOTH: case GL_POLYGON_STIPPLE: case GL_RESCALE_NORMAL:
    case GL_SAMPLE_ALPHA_TO_COVERAGE: case GL_SAMPLE_ALPHA_TO_ONE: case GL_SAMPLE_COVERAGE: case GL_SCISSOR_TEST:
    case GL_STENCIL_TEST: case GL_VERTEX_PROGRAM_POINT_SIZE: case GL_VERTEX_PROGRAM_TWO_SIDE: return true;
    default: return false;
  }
}

// A capability is on exactly when its name is in the set, so enabling twice or disabling something
// already off changes nothing and sets no error.
void setEnabled(GLenum cap, bool on) {
  if (!capability(cap)) return error(GL_INVALID_ENUM);
  // With unit 1 active, enabling GL_TEXTURE_2D adds to unit 1's set and leaves unit 0 as it was; a
  // name such as GL_BLEND goes to the shared set whichever unit is active.
  auto& set = unitCapability(cap) ? st().unitEnabled[size_t(st().activeUnit)] : st().enabled;
  if (on) set.insert(cap);
  else set.erase(cap);
}

// Returns nothing for an unknown name and sets no error itself. glIsEnabled turns that into
// GL_INVALID_ENUM, while answer() goes on to try its other names.
std::optional<bool> enabledState(GLenum cap) {
  // Client arrays must be tried first, because capability() would reject their names and the query
  // would fail.
  if (const int a = clientArrayIndex(cap); a >= 0) return st().arrays[size_t(a)].enabled;
  if (!capability(cap)) return std::nullopt;
  const auto& set = unitCapability(cap) ? st().unitEnabled[size_t(st().activeUnit)] : st().enabled;
  return set.contains(cap);
}

// Works because the eight comparison names are consecutive, from GL_NEVER to GL_ALWAYS.
bool compareFunc(GLenum f) { return f >= GL_NEVER && f <= GL_ALWAYS; }

// The source and destination lists differ in one name: GL_SRC_ALPHA_SATURATE is accepted as a
// source factor and refused as a destination.
bool blendFactor(GLenum f, bool source) {
  switch (f) {
    case GL_ZERO: case GL_ONE: case GL_SRC_COLOR: case GL_ONE_MINUS_SRC_COLOR: case GL_DST_COLOR:
    case GL_ONE_MINUS_DST_COLOR: case GL_SRC_ALPHA: case GL_ONE_MINUS_SRC_ALPHA: case GL_DST_ALPHA:
    case GL_ONE_MINUS_DST_ALPHA: case GL_CONSTANT_COLOR: case GL_ONE_MINUS_CONSTANT_COLOR: case GL_CONSTANT_ALPHA:
    case GL_ONE_MINUS_CONSTANT_ALPHA: return true;
    case GL_SRC_ALPHA_SATURATE: return source;
    default: return false;
  }
}

// ---- matrices ------------------------------------------------------------------------------------

size_t stackIndex(int mode) { return mode == 2 ? size_t(2 + st().activeUnit) : size_t(mode); }
std::vector<Mat>& stack() { return st().stacks[stackIndex(st().matrixMode)]; }
// The top of the stack selected by the matrix mode. It needs a non-empty stack, which glPopMatrix
// preserves by refusing to remove the last matrix. The reference must not be held across a push,
// which may move the elements.
Mat& current() { return stack().back(); }
// Counts matrices including the bottom one. glPushMatrix enforces this number and the
// GL_MAX_..._STACK_DEPTH queries report it, so both follow a change made here.
size_t stackLimit(int mode) { return mode == 0 ? 32 : 2; }

// Multiplies on the right, so the newest transform is the first one applied to a vertex, as GL
// requires of glTranslate, glRotate and the rest.
void multiplyCurrent(const Mat& m) { current() = multiply(current(), m); }

// Copies 16 caller values into a Mat, which is stored by columns: element (row, c) is at c * 4 +
// row. With transpose set the source is taken by rows, so r[12], the x translation, comes from
// m[3] instead of m[12]. It does no check of the pointer; callers run read() first.
template <class T>
Mat fromArray(const T* m, bool transpose) {
  Mat r{};
  for (size_t c = 0; c < 4; ++c)
    for (size_t row = 0; row < 4; ++row) r[c * 4 + row] = double(transpose ? m[row * 4 + c] : m[c * 4 + row]);
  return r;
}

// The offsets go in the fourth column, elements 12 to 14, so they are scaled by a vector's w and
// have no effect on one whose w is 0.
Mat translation(double x, double y, double z) {
  Mat m = identity();
  m[12] = x, m[13] = y, m[14] = z;
  return m;
}
Mat scaling(double x, double y, double z) {
  Mat m = identity();
  m[0] = x, m[5] = y, m[10] = z;
  return m;
}
// The initialiser lists the matrix column by column. For 90 degrees about z, c is 0, s is 1 and t
// is 0, so the first column becomes (0, 1, 0): the x axis turns onto the y axis.
Mat rotation(double degrees, double x, double y, double z) {
  const double len = std::sqrt(x * x + y * y + z * z);
  // An axis of zero length has no direction and would divide by zero below; the identity makes
  // glRotate leave the current matrix unchanged.
  if (len == 0) return identity();
  x /= len, y /= len, z /= len;
  const double a = degrees * M_PI / 180, c = std::cos(a), s = std::sin(a), t = 1 - c;
  return {x * x * t + c,     y * x * t + z * s, x * z * t - y * s, 0, x * y * t - z * s, y * y * t + c,
          y * z * t + x * s, 0,                 x * z * t + y * s, y * z * t - x * s, z * z * t + c,     0,
          0,                 0,                 0,                 1};
}
// Maps the box to the range -1 to 1 on each axis. With l = 0 and r = 640, m[0] is 2/640 and m[12]
// is -1, so x = 0 gives -1 and x = 640 gives 1. Opposite sides must differ or the divisions fail;
// glOrtho checks this beforehand.
Mat ortho(double l, double r, double b, double t, double n, double f) {
  Mat m = identity();
  m[0] = 2 / (r - l), m[5] = 2 / (t - b), m[10] = -2 / (f - n);
  m[12] = -(r + l) / (r - l), m[13] = -(t + b) / (t - b), m[14] = -(f + n) / (f - n);
  return m;
}
// Starts from all zeros, not the identity, because m[15] has to be 0: with m[11] = -1 the clip w
// is then exactly -z. For n = 1 and f = 3, m[10] is -2 and m[14] is -3, so z = -1 gives -1/1 = -1
// and z = -3 gives 3/3 = 1. glFrustum rules out the zero divisors.
Mat frustum(double l, double r, double b, double t, double n, double f) {
  Mat m{};
  m[0] = 2 * n / (r - l), m[5] = 2 * n / (t - b), m[8] = (r + l) / (r - l), m[9] = (t + b) / (t - b);
  m[10] = -(f + n) / (f - n), m[11] = -1, m[14] = -2 * f * n / (f - n);
  return m;
}

// Treats v as a column vector, m * v, without dividing by w; callers do that after checking w.
std::array<double, 4> transform(const Mat& m, const std::array<double, 4>& v) {
  std::array<double, 4> r{};
  for (size_t row = 0; row < 4; ++row)
    for (size_t k = 0; k < 4; ++k) r[row] += m[k * 4 + row] * v[k];
  return r;
}

// Returns nothing for a singular matrix, which gluUnProject reports as GL_FALSE.
std::optional<Mat> inverse(const Mat& m) {
  // Gauss-Jordan on [m | I], rows of the row-major form.
  double a[4][8];
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      // Reads the column-ordered Mat into rows, so the row operations below are ordinary ones; the
      // right half starts as the identity.
      a[r][c] = m[size_t(c * 4 + r)];
      a[r][c + 4] = r == c;
    }
  for (int c = 0; c < 4; ++c) {
    // Takes the largest remaining value in the column as the pivot. This limits rounding error and
    // also handles an invertible matrix that has a zero on its diagonal.
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // The largest magnitude being 0 means that no row from c down has anything in this column, so
    // no inverse exists. The test is for exact zero; a nearly singular matrix still goes through.
    if (a[pivot][c] == 0) return std::nullopt;
    std::swap(a[c], a[pivot]);
    // Copied first, because the loop overwrites a[c][c] with 1 and the entries after it would
    // otherwise be divided by that 1.
    const double p = a[c][c];
    for (double& v : a[c]) v /= p;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      // Copied for the same reason: a[r][c] becomes 0 when k reaches c, and the columns after it
      // still need the original factor.
      const double f = a[r][c];
      for (int k = 0; k < 8; ++k) a[r][k] -= f * a[c][k];
    }
  }
  // The left half is now the identity and the right half is the inverse, which goes back into
  // column order.
  Mat inv{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) inv[size_t(c * 4 + r)] = a[r][c + 4];
  return inv;
}

// Shared by the glRasterPos calls. A point outside the clip volume clears rasterValid and keeps
// the previous position; a point inside stores window x, y, depth and the clip w.
void rasterPos(double x, double y, double z, double w) {
  State& s = st();
  // Names stacks 1 and 0 directly, so the result does not depend on the current matrix mode.
  const Mat mvp = multiply(s.stacks[1].back(), s.stacks[0].back());
  const auto c = transform(mvp, {x, y, z, w});
  // The w > 0 test also protects the divisions below. The bounds are inclusive, so a point exactly
  // on a clip plane is valid.
  s.rasterValid = c[3] > 0 && std::fabs(c[0]) <= c[3] && std::fabs(c[1]) <= c[3] && std::fabs(c[2]) <= c[3];
  if (!s.rasterValid) return;
  const double nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
  // Maps -1..1 onto the viewport and the depth range. In a viewport at 0 that is 640 wide, nx = 0
  // gives (0 + 1) * 640 / 2 = 320; with a depth range of 0 to 1, nz = -1 gives 0 and nz = 1 gives
  // 1.
  s.rasterPos = {GLfloat(s.viewport[0] + (nx + 1) * s.viewport[2] / 2),
                 GLfloat(s.viewport[1] + (ny + 1) * s.viewport[3] / 2),
                 GLfloat((nz * (s.depthRange[1] - s.depthRange[0]) + s.depthRange[0] + s.depthRange[1]) / 2),
                 GLfloat(c[3])};
}

// ---- state queries ------------------------------------------------------------------------------------

// What a query answers: its values, and whether they are floating point
// (an integer query rounds them).
struct Answer {
  // Holds one value for a scalar and more for a vector or a matrix. Its size decides how many
  // elements getv writes, so the caller's array must have room for that many.
  std::vector<double> values;
  // Left false for flags, enums, names and counts, which are whole numbers already; getv then
  // skips the rounding.
  bool real = false;
};

// Built once, at the first request for GL_EXTENSIONS, and empty until then. glGetString hands out
// a pointer into it, so changing it afterwards would invalidate a pointer the caller may still
// hold.
std::string gExtensions;

// The value of a state name, or nothing for a name the set does not answer.
std::optional<Answer> answer(GLenum pname) {
  State& s = st();
  auto one = [](double v, bool real = false) { return Answer{{v}, real}; };
  // Serves both pixel stores by offset from their first name, since GL numbers the pack and unpack
  // names in the same order: GL_PACK_ALIGNMENT - GL_PACK_SWAP_BYTES is 5, as it is for the unpack
  // pair. Image height and skip images lie outside that run and have their own cases below.
  auto unpackOrPack = [&](const PixelStore& p, GLenum base) -> std::optional<Answer> {
    switch (pname - base) {
      case 0: return one(p.swapBytes);
      case 1: return one(p.lsbFirst);
      case 2: return one(p.rowLength);
      case 3: return one(p.skipRows);
      case 4: return one(p.skipPixels);
      case 5: return one(p.alignment);
      default: return std::nullopt;
    }
  };
  if (pname >= GL_UNPACK_SWAP_BYTES && pname <= GL_UNPACK_ALIGNMENT) return unpackOrPack(s.unpack, GL_UNPACK_SWAP_BYTES);
  if (pname >= GL_PACK_SWAP_BYTES && pname <= GL_PACK_ALIGNMENT) return unpackOrPack(s.pack, GL_PACK_SWAP_BYTES);
  // Lets the enable and client array names be queried through glGet as well, each giving 0 or 1.
  if (const auto e = enabledState(pname)) return one(*e);
  auto matrix = [](const Mat& m) { return Answer{{m.begin(), m.end()}, true}; };
  switch (pname) {
    case GL_DEPTH_WRITEMASK: return one(s.depthMask);
    case GL_COLOR_WRITEMASK:
      return Answer{{double(s.colorMask[0]), double(s.colorMask[1]), double(s.colorMask[2]), double(s.colorMask[3])}};
    case GL_DEPTH_FUNC: return one(s.depthFunc);
    case GL_ALPHA_TEST_FUNC: return one(s.alphaFunc);
    case GL_ALPHA_TEST_REF: return one(s.alphaRef, true);
    case GL_BLEND_SRC: return one(s.blendSrc);
    case GL_BLEND_DST: return one(s.blendDst);
    case GL_CULL_FACE_MODE: return one(s.cullFace);
    case GL_SHADE_MODEL: return one(s.shadeModel);
    case GL_LINE_WIDTH: return one(s.lineWidth, true);
    case GL_POINT_SIZE: return one(s.pointSize, true);
    case GL_COLOR_CLEAR_VALUE:
      return Answer{{s.clearColor[0], s.clearColor[1], s.clearColor[2], s.clearColor[3]}, true};
    case GL_UNPACK_IMAGE_HEIGHT: return one(s.unpack.imageHeight);
    case GL_UNPACK_SKIP_IMAGES: return one(s.unpack.skipImages);
    case GL_PACK_IMAGE_HEIGHT: return one(s.pack.imageHeight);
    case GL_PACK_SKIP_IMAGES: return one(s.pack.skipImages);
    // These limits repeat numbers enforced elsewhere: glViewport clamps to kMaxTextureSize, and
    // location() tests attributes against kMaxVertexAttribs. Change them together.
    case GL_MAX_TEXTURE_SIZE:
    case GL_MAX_CUBE_MAP_TEXTURE_SIZE: return one(kMaxTextureSize);
    case GL_MAX_3D_TEXTURE_SIZE: return one(256);
    case GL_MAX_TEXTURE_UNITS:
    case GL_MAX_TEXTURE_COORDS:
    case GL_MAX_TEXTURE_IMAGE_UNITS: return one(kMaxTextureUnits);
    case GL_MAX_VERTEX_ATTRIBS: return one(kMaxVertexAttribs);
    // Agrees with lightOk and capability(), which accept GL_LIGHT0 to GL_LIGHT7; the 6 below
    // agrees with the clip plane range in the same way.
    case GL_MAX_LIGHTS: return one(8);
    case GL_MAX_CLIP_PLANES: return one(6);
    case GL_MAX_MODELVIEW_STACK_DEPTH: return one(double(stackLimit(0)));
    case GL_MAX_PROJECTION_STACK_DEPTH: return one(double(stackLimit(1)));
    case GL_MAX_TEXTURE_STACK_DEPTH: return one(double(stackLimit(2)));
    // Must equal the depth at which glPushName reports an overflow.
    case GL_MAX_NAME_STACK_DEPTH: return one(64);
    case GL_MAX_LIST_NESTING: return one(64);
    case GL_MAX_ELEMENTS_VERTICES:
    case GL_MAX_ELEMENTS_INDICES: return one(65536);
    case GL_MAX_VIEWPORT_DIMS: return Answer{{double(kMaxTextureSize), double(kMaxTextureSize)}};
    case GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT: return one(16, true);
    case GL_MAX_TEXTURE_LOD_BIAS: return one(15, true);
    // Must equal the length of the list in the next case: a caller sizes its array by this count
    // and then asks for the formats.
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS: return one(4);
    case GL_COMPRESSED_TEXTURE_FORMATS:
      return Answer{{GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
                     GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT}};
    case GL_RED_BITS:
    case GL_GREEN_BITS:
    case GL_BLUE_BITS:
    case GL_ALPHA_BITS:
    case GL_STENCIL_BITS: return one(8);
    case GL_DEPTH_BITS: return one(24);
    case GL_DOUBLEBUFFER: return one(1);
    case GL_SAMPLE_BUFFERS:
    case GL_SAMPLES: return one(0);
    case GL_VIEWPORT: return Answer{{double(s.viewport[0]), double(s.viewport[1]), double(s.viewport[2]),
                                     double(s.viewport[3])}};
    case GL_DEPTH_RANGE: return Answer{{s.depthRange[0], s.depthRange[1]}, true};
    // Turns the stored index 0, 1 or 2 back into the GL name that glMatrixMode was given.
    case GL_MATRIX_MODE: return one(s.matrixMode == 0 ? GL_MODELVIEW : s.matrixMode == 1 ? GL_PROJECTION : GL_TEXTURE);
    case GL_MODELVIEW_MATRIX: return matrix(s.stacks[0].back());
    case GL_PROJECTION_MATRIX: return matrix(s.stacks[1].back());
    // Asks for mode 2 explicitly, so the active unit's texture matrix is returned even while
    // another matrix mode is selected.
    case GL_TEXTURE_MATRIX: return matrix(s.stacks[stackIndex(2)].back());
    case GL_MODELVIEW_STACK_DEPTH: return one(double(s.stacks[0].size()));
    case GL_PROJECTION_STACK_DEPTH: return one(double(s.stacks[1].size()));
    case GL_TEXTURE_STACK_DEPTH: return one(double(s.stacks[stackIndex(2)].size()));
    case GL_CURRENT_RASTER_POSITION:
      return Answer{{s.rasterPos[0], s.rasterPos[1], s.rasterPos[2], s.rasterPos[3]}, true};
    case GL_CURRENT_RASTER_POSITION_VALID: return one(s.rasterValid);
    // Units are stored from 0 and reported as GL names, so unit 2 becomes GL_TEXTURE0 + 2.
    case GL_ACTIVE_TEXTURE: return one(GL_TEXTURE0 + s.activeUnit);
    case GL_CLIENT_ACTIVE_TEXTURE: return one(GL_TEXTURE0 + s.clientUnit);
    // Texture bindings are kept per unit and follow the active unit, whereas the texture
    // coordinate array queries below follow the client unit.
    case GL_TEXTURE_BINDING_1D: return one(s.bound[size_t(s.activeUnit)][GL_TEXTURE_1D]);
    case GL_TEXTURE_BINDING_2D: return one(s.bound[size_t(s.activeUnit)][GL_TEXTURE_2D]);
    case GL_TEXTURE_BINDING_3D: return one(s.bound[size_t(s.activeUnit)][GL_TEXTURE_3D]);
    case GL_TEXTURE_BINDING_CUBE_MAP: return one(s.bound[size_t(s.activeUnit)][GL_TEXTURE_CUBE_MAP]);
    case GL_ARRAY_BUFFER_BINDING: return one(s.arrayBuffer);
    case GL_ELEMENT_ARRAY_BUFFER_BINDING: return one(s.elementBuffer);
    case GL_CURRENT_PROGRAM: return one(s.program);
    case GL_LIST_BASE: return one(s.listBase);
    // Is 0 when no list is being built, because glEndList resets newList.
    case GL_LIST_INDEX: return one(s.newList);
    case GL_RENDER_MODE: return one(s.renderMode);
    case GL_SELECTION_BUFFER_SIZE: return one(s.selectSize);
    case GL_NAME_STACK_DEPTH: return one(double(s.names.size()));
    case GL_VERTEX_ARRAY_SIZE: return one(s.arrays[kVertexArray].size);
    case GL_VERTEX_ARRAY_TYPE: return one(s.arrays[kVertexArray].type);
    case GL_VERTEX_ARRAY_STRIDE: return one(s.arrays[kVertexArray].stride);
    case GL_NORMAL_ARRAY_TYPE: return one(s.arrays[kNormalArray].type);
    case GL_NORMAL_ARRAY_STRIDE: return one(s.arrays[kNormalArray].stride);
    case GL_COLOR_ARRAY_SIZE: return one(s.arrays[kColorArray].size);
    case GL_COLOR_ARRAY_TYPE: return one(s.arrays[kColorArray].type);
    case GL_COLOR_ARRAY_STRIDE: return one(s.arrays[kColorArray].stride);
    case GL_TEXTURE_COORD_ARRAY_SIZE: return one(s.arrays[size_t(kTexCoordArray0 + s.clientUnit)].size);
    case GL_TEXTURE_COORD_ARRAY_TYPE: return one(s.arrays[size_t(kTexCoordArray0 + s.clientUnit)].type);
    case GL_TEXTURE_COORD_ARRAY_STRIDE: return one(s.arrays[size_t(kTexCoordArray0 + s.clientUnit)].stride);
    // getv and not this function sets the error, so a failed lookup here has no side effect on the
    // error state.
    default: return std::nullopt;
  }
}

// Common body of the four typed glGet calls: answer() gives doubles and each is converted to T.
// For an unknown name out is left untouched.
template <class T>
void getv(GLenum pname, T* out) {
  const auto a = answer(pname);
  if (!a) return error(GL_INVALID_ENUM);
  for (size_t i = 0; i < a->values.size(); ++i) {
    const double v = a->values[i];
    T value;
    // The boolean test has to come first, since GLboolean is an integral type too and a cast would
    // turn 256 into 0. Of the other types, integers round real values, so a line width of 1.5
    // gives 2, and pass whole ones through int64_t, so an unsigned 4294967295 wraps to -1 in a
    // GLint where a direct cast from double would be undefined.
    if constexpr (std::is_same_v<T, GLboolean>)
      value = v != 0 ? GL_TRUE : GL_FALSE;
    else if constexpr (std::is_integral_v<T>)
      value = a->real ? T(std::lround(v)) : T(int64_t(v));
    else
      value = T(v);
    put(out + i, value);
  }
}

// ---- fixed vectors named by a parameter -------------------------------------------------------------

// Reads the values of pname for a call of kind, or sets GL_INVALID_ENUM.
template <class T>
void readParams(Params kind, GLenum pname, const T* values) {
  // Zero means that the name is not one for this kind of call. This must be tested before the
  // read, as the name alone decides how much memory the caller has to supply.
  const size_t n = paramValues(kind, pname);
  if (!n) return error(GL_INVALID_ENUM);
  // The values are read for their extent and not stored. Scaling by sizeof(T) lets the float, int
  // and double variants share this: four values take 16 bytes as GLfloat and 32 as GLdouble.
  read(values, n * sizeof(T));
}

bool lightOk(GLenum light) { return light >= GL_LIGHT0 && light <= GL_LIGHT7; }
bool faceOk(GLenum face) { return face == GL_FRONT || face == GL_BACK || face == GL_FRONT_AND_BACK; }
// Point sprites and the filter control are set through glTexEnv as well, so three targets are
// valid; pname is judged separately in readParams.
bool texEnvTargetOk(GLenum t) { return t == GL_TEXTURE_ENV || t == GL_TEXTURE_FILTER_CONTROL || t == GL_POINT_SPRITE; }
bool coordOk(GLenum c) { return c == GL_S || c == GL_T || c == GL_R || c == GL_Q; }

// ---- selection ------------------------------------------------------------------------------------------

// Writes the hit record of the name stack, if a primitive hit since the last.
void flushHit() {
  State& s = st();
  // Callers can flush unconditionally: without selection mode or a pending hit nothing is written.
  if (s.renderMode != GL_SELECT || !s.hitPending) return;
  // Cleared before writing, so several primitives under the same names make one record and a
  // second flush makes none.
  s.hitPending = false;
  // A record is the name count, the minimum and maximum depth, then the names from the bottom up.
  // Depth is not computed here, so the full range 0 to 0xffffffff is given. Names 7 and 9 produce
  // the five words 2, 0, 0xffffffff, 7, 9.
  std::vector<GLuint> record = {GLuint(s.names.size()), 0u, 0xffffffffu};
  record.insert(record.end(), s.names.begin(), s.names.end());
  for (GLuint word : record) {
    // Keeps the words that fit and never passes the buffer's end. In a buffer of 8 words a second
    // five-word record stores three words and then sets the overflow flag.
    if (s.selectUsed >= s.selectSize) {
      s.selectOverflow = true;
      break;
    }
    put(s.selectBuffer + s.selectUsed++, word);
  }
  // Counts a record only when it is complete. After an overflow the count stays put until
  // glRenderMode resets it.
  if (!s.selectOverflow) ++s.hits;
}

// ---- objects ------------------------------------------------------------------------------------------------

Object* object(GLuint handle) {
  // Returns null for an unknown or deleted handle and sets no error, leaving the choice of error
  // to the caller.
  const auto it = st().objects.find(handle);
  return it == st().objects.end() ? nullptr : &it->second;
}

// Shaders and programs share one set of handles, so two errors are needed: GL_INVALID_VALUE for a
// handle that does not exist and GL_INVALID_OPERATION for one that names a program. On null the
// error is already set and callers just return.
Object* shaderObject(GLuint handle) {
  Object* o = object(handle);
  if (!o) return error(GL_INVALID_VALUE), nullptr;
  if (o->program) return error(GL_INVALID_OPERATION), nullptr;
  return o;
}

// The counterpart of shaderObject, with the same two errors; here a shader's handle gives
// GL_INVALID_OPERATION.
Object* programObject(GLuint handle) {
  Object* o = object(handle);
  if (!o) return error(GL_INVALID_VALUE), nullptr;
  if (!o->program) return error(GL_INVALID_OPERATION), nullptr;
  return o;
}

// Returns 0 on failure. The type is checked for shaders alone; the program callers pass 0 for it.
GLuint createObject(bool program, GLenum type) {
  if (!program && type != GL_VERTEX_SHADER && type != GL_FRAGMENT_SHADER) return error(GL_INVALID_ENUM), 0;
  State& s = st();
  // The counter goes up with each creation and deletion does not lower it, so a stale handle is
  // not handed out again for a newer object.
  const GLuint handle = s.nextObject++;
  Object o;
  o.program = program;
  o.type = type;
  s.objects[handle] = std::move(o);
  return handle;
}

// Deletion takes effect at once. Handle 0 is ignored without an error, and an unknown handle gives
// GL_INVALID_VALUE.
void deleteObject(GLuint handle) {
  if (!handle) return;
  if (!object(handle)) return error(GL_INVALID_VALUE);
  st().objects.erase(handle);
  // Removes the handle from the attachment sets of the remaining objects, so GL_ATTACHED_SHADERS
  // does not count a deleted shader. The next line likewise stops a deleted program from staying
  // current.
  for (auto& [h, o] : st().objects) o.attached.erase(handle);
  if (st().program == handle) st().program = 0;
}

// Strings is a template parameter because the ARB and the 2.0 entry points declare the string
// array with different constness.
template <class Strings>
void shaderSource(GLuint shader, GLsizei count, Strings strings, const GLint* length) {
  Object* o = shaderObject(shader);
  if (!o) return;
  if (count < 0) return error(GL_INVALID_VALUE);
  // The pointer array must be checked before strings[i] is loaded from it below, and the length
  // array before length[i].
  read(strings, size_t(count) * sizeof(strings[0]));
  if (length) read(length, size_t(count) * sizeof(GLint));
  size_t total = 0;
  for (GLsizei i = 0; i < count; ++i) {
    const char* text = strings[i];
    // A length of zero or more is exact and the text needs no terminator; a negative one, or no
    // length array, means the text ends at its NUL. Lengths {3, -1} with a second string "main"
    // give a total of 3 + 4 = 7.
    if (length && length[i] >= 0) {
      read(text, size_t(length[i]));
      total += size_t(length[i]);
    } else {
      total += readString(text);
    }
  }
  // New source replaces the old and drops the compiled flag, so the shader reports as uncompiled
  // until it is compiled again.
  o->sourceLength = total;
  o->compiled = false;
}

void attach(GLuint program, GLuint shader) {
  Object* p = programObject(program);
  if (!p) return;
  if (!shaderObject(shader)) return;
  // insert reports whether the handle was new; attaching the same shader twice is
  // GL_INVALID_OPERATION and leaves the set as it was.
  if (!p->attached.insert(shader).second) error(GL_INVALID_OPERATION);
}

void detach(GLuint program, GLuint shader) {
  Object* p = programObject(program);
  if (!p) return;
  // erase returns the number removed, so 0 means that this shader was not attached. The handle is
  // not looked up first, so an unknown one gives the same error.
  if (!p->attached.erase(shader)) error(GL_INVALID_OPERATION);
}

// Program 0 means no program and needs no lookup. On an error the previous program stays current.
void useProgram(GLuint program) {
  if (program) {
    Object* p = programObject(program);
    if (!p) return;
    if (!p->linked) return error(GL_INVALID_OPERATION);
  }
  st().program = program;
}

// An object's parameter (the ARB names are the 2.0 ones), or nothing with
// the error set.
std::optional<GLint> objectParameter(GLuint handle, GLenum pname, int kind /* 0 any, 1 shader, 2 program */) {
  Object* o = object(handle);
  if (!o) return error(GL_INVALID_VALUE), std::nullopt;
  // The kind separates the callers: glGetShaderiv passes 1, glGetProgramiv 2, and the ARB calls 0,
  // which accepts either sort of object.
  if ((kind == 1 && o->program) || (kind == 2 && !o->program)) return error(GL_INVALID_OPERATION), std::nullopt;
  // Answers a parameter that belongs to one sort of object, or sets GL_INVALID_OPERATION if the
  // handle is of the other sort.
  auto mine = [&](bool forProgram, GLint v) -> std::optional<GLint> {
    if (o->program != forProgram) return error(GL_INVALID_OPERATION), std::nullopt;
    return v;
  };
  switch (pname) {
    case GL_OBJECT_TYPE_ARB:
      // The object type can be asked through the ARB calls alone; for the other two, break leads
      // to GL_INVALID_ENUM at the end.
      if (kind) break;
      return GLint(o->program ? GL_PROGRAM_OBJECT_ARB : GL_SHADER_OBJECT_ARB);
    case GL_SHADER_TYPE:  // GL_OBJECT_SUBTYPE_ARB
      if (kind == 2) break;
      return mine(false, GLint(o->type));
    // Is 0 for an object that can be found, since deleteObject removes it immediately and keeps no
    // object marked for deletion.
    case GL_DELETE_STATUS: return 0;
    case GL_COMPILE_STATUS: return mine(false, o->compiled);
    case GL_LINK_STATUS: return mine(true, o->linked);
    // Validation has no flag of its own; a linked program counts as valid.
    case GL_VALIDATE_STATUS: return mine(true, o->linked);
    case GL_INFO_LOG_LENGTH: return 0;
    // The length includes the terminating NUL, so 7 characters of source report 8, while no source
    // reports 0.
    case GL_SHADER_SOURCE_LENGTH: return mine(false, o->sourceLength ? GLint(o->sourceLength + 1) : 0);
    case GL_ATTACHED_SHADERS: return mine(true, GLint(o->attached.size()));
    // The active lists count as empty, so a loop over them in the caller runs zero times;
    // locations come from asking by name.
    case GL_ACTIVE_UNIFORMS:
    case GL_ACTIVE_UNIFORM_MAX_LENGTH:
    case GL_ACTIVE_ATTRIBUTES:
    case GL_ACTIVE_ATTRIBUTE_MAX_LENGTH: return mine(true, 0);
    default: break;
  }
  error(GL_INVALID_ENUM);
  return std::nullopt;
}

// Every info log is empty: GL writes its NUL and a length of 0.
void infoLog(GLuint handle, GLsizei size, GLsizei* length, char* log, int kind) {
  if (size < 0) return error(GL_INVALID_VALUE);
  // Asked only to validate the handle and its kind. The answer for an existing object is an
  // optional holding 0, which still tests as true; an empty optional means the error is already
  // set.
  if (!objectParameter(handle, GL_INFO_LOG_LENGTH, kind)) return;
  if (length) put(length, GLsizei(0));
  // With a size of 0 there is no room even for the NUL, so the log is not touched.
  if (size > 0 && log) put(log, '\0');
}

// A location for a uniform or attribute of a linked program: the same
// name gets the same one, the built-in names none.
GLint location(GLuint program, const char* name, bool attribute) {
  // Comes before the handle checks, so the name is examined even when the program turns out to be
  // invalid.
  readString(name);
  Object* p = programObject(program);
  if (!p) return -1;
  if (!p->linked) return error(GL_INVALID_OPERATION), -1;
  if (std::string_view(name).starts_with("gl_")) return -1;
  // Uniforms and attributes share one map; the prefix keeps a uniform and an attribute of the same
  // name as separate entries.
  const std::string key = (attribute ? "a:" : "u:") + std::string(name);
  // The size is taken before the insertion, so the first name gets 0 and the next 1. A name
  // already present keeps its number, and try_emplace leaves the map unchanged.
  const auto [it, added] = p->uniforms.try_emplace(key, GLint(p->uniforms.size()));
  // The entry stays in the map, so the same attribute gives -1 again when asked later.
  if (attribute && it->second >= kMaxVertexAttribs) return -1;
  return it->second;
}

// N is the number of components in one element. For N = 16, count = 2 and GLfloat the caller must
// supply 2 * 16 * 4 = 128 bytes.
template <size_t N, class T>
void uniformv(GLint location, GLsizei count, const T* value) {
  if (count < 0) return error(GL_INVALID_VALUE);
  if (!st().program) return error(GL_INVALID_OPERATION);
  // GL ignores location -1 silently, so that a uniform without a location can be set freely. The
  // count and current program are still checked before this, but the values are not read.
  if (location == -1) return;
  read(value, size_t(count) * N * sizeof(T));
}

// ---- GLU --------------------------------------------------------------------------------------------------

struct Quadric {
  // These defaults are the ones GLU gives a new quadric.
  GLenum drawStyle = GLU_FILL, orientation = GLU_OUTSIDE, normals = GLU_SMOOTH;
  bool texture = false;
};
// Owns the quadrics. The GLUquadric pointer handed to the caller is the address of the Quadric
// itself, and unique_ptr keeps that address fixed when the vector grows.
std::vector<std::unique_ptr<Quadric>> gQuadrics;

// Compares addresses and does not dereference q, so a null, foreign or deleted pointer can be
// examined here and ends in fault(), which names the call.
Quadric& quadric(GLUquadric* q, const char* call) {
  for (auto& owned : gQuadrics)
    if (reinterpret_cast<GLUquadric*>(owned.get()) == q) return *owned;
  fault(call, q ? "a quadric that gluNewQuadric did not return, or one deleted" : "a null quadric");
}

// The lookup matters for its check alone. The shape then counts as one primitive, as a glBegin and
// glEnd pair does.
void quadricDraw(GLUquadric* q, const char* call) {
  quadric(q, call);
  primitiveDrawn();
}

}  // namespace
}  // namespace detail

namespace models {
using namespace detail;

// ---- errors, enables, begin and end -----------------------------------------------------------------

GLenum glGetError() {
  // Reading the error clears it, so a second call straight after gives GL_NO_ERROR.
  const GLenum e = st().error;
  st().error = GL_NO_ERROR;
  return e;
}
void glEnable(GLenum cap) { setEnabled(cap, true); }
void glDisable(GLenum cap) { setEnabled(cap, false); }
GLboolean glIsEnabled(GLenum cap) {
  const auto e = enabledState(cap);
  if (!e) return error(GL_INVALID_ENUM), GL_FALSE;
  return *e ? GL_TRUE : GL_FALSE;
}
void glBegin(GLenum mode) {
  // One comparison is enough: the modes are numbered from GL_POINTS, which is 0, up to GL_POLYGON.
  if (mode > GL_POLYGON) return error(GL_INVALID_ENUM);
  st().inBegin = true;
}
// The primitive is reported here and not in glBegin, so a pair counts once, after inBegin has been
// cleared.
void glEnd() {
  if (!st().inBegin) return error(GL_INVALID_OPERATION);
  st().inBegin = false;
  primitiveDrawn();
}
void glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
  if (width < 0 || height < 0) return error(GL_INVALID_VALUE);
  // Oversized dimensions are clamped without an error, to the same limit GL_MAX_VIEWPORT_DIMS
  // reports. The origin may be negative and is kept as given.
  st().viewport = {x, y, std::min(width, kMaxTextureSize), std::min(height, kMaxTextureSize)};
}
void glDepthRange(GLclampd near_val, GLclampd far_val) {
  // Out-of-range values are clamped and set no error. near may be larger than far, which gives a
  // reversed depth range.
  st().depthRange = {std::clamp(near_val, 0.0, 1.0), std::clamp(far_val, 0.0, 1.0)};
}
void glDepthMask(GLboolean flag) { st().depthMask = flag ? GL_TRUE : GL_FALSE; }
void glColorMask(GLboolean red, GLboolean green, GLboolean blue, GLboolean alpha) {
  // Any nonzero byte becomes 1, so a query returns 0 or 1 and not the caller's raw value.
  st().colorMask = {GLboolean(red != 0), GLboolean(green != 0), GLboolean(blue != 0), GLboolean(alpha != 0)};
}
void glDepthFunc(GLenum func) {
  if (!compareFunc(func)) return error(GL_INVALID_ENUM);
  st().depthFunc = func;
}
void glAlphaFunc(GLenum func, GLclampf ref) {
  if (!compareFunc(func)) return error(GL_INVALID_ENUM);
  st().alphaFunc = func;
  st().alphaRef = std::clamp(ref, 0.0f, 1.0f);
}
void glBlendFunc(GLenum sfactor, GLenum dfactor) {
  // Both factors are checked before either is stored; one bad factor therefore leaves the whole
  // previous pair in place.
  if (!blendFactor(sfactor, true) || !blendFactor(dfactor, false)) return error(GL_INVALID_ENUM);
  st().blendSrc = sfactor;
  st().blendDst = dfactor;
}
void glCullFace(GLenum mode) {
  if (mode != GL_FRONT && mode != GL_BACK && mode != GL_FRONT_AND_BACK) return error(GL_INVALID_ENUM);
  st().cullFace = mode;
}
void glShadeModel(GLenum mode) {
  if (mode != GL_FLAT && mode != GL_SMOOTH) return error(GL_INVALID_ENUM);
  st().shadeModel = mode;
}
void glLineWidth(GLfloat width) {
  // Written as a negated comparison so that NaN is refused too; width <= 0 would be false for NaN
  // and let it in. glPointSize does the same.
  if (!(width > 0)) return error(GL_INVALID_VALUE);
  st().lineWidth = width;
}
void glPointSize(GLfloat size) {
  if (!(size > 0)) return error(GL_INVALID_VALUE);
  st().pointSize = size;
}
void glClearColor(GLclampf red, GLclampf green, GLclampf blue, GLclampf alpha) {
  st().clearColor = {std::clamp(red, 0.0f, 1.0f), std::clamp(green, 0.0f, 1.0f), std::clamp(blue, 0.0f, 1.0f),
                     std::clamp(alpha, 0.0f, 1.0f)};
}
void glFinish() {}
void glFlush() {}

// ---- strings and queries ------------------------------------------------------------------------------

const GLubyte* glGetString(GLenum name) {
  auto text = [](const char* s) { return reinterpret_cast<const GLubyte*>(s); };
  switch (name) {
    case GL_VENDOR: return text("glcheck");
    case GL_RENDERER: return text("glcheck checking renderer (draws nothing)");
    // GL requires the string to begin with the version number, which callers parse, so the other
    // text follows it.
    case GL_VERSION: return text("2.0 glcheck");
    case GL_SHADING_LANGUAGE_VERSION: return text("1.10");
    case GL_EXTENSIONS: {
      // Every GL_ extension the lists name, once each.
      if (gExtensions.empty()) {
        // The set removes the repeats that arise when several functions name the same extension,
        // and it fixes a sorted order.
        std::set<std::string_view> names;
// Expanded once per entry of the two function lists. The prefix test keeps out any ext text that
// does not start with GL_.
#define QL_GLCHECK_EXT_NAME(FW, APP, group, ret, name, params, ext) \
  if (std::string_view(ext).starts_with("GL_")) names.insert(ext);
        QL_GL_CORE_LIST(QL_GLCHECK_EXT_NAME)
        QL_GL_EXT_LIST(QL_GLCHECK_EXT_NAME)
#undef QL_GLCHECK_EXT_NAME
        // Extensions of enums and formats alone, with no entry point.
        for (std::string_view more :
             {"GL_ARB_texture_env_combine", "GL_ARB_texture_env_dot3", "GL_EXT_texture_compression_s3tc",
              "GL_EXT_texture_filter_anisotropic", "GL_ARB_shading_language_100", "GL_ARB_fragment_shader",
              "GL_EXT_texture_cube_map", "GL_ARB_texture_cube_map"})
          names.insert(more);
        // Each name is followed by a space, the last one included, which suits callers that search
        // for a name plus its separator.
        for (std::string_view n : names) gExtensions.append(n).append(" ");
      }
      // The pointer remains usable after the call, because a non-empty gExtensions is not rebuilt.
      return text(gExtensions.c_str());
    }
    default: return error(GL_INVALID_ENUM), nullptr;
  }
}

void glGetIntegerv(GLenum pname, GLint* params) { getv(pname, params); }
void glGetFloatv(GLenum pname, GLfloat* params) { getv(pname, params); }
void glGetDoublev(GLenum pname, GLdouble* params) { getv(pname, params); }
void glGetBooleanv(GLenum pname, GLboolean* params) { getv(pname, params); }

// Returns the stored client pointers themselves. An unknown name returns before the put, leaving
// params untouched.
void glGetPointerv(GLenum pname, GLvoid** params) {
  State& s = st();
  const void* p = nullptr;
  switch (pname) {
    case GL_VERTEX_ARRAY_POINTER: p = s.arrays[kVertexArray].pointer; break;
    case GL_NORMAL_ARRAY_POINTER: p = s.arrays[kNormalArray].pointer; break;
    case GL_COLOR_ARRAY_POINTER: p = s.arrays[kColorArray].pointer; break;
    case GL_SECONDARY_COLOR_ARRAY_POINTER: p = s.arrays[kSecondaryColorArray].pointer; break;
    case GL_FOG_COORD_ARRAY_POINTER: p = s.arrays[kFogCoordArray].pointer; break;
    case GL_INDEX_ARRAY_POINTER: p = s.arrays[kIndexArray].pointer; break;
    case GL_EDGE_FLAG_ARRAY_POINTER: p = s.arrays[kEdgeFlagArray].pointer; break;
    // The texture coordinate pointer belongs to the client unit, not to the active texture unit.
    case GL_TEXTURE_COORD_ARRAY_POINTER: p = s.arrays[size_t(kTexCoordArray0 + s.clientUnit)].pointer; break;
    case GL_SELECTION_BUFFER_POINTER: p = s.selectBuffer; break;
    default: return error(GL_INVALID_ENUM);
  }
  put(params, const_cast<GLvoid*>(p));
}

// ---- matrices ----------------------------------------------------------------------------------------------

void glMatrixMode(GLenum mode) {
  // Stores the small index that stackIndex and stackLimit take. An unknown mode sets the error and
  // the previous mode stays.
  switch (mode) {
    case GL_MODELVIEW: st().matrixMode = 0; break;
    case GL_PROJECTION: st().matrixMode = 1; break;
    case GL_TEXTURE: st().matrixMode = 2; break;
    default: error(GL_INVALID_ENUM);
  }
}
void glLoadIdentity() { current() = identity(); }
void glPushMatrix() {
  // The bottom matrix counts, so the projection stack with its limit of 2 allows one push and the
  // second one overflows.
  if (stack().size() >= stackLimit(st().matrixMode)) return error(GL_STACK_OVERFLOW);
  // Passing a reference to the vector's own last element is allowed: push_back must copy it
  // correctly even if it reallocates.
  stack().push_back(current());
}
void glPopMatrix() {
  // The last matrix is never removed, and current() depends on that.
  if (stack().size() <= 1) return error(GL_STACK_UNDERFLOW);
  stack().pop_back();
}
// The comma keeps the order: all 16 values are checked before fromArray loads them. The other load
// and multiply calls follow the same pattern.
void glLoadMatrixf(const GLfloat* m) { read(m, 16 * sizeof(GLfloat)), current() = fromArray(m, false); }
void glLoadMatrixd(const GLdouble* m) { read(m, 16 * sizeof(GLdouble)), current() = fromArray(m, false); }
void glMultMatrixf(const GLfloat* m) { read(m, 16 * sizeof(GLfloat)), multiplyCurrent(fromArray(m, false)); }
void glMultMatrixd(const GLdouble* m) { read(m, 16 * sizeof(GLdouble)), multiplyCurrent(fromArray(m, false)); }
void glLoadTransposeMatrixf(const GLfloat m[16]) { read(m, 16 * sizeof(GLfloat)), current() = fromArray(m, true); }
void glLoadTransposeMatrixd(const GLdouble m[16]) { read(m, 16 * sizeof(GLdouble)), current() = fromArray(m, true); }
void glMultTransposeMatrixf(const GLfloat m[16]) {
  read(m, 16 * sizeof(GLfloat)), multiplyCurrent(fromArray(m, true));
}
void glMultTransposeMatrixd(const GLdouble m[16]) {
  read(m, 16 * sizeof(GLdouble)), multiplyCurrent(fromArray(m, true));
}
void glTranslatef(GLfloat x, GLfloat y, GLfloat z) { multiplyCurrent(translation(x, y, z)); }
void glTranslated(GLdouble x, GLdouble y, GLdouble z) { multiplyCurrent(translation(x, y, z)); }
void glScalef(GLfloat x, GLfloat y, GLfloat z) { multiplyCurrent(scaling(x, y, z)); }
void glScaled(GLdouble x, GLdouble y, GLdouble z) { multiplyCurrent(scaling(x, y, z)); }
void glRotatef(GLfloat angle, GLfloat x, GLfloat y, GLfloat z) { multiplyCurrent(rotation(angle, x, y, z)); }
void glRotated(GLdouble angle, GLdouble x, GLdouble y, GLdouble z) { multiplyCurrent(rotation(angle, x, y, z)); }
void glOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val) {
  // Equal bounds would divide by zero in ortho(). A left greater than right is accepted and
  // mirrors the axis.
  if (left == right || bottom == top || near_val == far_val) return error(GL_INVALID_VALUE);
  multiplyCurrent(ortho(left, right, bottom, top, near_val, far_val));
}
void glFrustum(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble near_val, GLdouble far_val) {
  // Both distances must be positive, besides the bounds being different, as the eye lies at
  // distance 0.
  if (near_val <= 0 || far_val <= 0 || left == right || bottom == top || near_val == far_val)
    return error(GL_INVALID_VALUE);
  multiplyCurrent(frustum(left, right, bottom, top, near_val, far_val));
}
// The two-coordinate forms take z = 0 and w = 1; the integer and float forms widen to double and
// share the same helper.
void glRasterPos2f(GLfloat x, GLfloat y) { rasterPos(x, y, 0, 1); }
void glRasterPos3f(GLfloat x, GLfloat y, GLfloat z) { rasterPos(x, y, z, 1); }
void glRasterPos4f(GLfloat x, GLfloat y, GLfloat z, GLfloat w) { rasterPos(x, y, z, w); }
void glRasterPos2d(GLdouble x, GLdouble y) { rasterPos(x, y, 0, 1); }
void glRasterPos3d(GLdouble x, GLdouble y, GLdouble z) { rasterPos(x, y, z, 1); }
void glRasterPos4d(GLdouble x, GLdouble y, GLdouble z, GLdouble w) { rasterPos(x, y, z, w); }
void glRasterPos2i(GLint x, GLint y) { rasterPos(x, y, 0, 1); }
void glRasterPos3i(GLint x, GLint y, GLint z) { rasterPos(x, y, z, 1); }

// ---- fixed vectors by parameter name ---------------------------------------------------------------------

void glLightfv(GLenum light, GLenum pname, const GLfloat* params) {
  // The light is checked before pname, so nothing is read through params when the light is wrong.
  // The material, texture environment and texture generation calls below keep the same order.
  if (!lightOk(light)) return error(GL_INVALID_ENUM);
  readParams(Params::light, pname, params);
}
void glLightiv(GLenum light, GLenum pname, const GLint* params) {
  if (!lightOk(light)) return error(GL_INVALID_ENUM);
  readParams(Params::light, pname, params);
}
void glMaterialfv(GLenum face, GLenum pname, const GLfloat* params) {
  if (!faceOk(face)) return error(GL_INVALID_ENUM);
  readParams(Params::material, pname, params);
}
void glMaterialiv(GLenum face, GLenum pname, const GLint* params) {
  if (!faceOk(face)) return error(GL_INVALID_ENUM);
  readParams(Params::material, pname, params);
}
void glLightModelfv(GLenum pname, const GLfloat* params) { readParams(Params::lightModel, pname, params); }
void glLightModeliv(GLenum pname, const GLint* params) { readParams(Params::lightModel, pname, params); }
void glFogfv(GLenum pname, const GLfloat* params) { readParams(Params::fog, pname, params); }
void glFogiv(GLenum pname, const GLint* params) { readParams(Params::fog, pname, params); }
void glTexEnvfv(GLenum target, GLenum pname, const GLfloat* params) {
  if (!texEnvTargetOk(target)) return error(GL_INVALID_ENUM);
  readParams(Params::texEnv, pname, params);
}
void glTexEnviv(GLenum target, GLenum pname, const GLint* params) {
  if (!texEnvTargetOk(target)) return error(GL_INVALID_ENUM);
  readParams(Params::texEnv, pname, params);
}
void glTexGenfv(GLenum coord, GLenum pname, const GLfloat* params) {
  if (!coordOk(coord)) return error(GL_INVALID_ENUM);
  readParams(Params::texGen, pname, params);
}
void glTexGeniv(GLenum coord, GLenum pname, const GLint* params) {
  if (!coordOk(coord)) return error(GL_INVALID_ENUM);
  readParams(Params::texGen, pname, params);
}
void glTexGendv(GLenum coord, GLenum pname, const GLdouble* params) {
  if (!coordOk(coord)) return error(GL_INVALID_ENUM);
  readParams(Params::texGen, pname, params);
}
void glPointParameterfv(GLenum pname, const GLfloat* params) { readParams(Params::pointParameter, pname, params); }
void glPointParameteriv(GLenum pname, const GLint* params) { readParams(Params::pointParameter, pname, params); }
void glClipPlane(GLenum plane, const GLdouble* equation) {
  if (plane < GL_CLIP_PLANE0 || plane > GL_CLIP_PLANE5) return error(GL_INVALID_ENUM);
  // The range check above also keeps the index into clipPlanes within the six planes; the four
  // doubles are checked here before the copy.
  read(equation, 4 * sizeof(GLdouble));
  std::copy(equation, equation + 4, st().clipPlanes[plane - GL_CLIP_PLANE0].begin());
}
void glGetClipPlane(GLenum plane, GLdouble* equation) {
  if (plane < GL_CLIP_PLANE0 || plane > GL_CLIP_PLANE5) return error(GL_INVALID_ENUM);
  for (size_t i = 0; i < 4; ++i) put(equation + i, st().clipPlanes[plane - GL_CLIP_PLANE0][i]);
}

// ---- display lists -------------------------------------------------------------------------------------

GLuint glGenLists(GLsizei range) {
  if (range < 0) return error(GL_INVALID_VALUE), 0;
  if (range == 0) return 0;
  std::set<GLuint>& lists = st().lists;
  GLuint base = 1;
  // Finds the first gap of range names, relying on the set being in ascending order. With lists 1,
  // 2 and 5, a range of 2 moves base to 2, then 3, and 5 is not below 3 + 2, so 3 and 4 are free.
  // A range of 3 would reach 5 and move base to 6.
  for (GLuint used : lists)
    if (used < base + GLuint(range) && used >= base) base = used + 1;
  // The names are reserved at once, so glIsList is true for them and the next glGenLists passes
  // over them.
  for (GLsizei i = 0; i < range; ++i) lists.insert(base + GLuint(i));
  return base;
}
void glDeleteLists(GLuint list, GLsizei range) {
  if (range < 0) return error(GL_INVALID_VALUE);
  // Names that are not in use are skipped without an error, since erase does nothing for them.
  for (GLsizei i = 0; i < range; ++i) st().lists.erase(list + GLuint(i));
}
GLboolean glIsList(GLuint list) { return st().lists.contains(list) ? GL_TRUE : GL_FALSE; }
void glNewList(GLuint list, GLenum mode) {
  if (!list) return error(GL_INVALID_VALUE);
  if (mode != GL_COMPILE && mode != GL_COMPILE_AND_EXECUTE) return error(GL_INVALID_ENUM);
  // One list can be open at a time, and a nonzero newList marks it; that is why name 0 is refused
  // above.
  if (st().newList) return error(GL_INVALID_OPERATION);
  st().newList = list;
}
void glEndList() {
  if (!st().newList) return error(GL_INVALID_OPERATION);
  // The name counts as a list from here on, not from glNewList, unless glGenLists had already
  // reserved it.
  st().lists.insert(st().newList);
  st().newList = 0;
}
// List contents are not recorded, so a call counts as one primitive whatever the list would hold.
void glCallList(GLuint list) { primitiveDrawn(); }
void glCallLists(GLsizei n, GLenum type, const GLvoid* lists) {
  if (n < 0) return error(GL_INVALID_VALUE);
  // GL_DOUBLE has a size but is not a valid type for list names, so it needs a test of its own.
  if (!typeBytes(type) || type == GL_DOUBLE) return error(GL_INVALID_ENUM);
  read(lists, size_t(n) * typeBytes(type));
  primitiveDrawn();
}
void glListBase(GLuint base) { st().listBase = base; }

// ---- selection -------------------------------------------------------------------------------------------

void glSelectBuffer(GLsizei size, GLuint* buffer) {
  if (size < 0) return error(GL_INVALID_VALUE);
  // The buffer cannot be replaced while selecting, because flushHit is still filling it and counts
  // its used words in selectUsed.
  if (st().renderMode == GL_SELECT) return error(GL_INVALID_OPERATION);
  st().selectBuffer = buffer;
  st().selectSize = size;
}
GLint glRenderMode(GLenum mode) {
  State& s = st();
  if (mode != GL_RENDER && mode != GL_SELECT && mode != GL_FEEDBACK) return error(GL_INVALID_ENUM), 0;
  // No feedback buffer can be set: glFeedbackBuffer has no model.
  if (mode == GL_FEEDBACK || (mode == GL_SELECT && !s.selectBuffer)) return error(GL_INVALID_OPERATION), 0;
  GLint result = 0;
  // Applies also when selection mode is entered again from itself. The last hit must be written
  // before the mode, names and counters below are reset, as flushHit depends on them. The result
  // is the number of complete records, or -1 if the buffer overflowed.
  if (s.renderMode == GL_SELECT) {
    flushHit();
    result = s.selectOverflow ? -1 : s.hits;
  }
  s.renderMode = mode;
  s.hits = 0;
  s.selectUsed = 0;
  s.selectOverflow = false;
  s.hitPending = false;
  s.names.clear();
  return result;
}
// Like the other name calls, does nothing outside selection mode. The flush comes first because a
// pending hit must be recorded with the names that were on the stack when it happened.
void glInitNames() {
  if (st().renderMode != GL_SELECT) return;
  flushHit();
  st().names.clear();
}
void glPushName(GLuint name) {
  if (st().renderMode != GL_SELECT) return;
  flushHit();
  // The same 64 that GL_MAX_NAME_STACK_DEPTH reports. The pending hit has been written by this
  // point even when the push is refused.
  if (st().names.size() >= 64) return error(GL_STACK_OVERFLOW);
  st().names.push_back(name);
}
void glPopName() {
  if (st().renderMode != GL_SELECT) return;
  flushHit();
  if (st().names.empty()) return error(GL_STACK_UNDERFLOW);
  st().names.pop_back();
}
void glLoadName(GLuint name) {
  if (st().renderMode != GL_SELECT) return;
  // There must be a name to replace. This check comes before the flush, so after this error a
  // pending hit is still pending.
  if (st().names.empty()) return error(GL_INVALID_OPERATION);
  flushHit();
  st().names.back() = name;
}

// ---- shader and program objects -------------------------------------------------------------------------

GLhandleARB glCreateShaderObjectARB(GLenum shaderType) { return createObject(false, shaderType); }
GLhandleARB glCreateProgramObjectARB() { return createObject(true, 0); }
GLuint glCreateShader(GLenum type) { return createObject(false, type); }
GLuint glCreateProgram() { return createObject(true, 0); }
void glDeleteObjectARB(GLhandleARB obj) { deleteObject(obj); }
void glDeleteShader(GLuint shader) { deleteObject(shader); }
void glDeleteProgram(GLuint program) { deleteObject(program); }
void glShaderSourceARB(GLhandleARB shaderObj, GLsizei count, const GLcharARB** string, const GLint* length) {
  shaderSource(shaderObj, count, string, length);
}
void glShaderSource(GLuint shader, GLsizei count, const GLchar* const* string, const GLint* length) {
  shaderSource(shader, count, string, length);
}
void glCompileShaderARB(GLhandleARB shaderObj) {
  // Compiling an existing shader succeeds whatever its source, which is not examined.
  if (Object* o = shaderObject(shaderObj)) o->compiled = true;
}
void glCompileShader(GLuint shader) { glCompileShaderARB(shader); }
void glAttachObjectARB(GLhandleARB containerObj, GLhandleARB obj) { attach(containerObj, obj); }
void glAttachShader(GLuint program, GLuint shader) { attach(program, shader); }
void glDetachObjectARB(GLhandleARB containerObj, GLhandleARB attachedObj) { detach(containerObj, attachedObj); }
void glDetachShader(GLuint program, GLuint shader) { detach(program, shader); }
void glLinkProgramARB(GLhandleARB programObj) {
  // Linking succeeds for any existing program, whether or not compiled shaders are attached. The
  // linked flag then allows useProgram and location() to proceed.
  if (Object* p = programObject(programObj)) p->linked = true;
}
void glLinkProgram(GLuint program) { glLinkProgramARB(program); }
void glUseProgramObjectARB(GLhandleARB programObj) { useProgram(programObj); }
void glUseProgram(GLuint program) { useProgram(program); }
void glGetObjectParameterivARB(GLhandleARB obj, GLenum pname, GLint* params) {
  // objectParameter has set the error when it returns nothing, and params is then left untouched.
  // The three calls below do the same.
  if (const auto v = objectParameter(obj, pname, 0)) put(params, *v);
}
void glGetObjectParameterfvARB(GLhandleARB obj, GLenum pname, GLfloat* params) {
  if (const auto v = objectParameter(obj, pname, 0)) put(params, GLfloat(*v));
}
void glGetShaderiv(GLuint shader, GLenum pname, GLint* params) {
  if (const auto v = objectParameter(shader, pname, 1)) put(params, *v);
}
void glGetProgramiv(GLuint program, GLenum pname, GLint* params) {
  if (const auto v = objectParameter(program, pname, 2)) put(params, *v);
}
void glGetInfoLogARB(GLhandleARB obj, GLsizei maxLength, GLsizei* length, GLcharARB* log) {
  infoLog(obj, maxLength, length, log, 0);
}
void glGetShaderInfoLog(GLuint shader, GLsizei bufSize, GLsizei* length, GLchar* log) {
  infoLog(shader, bufSize, length, log, 1);
}
void glGetProgramInfoLog(GLuint program, GLsizei bufSize, GLsizei* length, GLchar* log) {
  infoLog(program, bufSize, length, log, 2);
}
GLint glGetUniformLocationARB(GLhandleARB programObj, const GLcharARB* name) {
  return location(programObj, name, false);
}
GLint glGetUniformLocation(GLuint program, const GLchar* name) { return location(program, name, false); }
GLint glGetAttribLocationARB(GLhandleARB programObj, const GLcharARB* name) {
  return location(programObj, name, true);
}
GLint glGetAttribLocation(GLuint program, const GLchar* name) { return location(program, name, true); }
void glBindAttribLocationARB(GLhandleARB programObj, GLuint index, const GLcharARB* name) {
  readString(name);
  if (index >= GLuint(kMaxVertexAttribs)) return error(GL_INVALID_VALUE);
  // Called for the errors it sets on a bad handle; the returned pointer is not needed.
  programObject(programObj);
}
void glBindAttribLocation(GLuint program, GLuint index, const GLchar* name) {
  glBindAttribLocationARB(program, index, name);
}

#define QL_GLCHECK_UNIFORMV(name, n, T)                                                  \
  void name(GLint location, GLsizei count, const T* value) { uniformv<n>(location, count, value); }
// A matrix is n * n values per element. transpose does not change how much memory is read, so it
// is not passed on.
#define QL_GLCHECK_UNIFORM_MATRIX(name, n)                                                              \
  void name(GLint location, GLsizei count, GLboolean transpose, const GLfloat* value) {                \
    uniformv<n * n>(location, count, value);                                                           \
  }
QL_GLCHECK_UNIFORMV(glUniform1fvARB, 1, GLfloat)
QL_GLCHECK_UNIFORMV(glUniform2fvARB, 2, GLfloat)
QL_GLCHECK_UNIFORMV(glUniform3fvARB, 3, GLfloat)
QL_GLCHECK_UNIFORMV(glUniform4fvARB, 4, GLfloat)
QL_GLCHECK_UNIFORMV(glUniform1ivARB, 1, GLint)
QL_GLCHECK_UNIFORMV(glUniform2ivARB, 2, GLint)
QL_GLCHECK_UNIFORMV(glUniform3ivARB, 3, GLint)
QL_GLCHECK_UNIFORMV(glUniform4ivARB, 4, GLint)
QL_GLCHECK_UNIFORMV(glUniform1fv, 1, GLfloat)
QL_GLCHECK_UNIFORMV(glUniform2fv, 2, GLfloat)
QL_GLCHECK_UNIFORMV(glUniform3fv, 3, GLfloat)
QL_GLCHECK_UNIFORMV(glUniform4fv, 4, GLfloat)
QL_GLCHECK_UNIFORMV(glUniform1iv, 1, GLint)
QL_GLCHECK_UNIFORMV(glUniform2iv, 2, GLint)
QL_GLCHECK_UNIFORMV(glUniform3iv, 3, GLint)
QL_GLCHECK_UNIFORMV(glUniform4iv, 4, GLint)
QL_GLCHECK_UNIFORM_MATRIX(glUniformMatrix2fvARB, 2)
QL_GLCHECK_UNIFORM_MATRIX(glUniformMatrix3fvARB, 3)
QL_GLCHECK_UNIFORM_MATRIX(glUniformMatrix4fvARB, 4)
QL_GLCHECK_UNIFORM_MATRIX(glUniformMatrix2fv, 2)
QL_GLCHECK_UNIFORM_MATRIX(glUniformMatrix3fv, 3)
QL_GLCHECK_UNIFORM_MATRIX(glUniformMatrix4fv, 4)
#undef QL_GLCHECK_UNIFORMV
#undef QL_GLCHECK_UNIFORM_MATRIX

// ---- GLU -------------------------------------------------------------------------------------------------

const GLubyte* gluErrorString(GLenum error) {
  // Stays null for an unknown code. GL and GLU number the same errors differently, so the cases
  // below pair them to one text.
  const char* s = nullptr;
  switch (error) {
    case GL_NO_ERROR: s = "no error"; break;
    case GL_INVALID_ENUM:
    case GLU_INVALID_ENUM: s = "invalid enumerant"; break;
    case GL_INVALID_VALUE:
    case GLU_INVALID_VALUE: s = "invalid value"; break;
    case GL_INVALID_OPERATION:
    case GLU_INVALID_OPERATION: s = "invalid operation"; break;
    case GL_STACK_OVERFLOW: s = "stack overflow"; break;
    case GL_STACK_UNDERFLOW: s = "stack underflow"; break;
    case GL_OUT_OF_MEMORY:
    case GLU_OUT_OF_MEMORY: s = "out of memory"; break;
    case GL_TABLE_TOO_LARGE: s = "table too large"; break;
    default: break;  // GLU answers null for a code it does not know
  }
  return reinterpret_cast<const GLubyte*>(s);
}
const GLubyte* gluGetString(GLenum name) {
  if (name == GLU_VERSION) return reinterpret_cast<const GLubyte*>("1.3");
  if (name == GLU_EXTENSIONS) return reinterpret_cast<const GLubyte*>("");
  return nullptr;
}
GLboolean gluCheckExtension(const GLubyte* extName, const GLubyte* extString) {
  const std::string_view name(reinterpret_cast<const char*>(extName), readString(reinterpret_cast<const char*>(extName)));
  std::string_view all(reinterpret_cast<const char*>(extString), readString(reinterpret_cast<const char*>(extString)));
  // Compares whole words, so a name does not match a longer one that begins with it, as
  // GL_EXT_texture does within GL_EXT_texture3D.
  while (!all.empty()) {
    // find gives npos at the last word, which min turns into the word's end. For "A B" the first
    // pass takes "A" and removes two characters; the second takes "B", and the min on removal
    // keeps it from exceeding the one character left.
    const size_t end = std::min(all.find(' '), all.size());
    if (all.substr(0, end) == name) return GL_TRUE;
    all.remove_prefix(std::min(end + 1, all.size()));
  }
  return GL_FALSE;
}
void gluOrtho2D(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top) {
  // Passes through glOrtho, so equal bounds give the same GL_INVALID_VALUE.
  glOrtho(left, right, bottom, top, -1, 1);
}
void gluPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
  const double radians = fovy / 2 * M_PI / 180, depth = zFar - zNear, sine = std::sin(radians);
  // These values would divide by zero. The call then returns without an error and without touching
  // the matrix.
  if (depth == 0 || sine == 0 || aspect == 0) return;
  const double cotangent = std::cos(radians) / sine;
  // Begins as the identity, so m[15] has to be cleared below for the clip w to be -z alone. For
  // fovy = 90 and aspect = 2 the cotangent is 1, giving m[5] = 1 and m[0] = 0.5.
  Mat m = identity();
  m[0] = cotangent / aspect, m[5] = cotangent, m[10] = -(zFar + zNear) / depth, m[11] = -1;
  m[14] = -2 * zNear * zFar / depth, m[15] = 0;
  multiplyCurrent(m);
}
// Builds a viewing rotation from the eye's axes and then moves the eye to the origin. From eye (0,
// 0, 5) towards the origin with up (0, 1, 0), f is (0, 0, -1), s is (1, 0, 0) and u is (0, 1, 0),
// so the rotation is the identity and the origin lands at z = -5.
void gluLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY, GLdouble centerZ,
               GLdouble upX, GLdouble upY, GLdouble upZ) {
  auto normalise = [](std::array<double, 3> v) {
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // A zero vector is returned as it is, which avoids dividing by zero when eye and center
    // coincide or up is parallel to the view.
    if (len != 0)
      for (double& c : v) c /= len;
    return v;
  };
  auto cross = [](const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
  };
  const auto f = normalise({centerX - eyeX, centerY - eyeY, centerZ - eyeZ});
  const auto s = normalise(cross(f, {upX, upY, upZ}));
  // Needs no normalising: s and f are perpendicular and, unless degenerate, of unit length.
  const auto u = cross(s, f);
  Mat m = identity();
  // Writes s, u and -f as the first three rows; f is negated because the eye looks along negative
  // z.
  for (size_t i = 0; i < 3; ++i) m[i * 4] = s[i], m[i * 4 + 1] = u[i], m[i * 4 + 2] = -f[i];
  multiplyCurrent(m);
  // Multiplied after the rotation so that points are translated first and rotated second.
  multiplyCurrent(translation(-eyeX, -eyeY, -eyeZ));
}
void gluPickMatrix(GLdouble x, GLdouble y, GLdouble delX, GLdouble delY, GLint* viewport) {
  read(viewport, 4 * sizeof(GLint));
  if (delX <= 0 || delY <= 0) return;
  // Centres the pick region and then enlarges it to fill the clip volume. With a viewport 640 wide
  // at 0, x = 100 and delX = 10, the scale is 64 and the offset (640 - 200) / 10 = 44; x = 100 is
  // -0.6875 before, and -0.6875 * 64 + 44 = 0.
  multiplyCurrent(translation((viewport[2] - 2 * (x - viewport[0])) / delX,
                              (viewport[3] - 2 * (y - viewport[1])) / delY, 0));
  multiplyCurrent(scaling(viewport[2] / delX, viewport[3] / delY, 1));
}
GLint gluProject(GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble* model, const GLdouble* proj,
                 const GLint* view, GLdouble* winX, GLdouble* winY, GLdouble* winZ) {
  read(model, 16 * sizeof(GLdouble));
  read(proj, 16 * sizeof(GLdouble));
  read(view, 4 * sizeof(GLint));
  // Applies the model matrix first, then the projection, both taken from the arguments and not
  // from the current stacks.
  const auto c = transform(fromArray(proj, false), transform(fromArray(model, false), {objX, objY, objZ, 1}));
  // A w of 0 has no window position; the outputs are left unwritten.
  if (c[3] == 0) return GL_FALSE;
  put(winX, view[0] + view[2] * (c[0] / c[3] + 1) / 2);
  put(winY, view[1] + view[3] * (c[1] / c[3] + 1) / 2);
  // Depth is mapped to 0..1, independent of the range set by glDepthRange.
  put(winZ, (c[2] / c[3] + 1) / 2);
  return GL_TRUE;
}
GLint gluUnProject(GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble* model, const GLdouble* proj,
                   const GLint* view, GLdouble* objX, GLdouble* objY, GLdouble* objZ) {
  read(model, 16 * sizeof(GLdouble));
  read(proj, 16 * sizeof(GLdouble));
  read(view, 4 * sizeof(GLint));
  // One inverse of projection times model undoes both steps together.
  const auto inv = inverse(multiply(fromArray(proj, false), fromArray(model, false)));
  // A zero-sized view would divide by zero below; like a singular matrix, it makes the call fail
  // with the outputs unwritten.
  if (!inv || view[2] == 0 || view[3] == 0) return GL_FALSE;
  // Reverses the mapping of gluProject: in a view 640 wide at 0, winX = 320 becomes 320 / 640 * 2
  // - 1 = 0. The division by w follows once it is known not to be 0.
  const auto o = transform(*inv, {(winX - view[0]) / view[2] * 2 - 1, (winY - view[1]) / view[3] * 2 - 1,
                                  winZ * 2 - 1, 1});
  if (o[3] == 0) return GL_FALSE;
  put(objX, o[0] / o[3]);
  put(objY, o[1] / o[3]);
  put(objZ, o[2] / o[3]);
  return GL_TRUE;
}

// The caller gets a pointer, but gQuadrics keeps ownership until gluDeleteQuadric removes the
// entry.
GLUquadric* gluNewQuadric() {
  gQuadrics.push_back(std::make_unique<Quadric>());
  return reinterpret_cast<GLUquadric*>(gQuadrics.back().get());
}
void gluDeleteQuadric(GLUquadric* quad) {
  if (!quad) return;
  // Run for its check: erase_if would silently do nothing for an unknown pointer, so deleting the
  // same quadric twice is caught here.
  quadric(quad, "gluDeleteQuadric");
  std::erase_if(gQuadrics, [quad](const auto& q) { return reinterpret_cast<GLUquadric*>(q.get()) == quad; });
}
void gluQuadricDrawStyle(GLUquadric* quad, GLenum draw) { quadric(quad, "gluQuadricDrawStyle").drawStyle = draw; }
void gluQuadricOrientation(GLUquadric* quad, GLenum orientation) {
  quadric(quad, "gluQuadricOrientation").orientation = orientation;
}
void gluQuadricNormals(GLUquadric* quad, GLenum normal) { quadric(quad, "gluQuadricNormals").normals = normal; }
void gluQuadricTexture(GLUquadric* quad, GLboolean texture) { quadric(quad, "gluQuadricTexture").texture = texture; }
// The dimensions do not matter to the model, here or in the three shapes below; the quadric is
// checked and one primitive is reported.
void gluCylinder(GLUquadric* quad, GLdouble base, GLdouble top, GLdouble height, GLint slices, GLint stacks) {
  quadricDraw(quad, "gluCylinder");
}
void gluSphere(GLUquadric* quad, GLdouble radius, GLint slices, GLint stacks) { quadricDraw(quad, "gluSphere"); }
void gluDisk(GLUquadric* quad, GLdouble inner, GLdouble outer, GLint slices, GLint loops) {
  quadricDraw(quad, "gluDisk");
}
void gluPartialDisk(GLUquadric* quad, GLdouble inner, GLdouble outer, GLint slices, GLint loops, GLdouble start,
                    GLdouble sweep) {
  quadricDraw(quad, "gluPartialDisk");
}

// ---- WGL -----------------------------------------------------------------------------------------------

PROC wglGetProcAddress(LPCSTR lpszProc) {
  // A null name is answered with null, before readString would look at it.
  if (!lpszProc) return nullptr;
  return reinterpret_cast<PROC>(proc(std::string_view(lpszProc, readString(lpszProc))));
}
BOOL wglSwapIntervalEXT(int interval) {
  // Fails through the return value and sets no GL error; the earlier interval stays in force and
  // wglGetSwapIntervalEXT still returns it.
  if (interval < 0) return 0;
  st().swapInterval = interval;
  return 1;
}
int wglGetSwapIntervalEXT() { return st().swapInterval; }

}  // namespace models
}  // namespace glcheck
