// The recorder of app::gl calls (see gl_recorder.h). One thunk per entry
// point is made from the lists the bindings are made from; a call with no
// pointer argument is kept by value, the calls below with pointers copy
// what they point to, and any other pointer-taking call fails the
// recording.
#include "bench/app/gl_recorder.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "tests/glcheck/glcheck.h"

namespace gl = app::gl;

namespace glrec {
namespace {

Recording* gInto = nullptr;
std::string gFailed;

void fail(const char* name) {
  if (gFailed.empty()) gFailed = name;
}

// The real entry point behind a thunk, kept after the recording for its
// replays.
template <auto* Slot>
std::remove_cvref_t<decltype(*Slot)> real = nullptr;

enum class Thunk;
template <auto* Slot, Thunk Kind, class Fn = std::remove_cvref_t<decltype(*Slot)>>
struct thunk;

template <auto* Slot>
struct tag {};

// Keeps a call by value.
template <auto* Slot, class... A>
void keep(A... a) {
  gInto->calls.emplace_back([a...] { real<Slot>(a...); });
}

// Keeps a call whose last argument points to n elements.
template <auto* Slot, class T, class... Lead>
void keepWithCopy(size_t n, const T* p, Lead... lead) {
  auto copy = std::make_shared<const std::vector<T>>(p, p + n);
  gInto->calls.emplace_back([copy, lead...] { real<Slot>(lead..., copy->data()); });
}

// ---- fixed-size vectors --------------------------------------------------------

// Keeps a call whose last argument is the vector of pname; a name GL
// refuses (no values) fails the recording.
template <auto* Slot, class T, class... Lead>
void keepParams(const char* name, glcheck::Params kind, GLenum pname, const T* p, Lead... lead) {
  const size_t n = glcheck::paramValues(kind, pname);
  if (!n) return fail(name);
  keepWithCopy<Slot>(n, p, lead..., pname);
}

void handle(tag<&gl::glLightfv>, GLenum light, GLenum pname, const GLfloat* p) {
  keepParams<&gl::glLightfv>("glLightfv", glcheck::Params::light, pname, p, light);
}
void handle(tag<&gl::glMaterialfv>, GLenum face, GLenum pname, const GLfloat* p) {
  keepParams<&gl::glMaterialfv>("glMaterialfv", glcheck::Params::material, pname, p, face);
}
void handle(tag<&gl::glLightModelfv>, GLenum pname, const GLfloat* p) {
  keepParams<&gl::glLightModelfv>("glLightModelfv", glcheck::Params::lightModel, pname, p);
}
void handle(tag<&gl::glFogfv>, GLenum pname, const GLfloat* p) {
  keepParams<&gl::glFogfv>("glFogfv", glcheck::Params::fog, pname, p);
}
void handle(tag<&gl::glTexEnvfv>, GLenum target, GLenum pname, const GLfloat* p) {
  keepParams<&gl::glTexEnvfv>("glTexEnvfv", glcheck::Params::texEnv, pname, p, target);
}
void handle(tag<&gl::glTexGenfv>, GLenum coord, GLenum pname, const GLfloat* p) {
  keepParams<&gl::glTexGenfv>("glTexGenfv", glcheck::Params::texGen, pname, p, coord);
}
void handle(tag<&gl::glMultMatrixf>, const GLfloat* m) { keepWithCopy<&gl::glMultMatrixf>(16, m); }
void handle(tag<&gl::glLoadMatrixf>, const GLfloat* m) { keepWithCopy<&gl::glLoadMatrixf>(16, m); }
void handle(tag<&gl::glMultMatrixd>, const GLdouble* m) { keepWithCopy<&gl::glMultMatrixd>(16, m); }
void handle(tag<&gl::glLoadMatrixd>, const GLdouble* m) { keepWithCopy<&gl::glLoadMatrixd>(16, m); }

// State queries replay into scratch space (the largest answer is a matrix).
template <auto* Slot, class T>
void keepQuery(GLenum pname) {
  gInto->calls.emplace_back([pname] {
    T scratch[16];
    real<Slot>(pname, scratch);
  });
}
void handle(tag<&gl::glGetIntegerv>, GLenum pname, GLint*) { keepQuery<&gl::glGetIntegerv, GLint>(pname); }
void handle(tag<&gl::glGetFloatv>, GLenum pname, GLfloat*) { keepQuery<&gl::glGetFloatv, GLfloat>(pname); }
void handle(tag<&gl::glGetBooleanv>, GLenum pname, GLboolean*) {
  keepQuery<&gl::glGetBooleanv, GLboolean>(pname);
}
void handle(tag<&gl::glGetDoublev>, GLenum pname, GLdouble*) { keepQuery<&gl::glGetDoublev, GLdouble>(pname); }

// ---- texture uploads ------------------------------------------------------------

// The bytes an upload of width x height reads under the current unpack
// state (the checking set's sizing); 0 for a layout GL refuses.
size_t uploadBytes(GLsizei width, GLsizei height, GLenum format, GLenum type) {
  return glcheck::pixelExtent(glcheck::unpackState(real<&gl::glGetIntegerv>), width, height, 1, format, type);
}

void handle(tag<&gl::glTexImage2D>, GLenum target, GLint level, GLint internal, GLsizei width, GLsizei height,
            GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
  const size_t bytes = pixels ? uploadBytes(width, height, format, type) : 0;
  if (pixels && !bytes) return fail("glTexImage2D");
  auto copy = std::make_shared<const std::vector<std::byte>>(static_cast<const std::byte*>(pixels),
                                                             static_cast<const std::byte*>(pixels) + bytes);
  gInto->calls.emplace_back([=] {
    real<&gl::glTexImage2D>(target, level, internal, width, height, border, format, type,
                                   pixels ? copy->data() : nullptr);
  });
}

void handle(tag<&gl::glTexSubImage2D>, GLenum target, GLint level, GLint x, GLint y, GLsizei width,
            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
  const size_t bytes = uploadBytes(width, height, format, type);
  if (!pixels || !bytes) return fail("glTexSubImage2D");
  auto copy = std::make_shared<const std::vector<std::byte>>(static_cast<const std::byte*>(pixels),
                                                             static_cast<const std::byte*>(pixels) + bytes);
  gInto->calls.emplace_back([=] {
    real<&gl::glTexSubImage2D>(target, level, x, y, width, height, format, type, copy->data());
  });
}

// ---- client arrays ----------------------------------------------------------------

// The array pointers only matter at a draw: they are kept then, with a copy
// of the vertices the draw reads, and sent again only when the pointer or
// the bytes differ from what the recording last sent.
enum ArrayKind { kVertexArray, kNormalArray, kColourArray, kTexCoordArray, kArrayKinds };
struct client_array_t {
  bool enabled = false;
  GLint size = 0;
  GLenum type = 0;
  GLsizei stride = 0;
  const void* pointer = nullptr;
  // What the recording last sent for this array.
  const void* sentFrom = nullptr;
  std::shared_ptr<const std::vector<std::byte>> sent;
};
client_array_t gArrays[kArrayKinds];

int arrayKind(GLenum array) {
  switch (array) {
    case GL_VERTEX_ARRAY: return kVertexArray;
    case GL_NORMAL_ARRAY: return kNormalArray;
    case GL_COLOR_ARRAY: return kColourArray;
    case GL_TEXTURE_COORD_ARRAY: return kTexCoordArray;
    default: return -1;
  }
}

void setEnabled(GLenum array, bool on) {
  const int kind = arrayKind(array);
  if (kind < 0) return fail("glEnableClientState (an array the recorder does not copy)");
  gArrays[kind].enabled = on;
}
void handle(tag<&gl::glEnableClientState>, GLenum array) {
  setEnabled(array, true);
  keep<&gl::glEnableClientState>(array);
}
void handle(tag<&gl::glDisableClientState>, GLenum array) {
  setEnabled(array, false);
  keep<&gl::glDisableClientState>(array);
}

void setPointer(ArrayKind kind, GLint size, GLenum type, GLsizei stride, const void* pointer) {
  client_array_t& a = gArrays[kind];
  a.size = size;
  a.type = type;
  a.stride = stride;
  a.pointer = pointer;
}
void handle(tag<&gl::glVertexPointer>, GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
  setPointer(kVertexArray, size, type, stride, p);
}
void handle(tag<&gl::glNormalPointer>, GLenum type, GLsizei stride, const GLvoid* p) {
  setPointer(kNormalArray, 3, type, stride, p);
}
void handle(tag<&gl::glColorPointer>, GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
  setPointer(kColourArray, size, type, stride, p);
}
void handle(tag<&gl::glTexCoordPointer>, GLint size, GLenum type, GLsizei stride, const GLvoid* p) {
  setPointer(kTexCoordArray, size, type, stride, p);
}

// Keeps the pointer call that makes the replay read array `kind` from its
// copy, unless the copy sent last holds the same bytes.
void keepArray(ArrayKind kind, GLint first, GLsizei count) {
  client_array_t& a = gArrays[kind];
  const size_t element = size_t(a.size) * glcheck::typeBytes(a.type);
  if (!element || !a.pointer) return fail("glDrawArrays (an array the recorder cannot size)");
  const size_t stride = a.stride ? size_t(a.stride) : element;
  const size_t bytes = size_t(first + count - 1) * stride + element;
  const auto* from = static_cast<const std::byte*>(a.pointer);
  if (a.sent && a.sentFrom == a.pointer && a.sent->size() == bytes && std::memcmp(a.sent->data(), from, bytes) == 0)
    return;
  a.sent = std::make_shared<const std::vector<std::byte>>(from, from + bytes);
  a.sentFrom = a.pointer;
  const auto copy = a.sent;
  const GLint size = a.size;
  const GLenum type = a.type;
  const auto glStride = GLsizei(a.stride);
  switch (kind) {
    case kVertexArray:
      gInto->calls.emplace_back([=] { real<&gl::glVertexPointer>(size, type, glStride, copy->data()); });
      break;
    case kNormalArray:
      gInto->calls.emplace_back([=] { real<&gl::glNormalPointer>(type, glStride, copy->data()); });
      break;
    case kColourArray:
      gInto->calls.emplace_back([=] { real<&gl::glColorPointer>(size, type, glStride, copy->data()); });
      break;
    case kTexCoordArray:
      gInto->calls.emplace_back([=] { real<&gl::glTexCoordPointer>(size, type, glStride, copy->data()); });
      break;
    case kArrayKinds: break;
  }
}

void handle(tag<&gl::glDrawArrays>, GLenum mode, GLint first, GLsizei count) {
  if (first < 0 || count < 0) return fail("glDrawArrays (a negative range)");
  if (count > 0)
    for (int kind = 0; kind < kArrayKinds; ++kind)
      if (gArrays[kind].enabled) keepArray(ArrayKind(kind), first, count);
  keep<&gl::glDrawArrays>(mode, first, count);
}

// Calls that read arrays or change which array a pointer call names: a
// recording holding one could not be replayed as it was drawn.
void handle(tag<&gl::glArrayElement>, GLint) { fail("glArrayElement"); }
void handle(tag<&gl::glClientActiveTexture>, GLenum) { fail("glClientActiveTexture"); }

// ---- the thunks -------------------------------------------------------------------

// Kept: the call is recorded. Refused: the call only fails the recording;
// the extensions' entry points, but for the few a frame may use, get these
// (cheap to build, and a frame that calls one is reported, never replayed
// without it).
enum class Thunk { kept, refused };

template <auto* Slot, Thunk Kind, class R, class... A>
struct thunk<Slot, Kind, R (*)(A...)> {
  static inline const char* name = "";

