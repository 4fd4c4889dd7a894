// The base library's own start and stop, and the symbol table through which
// a loadable module finds the base library's functions by name.
#pragma once

#include <cstdint>

struct SYS_CPU_t;
using SYS_PCPU_t = SYS_CPU_t*;

int32_t SYS_BaseInit(uintptr_t module, int32_t argc, const char* const* argv, SYS_PCPU_t* cpu);
int32_t SYS_BaseDone();

using SYS_Symbol_fn = void (*)();
struct SYS_Symbol_t {
  const char* name;
  SYS_Symbol_fn fn;
};
SYS_Symbol_fn SYS_SymbolLookup(const char* name);

namespace base {
// Ends the process at once with the code, after flushing the standard
// streams: no static destructor runs beside a live thread.
[[noreturn]] void quickExit(int code);
}  // namespace base
