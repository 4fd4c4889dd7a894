// Loadable modules. A name is tried as "Modules\<name>-w32.so" first, then as
// given, then through a small table that maps the system's own library names
// to this platform's. Every successful load is registered under the name as
// asked, so loading it again is a registry hit.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/internal.h"
#include "base/sys_dl.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "platform/posix/dl.h"

namespace base::dl {
namespace {

PModule gModules = nullptr;

constexpr const char* kRegisterDesc = "SYS_DlAddLib: register new module";

int32_t level() { return 2 * sysDbg.dl; }

// The system's library names and what stands for them here. The DirectDraw
// and Direct3D names map to nothing: their loaders report them missing.
struct NameMap {
  const char* name;
  const char* library;
};
constexpr NameMap kLibraryNames[] = {
    {"opengl32.dll", "libGL.so.1"},
    {"glu32.dll", "libGLU.so.1"},
};

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

const char* mappedLibrary(std::string_view name) {
  for (const NameMap& m : kLibraryNames)
    if (equalsNoCase(name, m.name)) return m.library;
  return nullptr;
}

PModule find(std::string_view name) {
  for (PModule m = gModules; m; m = m->next)
    if (name == m->name) return m;
  return nullptr;
}

// Puts an entry at the head of the registry; false when memory ran out.
bool add(SYS_DlHandle_t handle, const char* name) {
  auto* m = static_cast<PModule>(SYS_MEM_GET(sizeof(TModule), kRegisterDesc));
  if (!m) return false;
  m->name = SYS_STRDUP(name);
  if (!m->name) {
    SYS_MEM_FREE(m);
    return false;
  }
  m->handle = handle;
  m->next = gModules;
  gModules = m;
  return true;
}

void* lookup(SYS_DlHandle_t handle, const char* symbol) {
  int error = 0;
  void* p = plat::dlSymbol(reinterpret_cast<void*>(handle), symbol, error);
  if (!p && sysDbg.dlsymbols)
    SYS_DbgMessage(level(), "[dl][%s:%d:%s()] symbol not found: %s (%d)\n", SYS_POS, symbol, error);
  return p;
}

}  // namespace
}  // namespace base::dl

using namespace base::dl;

int32_t SYS_DlAddLib(SYS_DlHandle_t handle, const char* name) {
  errClear();
  if (!handle || !name) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  if (!add(handle, name)) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  return 0;
}

static SYS_DlHandle_t dlOpen(const char* name) {
  errClear();
  if (!name) {
    errSetLastError(SYS_ERR_ARG);
    return 0;
  }
  if (PModule m = find(name)) {
    SYS_DbgMessage(level(), "[dl][%s:%d:%s()] preloaded module: %s\n", SYS_POS, name);
    return m->handle;
  }

  const std::string_view cut = std::string_view(name).substr(0, 255);
  std::string first;
  if (std::strstr(name, "-w32.so"))
    first = cut;
  else
    first = "Modules\\" + std::string(cut) + "-w32.so";

  SYS_DbgMessage(level(), "[dl][%s:%d:%s()] Load lib: %s\n", SYS_POS, first.c_str());
  plat::DlLoad load = plat::dlLoad(first);
  if (!load.handle) {
    SYS_DbgMessage(level(), "[dl][%s:%d:%s()] failed,  try %s.\n", SYS_POS, name);
    load = plat::dlLoad(name);
  }
  if (!load.handle) {
    if (const char* lib = mappedLibrary(name)) {
      SYS_DbgMessage(level(), "[dl][%s:%d:%s()] failed,  try %s.\n", SYS_POS, lib);
      load = plat::dlLoad(lib);
    }
  }
  if (!load.handle) {
    SYS_DbgMessage(level(), "[dl][%s:%d:%s()] error: ", SYS_POS);
    if (load.notFound) {
      SYS_DbgPrintf(0, "lib (%s) not found.\n", name);
      errSetLastError(SYS_ERR_DL_NOTFOUND);
    } else {
      SYS_DbgPrintf(0, "unknown error (%d)\n", load.error);
      errSetLastError(SYS_ERR_DL_LOAD);
    }
    return 0;
  }

  const auto handle = reinterpret_cast<SYS_DlHandle_t>(load.handle);
  errClear();
  if (auto init = reinterpret_cast<SYS_DllInit_fn>(lookup(handle, "dllInit"))) init(SYS_SymbolLookup);

  errClear();
  if (!add(handle, name)) {
    errSetLastError(SYS_ERR_NOMEM);
    return 0;
  }
  SYS_DbgMessage(level(), "[dl][%s:%d:%s()] address: %p\n", SYS_POS, load.handle);
  return handle;
}

SYS_DlHandle_t SYS_DlOpen(const char* name) {
  errClear();
  return base::orNoMem<SYS_DlHandle_t>(0, [&] { return dlOpen(name); });
}

void* SYS_DlGetProc(SYS_DlHandle_t handle, const char* symbol) {
  errClear();
  if (!handle) {
    errSetLastError(SYS_ERR_DL_HANDLE);
    return nullptr;
  }
  if (!symbol) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  return lookup(handle, symbol);
}

int32_t SYS_DlClose(SYS_DlHandle_t handle) {
  errClear();
  if (!handle) {
    errSetLastError(SYS_ERR_DL_HANDLE);
    return -1;
  }
  // One entry per load: a library loaded under two names was opened twice
  // and holds two references, so one close takes off one entry, the newest.
  for (PModule* link = &gModules; *link; link = &(*link)->next) {
    PModule m = *link;
    if (m->handle != handle) continue;
    *link = m->next;
    SYS_DbgMessage(level(), "[dl][%s:%d:%s()] release: %s\n", SYS_POS, m->name);
    SYS_MEM_FREE(m->name);
    SYS_MEM_FREE(m);
    break;
  }
  if (plat::dlUnload(reinterpret_cast<void*>(handle)) != 0) {
    errSetLastError(SYS_ERR_DL_UNLOAD);
    return -1;
  }
  return 0;
}

PModule SYS_DlGetList() {
  errClear();
  return gModules;
}

namespace base {
// The registry is the base library's own bookkeeping: its entries go before
// the leak report is written, so the report lists only what the program
// left. The modules themselves stay loaded.
void dlReleaseList() {
  while (PModule m = gModules) {
    gModules = m->next;
    SYS_MEM_FREE(m->name);
    SYS_MEM_FREE(m);
  }
}
}  // namespace base

void base::testing::dlReset() { base::dl::gModules = nullptr; }
