// Shared libraries: loading by path or name, symbol lookup and unloading
// (dlopen). Paths are framework paths and are translated just before the
// system call.
#pragma once

#include <string>
#include <string_view>

namespace plat {

struct DlLoad {
  void* handle = nullptr;  // null when the load failed
  bool notFound = false;   // the file (or library name) does not exist
  int error = 0;           // errno-style number of the failure (ENOENT for a missing file)
  std::string text;        // the system's description of the failure
};

// Loads a library. A name without a separator is searched along the
// system's library path; one with a separator is taken as a path.
DlLoad dlLoad(std::string_view path);

// The address of a symbol, or null. error receives ENOENT when the symbol
// does not exist.
void* dlSymbol(void* handle, const char* name, int& error);

// Unloads a library. Returns 0, or -1 when the system refused.
int dlUnload(void* handle);

}  // namespace plat
