// quell-smoke: the framework's start-up check. It starts the way the show
// does (the start-up unit, the registry, the start procedures), holds one
// tracked block, says what it did on standard output and ends normally with
// code 0, like the show, without the stop procedures. With "-exit <code>" it
// ends through SYS_Exit(code) instead: stop procedures, the closing log line
// and, with "-debug-memleak", the leak report listing the block it holds.
#include <cstdio>

#include "app/app.h"
#include "base/base.h"

namespace {

void smokeStart() { SYS_LogLn("[init] smoke: start-up check"); }
void smokeStop() { SYS_LogLn("[exit] smoke: start-up check"); }

}  // namespace

int main(int argc, char** argv) {
  SYS_UnitSetup(argc, argv);
  SYS_AddInitProc("start-up check", 5, smokeStart);
  SYS_AddExitProc("start-up check", 5, smokeStop);

  SYS_RunInitProcs();
  void* held = app::memGet(64, "smoke: held block");
  std::printf("quell-smoke: base library started, start procedures run, %s\n",
              held ? "one tracked block held" : "no tracked block (out of memory)");
  std::printf("quell-smoke: the show is not built yet\n");
  std::fflush(stdout);

  const intptr_t exitWord = SYS_CfgGet("exit", SYS_CFG_INT);
  if (SYS_CfgFlag("exit") && exitWord >= 0 && exitWord <= 255) {
    std::printf("quell-smoke: ending through SYS_Exit(%d)\n", static_cast<int>(exitWord));
    std::fflush(stdout);
    SYS_Exit(static_cast<uint8_t>(exitWord));
  }
  return 0;
}
