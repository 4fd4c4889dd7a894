// The production's side of the base library: the registry of named start
// and stop procedures (32 slots each), the process start-up unit, the
// tracked-memory wrappers, the text bridge and the two log-line calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/sys_main.h"

using SYS_TExitProc = void (*)();

inline constexpr size_t SYS_EXITPROC_NAME_MAX = 32;  // a longer name is cut
inline constexpr int32_t SYS_EXITPROC_SLOTS = 32;

struct SYS_TExitProcEntry {
  int32_t active = 0;  // 1 when registered
  std::string name;    // at most 32 characters
  SYS_TExitProc proc = nullptr;
};

// Registry. A slot outside 0 to 31 is ignored.
void SYS_AddInitProc(std::string_view name, int32_t slot, SYS_TExitProc proc);
void SYS_AddExitProc(std::string_view name, int32_t slot, SYS_TExitProc proc);
void SYS_DelInitProc(std::string_view name);
void SYS_DelExitProc(std::string_view name);
// Runs every registered start procedure in ascending slot order.
void SYS_RunInitProcs();
// Runs the stop procedures in descending slot order, stops the base library
// and ends the process with the code.
[[noreturn]] void SYS_Exit(uint8_t code);

// Start-up: SYS_UnitSetup is the first call of main. It starts the base
// library (SYS_Init: with the program's arguments, registering stop slot 0)
// and changes into the program's folder.
void SYS_Init(int argc, const char* const* argv);
void SYS_UnitSetup(int argc, const char* const* argv);
// Stop slot 0: does nothing, since SYS_BaseDone stops the base library.
void SYS_BaseRelease();

// The text bridge: a null-terminated copy that the caller owns.
std::string PasStr(std::string_view text);
// A text and a line end (at most 255 characters in all) to the log.
void SYS_LogLn(std::string_view text);
// A text alone (at most 255 characters) to the log.
void SYS_Log(std::string_view text);

namespace app {

// Tracked allocations of the production, tagged "[pas]" and line 0.
void* memGet(size_t size, const char* desc);
void memFree(void** p);
void* memRealloc(void** p, size_t size, const char* desc);

// The processor record SYS_Init asked the base library for.
SYS_PCPU_t cpuRecord();

// The registry's slots (tests and diagnostics).
const SYS_TExitProcEntry& initProc(int32_t slot);
const SYS_TExitProcEntry& exitProc(int32_t slot);

namespace testing {
// Both tables back to their state at process load.
void registryReset();
}  // namespace testing

}  // namespace app
