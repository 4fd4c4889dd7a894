// The framework's OpenGL and GLU loaders: every name of a set is looked up
// in the library by name and stored, null included, so a second run stores
// the same values again.
#include "wm/gl_stub.h"

#include "base/base.h"
#include "wm/wm.h"

namespace wm::gl {

QL_GL_CORE_LIST(QL_GL_DEF_FW)
QL_GL_EXT_LIST(QL_GL_DEF_FW)
QL_GLU_LIST(QL_GL_DEF_FW)

uintptr_t gluLibrary = 0;

namespace {

// Stores the library's address for the name, or null.
template <class Fn>
void resolve(uintptr_t library, const char* name, Fn& slot) {
  slot = reinterpret_cast<Fn>(SYS_DlGetProc(library, name));
}

void lookUpGl(uintptr_t library) {
#define QL_WM_GL_LOOKUP(FW, APP, group, ret, name, params, ext) QL_IF(FW)(resolve(library, #name, name);)
  QL_GL_CORE_LIST(QL_WM_GL_LOOKUP)
  QL_GL_EXT_LIST(QL_WM_GL_LOOKUP)
}

void lookUpGlu(uintptr_t library) {
  QL_GLU_LIST(QL_WM_GL_LOOKUP)
#undef QL_WM_GL_LOOKUP
}

// Loads a library through the module loader into handle. When it cannot be
// loaded, the loader's code (read, which clears it) becomes the error word.
bool load(const char* name, uintptr_t& handle) {
  handle = SYS_DlOpen(name);
  if (handle) return true;
  const int32_t code = errGetLastError();
  errSetLastError(code);
  return false;
}

}  // namespace

std::vector<EntryPoint> glEntryPoints() {
  return {QL_GL_CORE_LIST(QL_GL_ENTRY_FW) QL_GL_EXT_LIST(QL_GL_ENTRY_FW)};
}

std::vector<EntryPoint> gluEntryPoints() { return {QL_GLU_LIST(QL_GL_ENTRY_FW)}; }

}  // namespace wm::gl

int32_t gl_stub() {
  errClear();
  SYS_DbgPrintf(1, "[gl_stub]  ! load GL module.\n");
  if (!wm::gl::load("OpenGL32.dll", wmOpenGLLib)) return -1;
  wm::gl::lookUpGl(wmOpenGLLib);
  return 0;
}

int32_t glu_stub() {
  errClear();
  SYS_DbgPrintf(1, "[glu_stub]  ! load GLU module.\n");
  if (!wm::gl::load("GLU32.dll", wm::gl::gluLibrary)) return -1;
  wm::gl::lookUpGlu(wm::gl::gluLibrary);
  return 0;
}
