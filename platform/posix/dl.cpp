// Shared libraries over dlopen. The loader tells a missing file apart from a
// file that exists but cannot be loaded, because the module loader reports
// the two with different codes.
#include "platform/posix/dl.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/posix/path.h"

namespace plat {

DlLoad dlLoad(std::string_view path) {
  DlLoad out;
  const std::string sys = toSystemPath(path);
  dlerror();
  out.handle = dlopen(sys.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (out.handle) return out;
  const char* msg = dlerror();
  out.text = msg ? msg : "unknown error";
  // A path names one file; a bare name is searched along the library path,
  // and the loader's message is the only thing that says nothing was found.
  if (sys.find('/') != std::string::npos) {
    struct stat st {};
    out.notFound = stat(sys.c_str(), &st) != 0;
  } else {
    out.notFound = out.text.find("No such file") != std::string::npos;
  }
  out.error = out.notFound ? ENOENT : ENOEXEC;
  return out;
}

void* dlSymbol(void* handle, const char* name, int& error) {
  error = 0;
  dlerror();
  void* p = dlsym(handle, name);
  if (!p && dlerror()) error = ENOENT;
  return p;
}

int dlUnload(void* handle) { return dlclose(handle) == 0 ? 0 : -1; }

}  // namespace plat
