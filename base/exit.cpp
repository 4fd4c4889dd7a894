// Ending the process from inside the base library.
#include <unistd.h>

#include <cstdio>

#include "base/sys_main.h"
#include "platform/posix/system.h"

namespace base {

void quickExit(int code) {
  plat::runQuickExitHooks();
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace base
