// Loadable modules: shared libraries loaded by name, their entry points, and
// the registry of loaded modules that makes a second load of a name return
// the first load's handle.
#pragma once

#include <cstdint>
#include <span>

#include "base/sys_main.h"

// Error codes of the module loader.
enum : int32_t {
  SYS_ERR_DL_NOTFOUND = 200,  // module file not found
  SYS_ERR_DL_LOAD = 201,      // any other load failure
  SYS_ERR_DL_HANDLE = 202,    // null handle
  SYS_ERR_DL_UNLOAD = 203,    // unload failed
};

// A module handle: pointer-sized, 0 for none.
using SYS_DlHandle_t = uintptr_t;

// One registry entry, newest first.
struct TModule {
  char* name;  // owned: the name the module was loaded or registered under
  SYS_DlHandle_t handle;
  TModule* next;
};
using PModule = TModule*;

// What a module written for the framework exports as "dllInit": it is given
// the base library's symbol lookup.
using SYS_DllInit_fn = void (*)(SYS_Symbol_fn (*lookup)(const char* name));

int32_t SYS_DlAddLib(SYS_DlHandle_t handle, const char* name);
SYS_DlHandle_t SYS_DlOpen(const char* name);
void* SYS_DlGetProc(SYS_DlHandle_t handle, const char* symbol);
int32_t SYS_DlClose(SYS_DlHandle_t handle);
PModule SYS_DlGetList();

namespace base::testing {
// Forgets the registry without unloading anything, so a test starts from an
// empty registry (the entries go with the memory manager's final release).
void dlReset();
}  // namespace base::testing

namespace base {
// The base symbol table in its order, without the closing null entry.
std::span<const SYS_Symbol_t> baseSymbols();
}  // namespace base
