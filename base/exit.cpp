// Ending the process from inside the base library.
#include <unistd.h>

#include <cstdio>

#include "base/sys_main.h"

namespace base {

void quickExit(int code) {
  std::fflush(nullptr);
  _exit(code);
}

}  // namespace base
