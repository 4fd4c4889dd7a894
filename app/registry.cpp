// The registry of named start and stop procedures and the process start-up
// unit. Everything here runs on the main thread; the registry has no lock.
#include "app/registry.h"

#include <array>
#include <string>

#include "base/base.h"
#include "platform/posix/msgbox.h"
#include "platform/posix/system.h"

namespace app {
namespace {

constexpr size_t kLogLineMax = 255;

struct Table {
  std::array<SYS_TExitProcEntry, SYS_EXITPROC_SLOTS> slots{};
  bool cleared = false;  // the first registration clears the whole table once
};

Table gInit;
Table gExit;
SYS_PCPU_t gCpu = nullptr;

std::string_view cutName(std::string_view name) { return name.substr(0, SYS_EXITPROC_NAME_MAX); }

void add(Table& t, std::string_view name, int32_t slot, SYS_TExitProc proc) {
  if (slot < 0 || slot >= SYS_EXITPROC_SLOTS) return;  // not a slot: nothing to store
  if (!t.cleared) {
    t.slots = {};
    t.cleared = true;
  }
  SYS_TExitProcEntry& e = t.slots[static_cast<size_t>(slot)];
  e.name = cutName(name);
  e.proc = proc;
  e.active = 1;
}

// Compares with every slot's stored name, free slots too, and frees the first
// that matches.
void del(Table& t, std::string_view name) {
  std::string_view cut = cutName(name);
  for (SYS_TExitProcEntry& e : t.slots)
    if (e.name == cut) {
      e.active = 0;
      return;
    }
}

}  // namespace

void* memGet(size_t size, const char* desc) { return _SYS_MemGet(size, "[pas]", 0, desc); }
void memFree(void** p) { _SYS_MemFree(p, "[pas]", 0); }
void* memRealloc(void** p, size_t size, const char* desc) { return _SYS_MemRealloc(p, size, "[pas]", 0, desc); }

SYS_PCPU_t cpuRecord() { return gCpu; }

const SYS_TExitProcEntry& initProc(int32_t slot) { return gInit.slots.at(static_cast<size_t>(slot)); }
const SYS_TExitProcEntry& exitProc(int32_t slot) { return gExit.slots.at(static_cast<size_t>(slot)); }

namespace testing {
void registryReset() {
  gInit = Table{};
  gExit = Table{};
}
}  // namespace testing

}  // namespace app

void SYS_AddInitProc(std::string_view name, int32_t slot, SYS_TExitProc proc) {
  app::add(app::gInit, name, slot, proc);
}
void SYS_AddExitProc(std::string_view name, int32_t slot, SYS_TExitProc proc) {
  app::add(app::gExit, name, slot, proc);
}
void SYS_DelInitProc(std::string_view name) { app::del(app::gInit, name); }
void SYS_DelExitProc(std::string_view name) { app::del(app::gExit, name); }

void SYS_RunInitProcs() {
  SYS_LogLn("[init] --- subsystems");
  for (const SYS_TExitProcEntry& e : app::gInit.slots) {
    if (!e.active) continue;
    SYS_LogLn("[init] -------------------------");
    SYS_LogLn("[init] call : " + e.name);
    if (e.proc) e.proc();
  }
  SYS_LogLn("[init] --- end");
}

void SYS_Exit(uint8_t code) {
  SYS_LogLn("[exit] --- subsystems");
  for (int32_t slot = SYS_EXITPROC_SLOTS - 1; slot >= 0; --slot) {
    const SYS_TExitProcEntry& e = app::gExit.slots[static_cast<size_t>(slot)];
    if (!e.active) continue;
    SYS_LogLn("[exit] call : " + e.name);
    if (e.proc) e.proc();
  }
  SYS_LogLn("[exit]");
  SYS_BaseDone();
  base::quickExit(code);
}

void SYS_BaseRelease() {}

void SYS_Init(int argc, const char* const* argv) {
  SYS_BaseInit(0, argc, argv, &app::gCpu);
  SYS_AddExitProc("Release base lib ...", 0, SYS_BaseRelease);
}

void SYS_UnitSetup(int argc, const char* const* argv) {
  SYS_Init(argc, argv);
  // The whole folder, however long: a cut path would name another folder.
  std::string folder;
  if (char* dir = SYS_PathGet(SYS_PATH_SYSTEM, "")) {
    folder = dir;
    SYS_MEM_FREE(dir);
  }
  if (int err = plat::changeDir(folder); err != 0 || folder.empty()) {
    // A failed change of folder is a fatal run-time error of the unit's start.
    std::string text = "Runtime error: cannot change into the program folder '" + folder + "'.";
    plat::messageBox("Error", text.c_str(), plat::kBoxError);
    base::quickExit(217);
  }
}

std::string PasStr(std::string_view text) { return std::string(text); }

void SYS_LogLn(std::string_view text) {
  std::string line(text.substr(0, app::kLogLineMax));
  if (line.size() < app::kLogLineMax) line += '\n';
  SYS_DbgLog(line.c_str());
}

void SYS_Log(std::string_view text) {
  std::string line(text.substr(0, app::kLogLineMax));
  SYS_DbgLog(line.c_str());
}
