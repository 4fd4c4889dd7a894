// The production's OpenGL binding: loading the library, looking the set's
// names up, the WGL shims it hands out, and its registry slot.
#include "app/gl_unit.h"

#include <cstring>
#include <string>

#include "app/registry.h"
#include "app/wm_binding.h"
#include "base/base.h"
#include "wm/wm.h"

namespace app::gl {

QL_GL_CORE_LIST(QL_GL_DEF_APP)

uintptr_t glLibrary = 0;

namespace {

std::string gLibraryName = "OpenGL32.dll";

// The WGL functions of the set, typed as the WGL prototypes, over the window
// manager's shims.
HGLRC createContext(HDC dc) {
  return reinterpret_cast<HGLRC>(wglShimCreateContext(reinterpret_cast<wm_handle_t>(dc)));
}
BOOL makeCurrent(HDC dc, HGLRC rc) {
  return wglShimMakeCurrent(reinterpret_cast<wm_handle_t>(dc), reinterpret_cast<wm_handle_t>(rc));
}
BOOL deleteContext(HGLRC rc) { return wglShimDeleteContext(reinterpret_cast<wm_handle_t>(rc)); }

// An OpenGL name is the library's own export; a WGL name is what the window
// manager serves (swap control where it is offered, nothing else).
PROC getProcAddress(LPCSTR name) {
  if (!name) return nullptr;
  if (std::strncmp(name, "wgl", 3) == 0) return wglShimGetProcAddress(name);
  if (!glLibrary) return nullptr;
  return reinterpret_cast<PROC>(SYS_DlGetProc(glLibrary, name));
}

struct Shim {
  const char* name;
  PROC proc;
};
const Shim kShims[] = {
    {"wglGetProcAddress", reinterpret_cast<PROC>(&getProcAddress)},
    {"wglCreateContext", reinterpret_cast<PROC>(&createContext)},
    {"wglMakeCurrent", reinterpret_cast<PROC>(&makeCurrent)},
    {"wglDeleteContext", reinterpret_cast<PROC>(&deleteContext)},
};

PROC shimFor(const char* name) {
  for (const Shim& s : kShims)
    if (std::strcmp(s.name, name) == 0) return s.proc;
  return nullptr;
}

// The slot gets the library's address for an OpenGL name and our shim (or
// null) for a WGL name.
template <class Fn>
void resolve(const char* name, Fn& slot) {
  if (std::strncmp(name, "wgl", 3) == 0)
    slot = reinterpret_cast<Fn>(shimFor(name));
  else
    slot = reinterpret_cast<Fn>(SYS_DlGetProc(glLibrary, name));
}

}  // namespace

std::vector<wm::gl::EntryPoint> glEntryPoints() { return {QL_GL_CORE_LIST(QL_GL_ENTRY_APP)}; }

namespace testing {
void setGlLibraryName(const char* name) { gLibraryName = name; }
}  // namespace testing

uintptr_t loadOrStop(const std::string& library, std::string_view boxText) {
  const uintptr_t handle = SYS_DlOpen(library.c_str());
  if (!handle) SYS_ErrorBox(boxText);
  return handle;
}

void unload(uintptr_t& handle) {
  if (!handle) return;
  SYS_DlClose(handle);
  handle = 0;
}

static void unitInit() {
  glLibrary = loadOrStop(gLibraryName, "OpenGL lib not found.");
#define QL_APP_GL_LOOKUP(FW, APP, group, ret, name, params, ext) QL_IF(APP)(resolve(#name, name);)
  QL_GL_CORE_LIST(QL_APP_GL_LOOKUP)
#undef QL_APP_GL_LOOKUP
}

}  // namespace app::gl

void glUnitInit() { app::gl::unitInit(); }

void glUnitDone() { app::gl::unload(app::gl::glLibrary); }

void glUnitSetup() {
  SYS_AddInitProc("GL unit ...", 2, glUnitInit);
  SYS_AddExitProc("Uninit GL unit ...", 2, glUnitDone);
}

PROC wglGetProc(const char* name) {
  if (!app::gl::wglGetProcAddress) return nullptr;
  return app::gl::wglGetProcAddress(name);
}
