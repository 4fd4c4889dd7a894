// Inside the checking set: the model functions declared from the lists, the
// per-name thunks every entry point of an installed set points to, and the
// shared state with its read and write helpers.
#pragma once

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tests/glcheck/glcheck.h"

// Every entry of the lists as a function of glcheck::models with the list's
// signature. Only the modelled names are defined; a definition whose
// signature differs from the list's would be another overload, and the
// thunk's use of the declared one would fail the link.
namespace glcheck::models {
#define QL_GLCHECK_DECLARE(FW, APP, group, ret, name, params, ext) ret name params;
QL_GL_CORE_LIST(QL_GLCHECK_DECLARE)
QL_GL_EXT_LIST(QL_GLCHECK_DECLARE)
QL_GLU_LIST(QL_GLCHECK_DECLARE)
#undef QL_GLCHECK_DECLARE
}  // namespace glcheck::models

namespace glcheck::detail {

// ---- the caller's memory ------------------------------------------------------------

// Reads bytes of the caller's memory (with AddressSanitizer: checks the
// range against its shadow; else folds each byte into a value that decides
// a branch), and records the span for lastReads().
void read(const void* p, size_t bytes);
// Writes bytes into the caller's memory and records the span.
void write(void* to, const void* from, size_t bytes);
template <class T>
void put(T* to, T value) {
  write(to, &value, sizeof(T));
}
// A NUL-terminated string read to its NUL (the NUL included); its length.
size_t readString(const char* s);

// Sets the GL error unless one is already held.
void error(GLenum e);

// ---- calls -----------------------------------------------------------------------

// Starts a call through the set: the last call's name and spans.
void begin(const char* name, bool modelled);
// Whether GL takes a call of this name between glBegin and glEnd: the
// per-vertex calls, materials, evaluators, array elements and list calls
// (and GLU's and WGL's, which are no GL calls). Any other is refused there
// with GL_INVALID_OPERATION and does nothing.
constexpr bool takenInsideBegin(std::string_view name) {
  if (name.starts_with("glu") || name.starts_with("wgl")) return true;
  constexpr std::string_view kWithDigit[] = {"glVertex",         "glColor",        "glNormal",
                                             "glTexCoord",       "glMultiTexCoord", "glSecondaryColor",
                                             "glVertexAttrib",   "glEvalCoord",    "glEvalPoint"};
  for (std::string_view prefix : kWithDigit)
    if (name.starts_with(prefix) && name.size() > prefix.size() && name[prefix.size()] >= '1' &&
        name[prefix.size()] <= '4')
      return true;
  constexpr std::string_view kTaken[] = {
      "glEnd",          "glIndexd",       "glIndexf",        "glIndexi",        "glIndexs",       "glIndexub",
      "glIndexdv",      "glIndexfv",      "glIndexiv",       "glIndexsv",       "glIndexubv",     "glFogCoordf",
      "glFogCoordd",    "glFogCoordfv",   "glFogCoorddv",    "glFogCoordfEXT",  "glFogCoorddEXT", "glFogCoordfvEXT",
      "glFogCoorddvEXT", "glEdgeFlag",    "glEdgeFlagv",     "glMaterialf",     "glMateriali",    "glMaterialfv",
      "glMaterialiv",   "glArrayElement", "glArrayElementEXT", "glCallList",    "glCallLists"};
  for (std::string_view taken : kTaken)
    if (name == taken) return true;
  return false;
}
bool insideBegin();

// One tag per entry: the entry's function type and name, and its model,
// named only when the name is listed as modelled.
namespace tags {
#define QL_GLCHECK_TAG(FW, APP, group, ret, name, params, ext)                    \
  struct name {                                                                   \
    using type = ret params;                                                      \
    static constexpr const char* id = #name;                                      \
    template <class = void>                                                       \
    static constexpr type* model() {                                              \
      return &::glcheck::models::name;                                            \
    }                                                                             \
  };
QL_GL_CORE_LIST(QL_GLCHECK_TAG)
QL_GL_EXT_LIST(QL_GLCHECK_TAG)
QL_GLU_LIST(QL_GLCHECK_TAG)
#undef QL_GLCHECK_TAG
}  // namespace tags

template <class Tag>
inline constexpr bool modelled = false;
template <class Tag>
inline constexpr bool vectorModel = false;
#define QL_GLCHECK_MODELLED(name) \
  template <>                     \
  inline constexpr bool modelled<tags::name> = true;
#define QL_GLCHECK_VECTOR(name) \
  template <>                   \
  inline constexpr bool vectorModel<tags::name> = true;
QL_GLCHECK_MODELS(QL_GLCHECK_MODELLED)
QL_GLCHECK_VECTORS(QL_GLCHECK_VECTOR)
#undef QL_GLCHECK_MODELLED
#undef QL_GLCHECK_VECTOR

// The values a fixed-vector call reads through each pointer: the digit
// before the type letters (glColor3fv, glVertexAttrib4Nubv,
// glMultiTexCoord2fvARB), one with no digit (glIndexfv), two for glRect*v;
// 0 for a name that is no vector form.
constexpr size_t vectorCount(std::string_view name) {
  while (!name.empty() && name.back() >= 'A' && name.back() <= 'Z') name.remove_suffix(1);
  if (!name.ends_with('v')) return 0;
  if (name.starts_with("glRect")) return 2;
  for (size_t i = name.size(); i-- > 2;)
    if (name[i] >= '1' && name[i] <= '4') return size_t(name[i] - '0');
  return 1;
}

template <class T>
void readIfPointer(size_t n, T a) {
  if constexpr (std::is_pointer_v<T>) read(a, n * sizeof(*a));
}

template <class Tag, class Fn = typename Tag::type>
struct Thunk;

template <class Tag, class R, class... A>
struct Thunk<Tag, R(A...)> {
  static R call(A... a) {
    begin(Tag::id, modelled<Tag> || vectorModel<Tag>);
    if constexpr (!takenInsideBegin(Tag::id)) {
      if (insideBegin()) {
        error(GL_INVALID_OPERATION);
        return zero();
      }
    }
    if constexpr (vectorModel<Tag>) {
      static_assert(vectorCount(Tag::id) > 0 && std::is_void_v<R> && (std::is_pointer_v<A> || ...),
                    "a vector model is a void call with a pointer and a count in its name");
      (readIfPointer(vectorCount(Tag::id), a), ...);
    } else if constexpr (modelled<Tag>) {
      return Tag::model()(a...);
    } else {
      return zero();
    }
  }
  static R zero() {
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// ---- the state ----------------------------------------------------------------------

using Mat = std::array<double, 16>;  // column-major, as GL keeps it
Mat identity();
Mat multiply(const Mat& a, const Mat& b);

struct Level {
  GLsizei width = 0, height = 0, depth = 0;
  GLint border = 0;
  GLint internal = 0;
  bool compressed = false;
  GLsizei compressedSize = 0;
};
struct Texture {
  GLenum target = 0;  // 0 until first bound
  std::map<std::pair<GLenum, GLint>, Level> levels;  // (image target, level)
  std::map<GLenum, std::array<GLfloat, 4>> params;
};

struct ClientArray {
  bool enabled = false;
  GLint size = 4;
  GLenum type = GL_FLOAT;
  GLsizei stride = 0;
  bool normalized = false;
  const void* pointer = nullptr;
  GLuint buffer = 0;  // the array buffer bound when the pointer was set
};

struct Buffer {
  GuardedBlock data;  // exactly size bytes
  GLsizeiptr size = 0;
  GLenum usage = GL_STATIC_DRAW;
  bool mapped = false;
};

struct Object {
  bool program = false;
  GLenum type = 0;  // a shader's type
  bool compiled = false, linked = false;
  size_t sourceLength = 0;
  std::set<GLuint> attached;
  std::map<std::string, GLint> uniforms;
};

enum ArrayIndex {
  kVertexArray,
  kNormalArray,
  kColorArray,
  kSecondaryColorArray,
  kFogCoordArray,
  kIndexArray,
  kEdgeFlagArray,
  kTexCoordArray0,
  kAttribArray0 = kTexCoordArray0 + kMaxTextureUnits,
  kArrayCount = kAttribArray0 + kMaxVertexAttribs
};

inline constexpr int kMatrixModes = 2 + kMaxTextureUnits;  // modelview, projection, a texture stack per unit

struct State {
  GLenum error = GL_NO_ERROR;
  bool inBegin = false;
  std::set<GLenum> enabled;                       // unit-independent capabilities
  std::array<std::set<GLenum>, kMaxTextureUnits> unitEnabled;  // texture targets and generation
  PixelStore unpack, pack;
  GLint activeUnit = 0, clientUnit = 0;
  GLuint nextTexture = 1;
  std::map<GLuint, Texture> textures;  // 0 holds the default textures
  std::set<GLuint> reservedTextures;   // generated, not yet bound
  std::array<std::map<GLenum, GLuint>, kMaxTextureUnits> bound;
  std::array<ClientArray, kArrayCount> arrays;
  GLuint nextBuffer = 1;
  std::map<GLuint, Buffer> buffers;
  std::set<GLuint> reservedBuffers;
  GLuint arrayBuffer = 0, elementBuffer = 0;
  std::set<GLuint> lists;
  GLuint listBase = 0, newList = 0;
  std::array<std::vector<Mat>, kMatrixModes> stacks;
  int matrixMode = 0;
  std::array<GLint, 4> viewport{};
  std::array<double, 2> depthRange{0, 1};
  std::array<GLfloat, 4> rasterPos{0, 0, 0, 1};
  bool rasterValid = true;
  GLenum renderMode = GL_RENDER;
  GLuint* selectBuffer = nullptr;
  GLsizei selectSize = 0;
  GLsizei selectUsed = 0;
  GLint hits = 0;
  bool hitPending = false, selectOverflow = false;
  std::vector<GLuint> names;
  GLuint nextObject = 1;
  std::map<GLuint, Object> objects;
  GLuint program = 0;
  int swapInterval = 0;
  GLboolean depthMask = GL_TRUE;
  std::array<GLboolean, 4> colorMask{GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  GLenum depthFunc = GL_LESS, alphaFunc = GL_ALWAYS, blendSrc = GL_ONE, blendDst = GL_ZERO, cullFace = GL_BACK,
         shadeModel = GL_SMOOTH;
  GLfloat alphaRef = 0, lineWidth = 1, pointSize = 1;
  std::array<GLfloat, 4> clearColor{};
  std::array<std::array<double, 4>, 6> clipPlanes{};
};
State& state();
void resetState(State& s);

// The texture bound to target on the active unit (0: the default texture),
// made on first use.
Texture& boundTexture(GLenum target);
// The binding target of an image target (a cube face's is the cube map), or
// 0 for a target GL refuses.
GLenum bindingTarget(GLenum imageTarget);

// Every primitive drawn in selection mode hits.
void primitiveDrawn();

// The client array a client-state name stands for (texture coordinates:
// the client-active unit's), or -1 for a name GL refuses.
int clientArrayIndex(GLenum array);

// Writes n new non-zero names into out, counting on from next past every
// name in use or reserved, and reserves each.
inline void generateNames(GLsizei n, GLuint* out, GLuint& next, const auto& inUse, std::set<GLuint>& reserved) {
  for (GLsizei i = 0; i < n; ++i) {
    while (!next || inUse.contains(next) || reserved.contains(next)) ++next;
    reserved.insert(next);
    put(out + i, next++);
  }
}

}  // namespace glcheck::detail