  static R call(A... a) {
    if constexpr (Kind == Thunk::refused)
      fail(name);
    else if constexpr (requires { handle(tag<Slot>{}, a...); })
      handle(tag<Slot>{}, a...);
    else if constexpr ((std::is_pointer_v<A> || ...))
      fail(name);
    else
      keep<Slot>(a...);
    return real<Slot>(a...);
  }
};

template <auto* Slot, Thunk Kind = Thunk::kept>
void install(const char* name) {
  using T = thunk<Slot, Kind>;
  if (!*Slot || *Slot == &T::call) return;
  real<Slot> = *Slot;
  T::name = name;
  *Slot = &T::call;
}

template <auto* Slot, Thunk Kind = Thunk::kept>
void uninstall() {
  if (*Slot == &thunk<Slot, Kind>::call) *Slot = real<Slot>;
}

#define QL_REC_INSTALL(FW, APP, group, ret, name, params, ext) QL_IF(APP)(install<&gl::name>(#name);)
#define QL_REC_UNINSTALL(FW, APP, group, ret, name, params, ext) QL_IF(APP)(uninstall<&gl::name>();)
#define QL_REC_REFUSE(FW, APP, group, ret, name, params, ext) QL_IF(APP)(install<&gl::name, Thunk::refused>(#name);)
#define QL_REC_UNREFUSE(FW, APP, group, ret, name, params, ext) QL_IF(APP)(uninstall<&gl::name, Thunk::refused>();)
// The extension calls a frame may make, kept like the core ones.
#define QL_REC_KEPT_EXT(X)                                                          \
  X(Y, Y, WGL_EXT, BOOL, wglSwapIntervalEXT, (int interval), "")                    \
  X(Y, Y, ARB, void, glActiveTextureARB, (GLenum texture), "")                      \
  X(Y, Y, ARB, void, glMultiTexCoord2fARB, (GLenum target, GLfloat s, GLfloat t), "") \
  X(Y, Y, EXT, void, glBlendEquationEXT, (GLenum mode), "")

}  // namespace

void start(Recording& into) {
  gInto = &into;
  gFailed.clear();
  constexpr GLenum kArrays[kArrayKinds] = {GL_VERTEX_ARRAY, GL_NORMAL_ARRAY, GL_COLOR_ARRAY,
                                           GL_TEXTURE_COORD_ARRAY};
  for (int kind = 0; kind < kArrayKinds; ++kind) {
    // Pointers set before the recording are unknown: a draw must set its own.
    gArrays[kind] = client_array_t{};
    gArrays[kind].enabled = gl::glIsEnabled(kArrays[kind]) == GL_TRUE;
  }
  QL_GL_CORE_LIST(QL_REC_INSTALL)
  QL_GLU_LIST(QL_REC_INSTALL)
  QL_GL_EXT_LIST(QL_REC_REFUSE)
  QL_REC_KEPT_EXT(QL_REC_UNREFUSE)
  QL_REC_KEPT_EXT(QL_REC_INSTALL)
}

std::string stop() {
  QL_REC_KEPT_EXT(QL_REC_UNINSTALL)
  QL_GL_EXT_LIST(QL_REC_UNREFUSE)
  QL_GLU_LIST(QL_REC_UNINSTALL)
  QL_GL_CORE_LIST(QL_REC_UNINSTALL)
  gInto = nullptr;
  return gFailed;
}

}  // namespace glrec
