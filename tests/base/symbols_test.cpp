// The base symbol table and its lookup, and the base library's whole start
// and stop: the lines a verbose start logs, the processor record it hands
// out, and the order of the stop steps as the log and the leak report show
// it. A start and a stop run in a process of their own.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/sys_dl.h"
#include "base/sys_info.h"
#include "foundation_fixture.h"

namespace {

using quelltest::readFile;
using quelltest::TempFolder;
using quelltest::unixText;

// The names a module may look up, in the table's order.
const char* const kNames[] = {
    "SYS_DbgSetFlag", "SYS_DbgLogFile", "SYS_DbgPrintf", "SYS_DbgLog", "SYS_DetectSystem", "errClear",
    "errSetCallback", "errSetLastError", "errSetLastErrorEx", "errGetLastError", "SYS_DlOpen", "SYS_DlGetProc",
    "SYS_DlClose", "SYS_DlGetList", "SYS_TimerGet", "SYS_TimerSetAdjust", "SYS_TimerReset", "SYS_TimerPause",
    "SYS_Sleep", "SYS_MemInfo", "_SYS_MemFree", "SYS_MemDump", "_SYS_MemGet", "_SYS_MemRealloc", "SYS_MemSize",
    "_SYS_StrDup", "SYS_MemTotal", "SYS_MemAvail", "SYS_GetCPU", "SYS_CfgGet", "SYS_CfgAdd", "SYS_CfgLoad",
    "SYS_CfgSave", "SYS_FilePackOpen", "SYS_FindPack", "SYS_FileOpen", "SYS_FileSeek", "SYS_FileRead",
    "SYS_FileWrite", "SYS_FileGetStr", "SYS_FilePutStr", "SYS_FileClose", "SYS_FileExist", "SYS_FileSize",
    "SYS_PathSetHomeBase", "SYS_PathGet", "SYS_MkDir", "SYS_Glob", "SYS_GlobFree", "SYS_ZSetCompLevel",
    "SYS_ZCompress", "SYS_ZUncompress", "SYS_ZCrc32", "SYS_ZAdler", "SYS_TrimLeft", "SYS_StrSwap", "SYS_StrRep",
    "SYS_StrLwr", "SYS_StrUpr", "SYS_Trim", "SYS_Items", "SYS_Cut", "SYS_Cuti", "SYS_Cutu", "SYS_Cutf",
    "SYS_Str2Uri", "SYS_Uri2Str", "SYS_GetString", "SYS_ThreadCreate", "SYS_ThreadKill", "SYS_ThreadExit",
    "SYS_ThreadSelf", "SYS_MutexCreate", "SYS_MutexDestroy", "SYS_MutexLock", "SYS_MutexUnlock", "SYS_IConvToUCS",
    "SYS_LangSetFile", "SYS_LangGetPhrase", "SYS_LangDestroy", "SYS_ListAddFirst", "SYS_ListAddLast",
    "SYS_ListDelItem", "SYS_ListRemove", "SYS_SocketResolve", "SYS_SocketNew", "SYS_SocketConnect",
    "SYS_SocketListen", "SYS_SocketAccept", "SYS_SocketClear", "SYS_SocketClose", "SYS_SocketSend",
    "SYS_SocketRead", "SYS_SocketFGets", "SYS_XMLOpen", "SYS_XMLClose", "SYS_XMLSetCB", "SYS_XMLParse",
};

template <class F>
SYS_Symbol_fn fn(F* f) {
  return reinterpret_cast<SYS_Symbol_fn>(f);
}

TEST(SymbolTable, HoldsTheNinetyEightNamesInOrderEachFoundByLookup) {
  const auto table = base::baseSymbols();
  ASSERT_EQ(table.size(), std::size(kNames));
  EXPECT_EQ(table.size(), 98u);
  for (size_t i = 0; i < table.size(); ++i) {
    EXPECT_STREQ(table[i].name, kNames[i]) << i;
    EXPECT_NE(table[i].fn, nullptr) << kNames[i];
    EXPECT_EQ(SYS_SymbolLookup(kNames[i]), table[i].fn) << kNames[i];
  }
  // The table ends with a null entry.
  EXPECT_EQ(table.data()[table.size()].name, nullptr);
}

TEST(SymbolTable, EntriesAreTheFunctionsOfTheirNames) {
  EXPECT_EQ(SYS_SymbolLookup("errGetLastError"), fn(&errGetLastError));
  EXPECT_EQ(SYS_SymbolLookup("_SYS_MemGet"), fn(&_SYS_MemGet));
  EXPECT_EQ(SYS_SymbolLookup("SYS_DlOpen"), fn(&SYS_DlOpen));
  EXPECT_EQ(SYS_SymbolLookup("SYS_SocketFGets"), fn(&SYS_SocketFGets));
  EXPECT_EQ(SYS_SymbolLookup("SYS_XMLParse"), fn(&SYS_XMLParse));

  // The looked-up reader returns and clears the last-error word.
  auto get = reinterpret_cast<int32_t (*)()>(SYS_SymbolLookup("errGetLastError"));
  errSetLastError(4711);
  EXPECT_EQ(get(), 4711);
  EXPECT_EQ(get(), 0);
}

TEST(SymbolTable, LookupMatchesExactNamesOnlyAndSetsNoError) {
  errSetLastError(77);
  for (const char* name : {"SYS_BaseInit", "SYS_BaseDone", "SYS_SymbolLookup", "", "errgetlasterror",
                           "errGetLastErro", "errGetLastErrorX", " errGetLastError", "SYS_DlAddLib"})
    EXPECT_EQ(SYS_SymbolLookup(name), nullptr) << name;
  EXPECT_EQ(SYS_SymbolLookup(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), 77);
}

// Runs fn in a child process in a fresh folder; the child ends with 0 when
// fn returns true. The parent then reads the folder's files. The child is a
// fork of a process that may have run other tests, so each start first
// forgets the processor and system facts such a test detected.
class BaseRun : public ::testing::Test {
 protected:
  std::string file(const char* name) const { return unixText(readFile(dir_.path() + "/" + name)); }
  TempFolder dir_;
};

void pollUntilStopped(void* data) {
  auto* self = static_cast<std::atomic<SYS_Thread_p>*>(data);
  while (!self->load()) SYS_Sleep(1);
  while (!SYS_ThreadExit(self->load())) {
  }
  SYS_ThreadExit(nullptr);
}

bool verboseStartAndStop() {
  base::testing::infoReset();
  const char* argv[] = {"/opt/show/show.exe", "-v", "-debug-all", "-debug-memleak", "-disable-sse2"};
  // Any loaded library stands for the program's own module.
  void* self = dlopen("libm.so.6", RTLD_NOW);
  SYS_PCPU_t cpu = nullptr;
  if (SYS_BaseInit(reinterpret_cast<uintptr_t>(self), 5, argv, &cpu) != 0) return false;
  if (!cpu || cpu != SYS_GetCPU() || cpu->hasSSE2 != 0) return false;
  PModule mod = SYS_DlGetList();
  if (!mod || std::strcmp(mod->name, "Base") != 0 || mod->handle != reinterpret_cast<uintptr_t>(self)) return false;
  if (!SYS_GetString(SYS_STR_OSNAME)) return false;

  // A thread left running when the base library stops.
  static std::atomic<SYS_Thread_p> rec{nullptr};
  rec = SYS_ThreadCreate(pollUntilStopped, &rec, 0, "player");
  if (!rec) return false;
  SYS_DbgPrintf(1, "--- stopping\n");
  return SYS_BaseDone() == 0;
}

TEST_F(BaseRun, VerboseStartLogsFoldersProcessorAndSystemAndStopsInOrder) {
  EXPECT_EXIT(std::exit(verboseStartAndStop() ? 0 : 3), ::testing::ExitedWithCode(0), "");
  const std::string log = file("debug.log");
  for (const char* line : {
           "] HOME: '",
           "] SYSTEM DIR: '",
           "[cpu][base/cpu_x86.cpp:",
           "] --- CPU\n",
           "]  - [mmx] ",
           "[info][base/info.cpp:",
           "] OS type: Linux\n",
           "] Distrib: ",
           "] Kernel version: ",
           "] Total memory: ",
           "] Free memory: ",
       })
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  EXPECT_NE(log.find("[base][base/main.cpp:"), std::string::npos);
  EXPECT_EQ(log.find("[sse2] "), std::string::npos);
  EXPECT_NE(log.find("[sse] "), std::string::npos);

  // The stop: the running thread is named and stopped before anything is
  // released, and the closing line comes last.
  const size_t stopping = log.find("--- stopping\n");
  const size_t unterminated = log.find("!!! Unterminated thread: \"player\"\n");
  const size_t stopped = log.find("] [SYS_ThreadKill] thread: 'player' state: 2\n");
  const size_t end = log.find("\n--- End of log.\n\n");
  ASSERT_NE(stopping, std::string::npos);
  ASSERT_NE(unterminated, std::string::npos) << log;
  ASSERT_NE(stopped, std::string::npos) << log;
  ASSERT_NE(end, std::string::npos);
  EXPECT_LT(stopping, unterminated);
  EXPECT_LT(unterminated, stopped);
  EXPECT_LT(stopped, end);
  EXPECT_EQ(log.find("!!! Unterminated thread", unterminated + 1), std::string::npos);
  EXPECT_EQ(log.size(), end + std::strlen("\n--- End of log.\n\n"));

  // The leak report is written after every other stop step: the OS texts,
  // the options, the log file name, the thread, the module registry and the
  // error lock are gone from it, so a clean run reports no memory at all.
  const std::string leaks = file("debug.memleaks");
  EXPECT_NE(leaks.find("\nNo memory allocated.\n"), std::string::npos) << leaks;
  EXPECT_NE(leaks.find("\nTotal: 0 bytes\n"), std::string::npos) << leaks;
}

bool quietStartAndStop() {
  base::testing::infoReset();
  const char* argv[] = {"/opt/show/show.exe"};
  SYS_PCPU_t cpu = nullptr;
  SYS_BaseInit(0, 1, argv, &cpu);
  // Without logging the OS is not described, but the processor is.
  if (!cpu || SYS_GetString(SYS_STR_OSNAME) || SYS_DlGetList()) return false;
  return SYS_BaseDone() == 0;
}

TEST_F(BaseRun, QuietStartDetectsTheProcessorOnlyAndWritesNoFile) {
  EXPECT_EXIT(std::exit(quietStartAndStop() ? 0 : 3), ::testing::ExitedWithCode(0), "");
  EXPECT_FALSE(quelltest::exists(dir_.path() + "/debug.log"));
  EXPECT_FALSE(quelltest::exists(dir_.path() + "/debug.memleaks"));
}

}  // namespace
