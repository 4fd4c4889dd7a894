// Linked into every executable of a sanitizer build, so a test program run by
// hand gets the same runtime options as one run by the test command (options
// in ASAN_OPTIONS still win over these).
#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" const char* __asan_default_options() {
  // GCC 12's sanitizer runtime (a sanitizer build made with g++) takes the 16
  // bytes before a dynamic TLS block at page offset 0x10 for a glibc header
  // that no longer exists; the leak check at exit then scans a bogus range and
  // its tracer faults (in GL processes, through a block of the driver's). Not
  // watching __tls_get_addr avoids it; a clang build keeps the option too.
  return "intercept_tls_get_addr=0";
}

// Mesa's GL driver makes an allocation once per process (seen on an AMD
// processor) and is closed with the X display. At exit the leak check then
// finds that block unreachable, with callers in no loaded module, which no
// suppression can name, and counts it as the program's. A sanitizer build
// keeps the driver loaded, so the block stays reachable from it.
namespace {
bool isGlDriver(void* handle) {
  link_map* map = nullptr;
  return handle && dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
         std::strstr(map->l_name, "_dri.so");
}
}  // namespace

extern "C" __attribute__((visibility("default"))) int dlclose(void* handle) {
  using Close = int (*)(void*);
  static const auto next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
  return isGlDriver(handle) ? 0 : next(handle);
}
