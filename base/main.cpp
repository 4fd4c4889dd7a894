// The base library's own start and stop.
#include "base/internal.h"
#include "base/sys_cfg.h"
#include "base/sys_dl.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_file.h"
#include "base/sys_info.h"
#include "base/sys_main.h"
#include "base/sys_mem.h"
#include "base/sys_net.h"
#include "base/sys_thread.h"
#include "base/sys_time.h"

int32_t SYS_BaseInit(uintptr_t module, int32_t argc, const char* const* argv, SYS_PCPU_t* cpu) {
  SYS_ThreadInit();
  if (argc != 0) SYS_CfgAddArgs(argc, argv);
  SYS_DbgInit();
  SYS_MemInit();
  errClear();
  SYS_NetInit();
  if (cpu) *cpu = SYS_GetCPU();
  SYS_TimerReset();
  if (module) SYS_DlAddLib(module, "Base");
  if (char* home = SYS_PathGet(SYS_PATH_HOME, "")) {
    SYS_DbgMessage(2 * sysDbg.base, "[base][%s:%d:%s()] HOME: '%s'\n", SYS_POS, home);
    SYS_MEM_FREE(home);
  }
  if (char* dir = SYS_PathGet(SYS_PATH_SYSTEM, "")) {
    SYS_DbgMessage(2 * sysDbg.base, "[base][%s:%d:%s()] SYSTEM DIR: '%s'\n", SYS_POS, dir);
    SYS_MEM_FREE(dir);
  }
  return 0;
}

int32_t SYS_BaseDone() {
  errClear();
  // A thread still running (the music player on a fatal path) would touch
  // the blocks released below: it is named, stopped and joined first.
  base::threadStopAll();
  SYS_ThreadDone();
  SYS_InfoDone();
  SYS_NetDone();
  SYS_CfgDone();
  SYS_FileDone();
  SYS_DbgDone();
  base::dlReleaseList();
  // The thread list's nodes go with every other block below: the list is
  // forgotten first, under its lock, so that a lookup on another thread
  // finds it empty and never walks a released node.
  base::threadForgetList();
  SYS_MemDone();
  return 0;
}
