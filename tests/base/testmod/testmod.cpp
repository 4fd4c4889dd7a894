// A module written for the framework, loaded by the module loader's tests:
// its dllInit looks up a base function through the lookup it is given, and
// it reports what it found and how often it was started.
#include <cstdint>

#include "base/sys_dl.h"

namespace {
SYS_Symbol_fn gFound = nullptr;
SYS_Symbol_fn gMissing = reinterpret_cast<SYS_Symbol_fn>(1);
int32_t gInits = 0;
}  // namespace

extern "C" {

__attribute__((visibility("default"))) void dllInit(SYS_Symbol_fn (*lookup)(const char* name)) {
  ++gInits;
  gFound = lookup("errGetLastError");
  gMissing = lookup("SYS_BaseInit");
}

__attribute__((visibility("default"))) SYS_Symbol_fn testmodFound() { return gFound; }
__attribute__((visibility("default"))) SYS_Symbol_fn testmodMissing() { return gMissing; }
__attribute__((visibility("default"))) int32_t testmodInits() { return gInits; }
}
