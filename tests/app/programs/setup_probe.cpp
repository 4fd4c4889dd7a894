// quell-setup-probe: starts the way the show does up to its window (the
// start-up units, the registry, the main pack from the program's folder, the
// configuration dialog and the window), then, when asked, starts the music
// and stops it again. It says on standard output what it reached and ends
// normally with code 0; every other end is the set-up's own.
//   -sound       start "demo.ogg" unless silence was chosen
//   -failsound   the sound system's start answers a failure
//   -open NAME   opens NAME through the file layer once the window is up
#include <cstdio>

#include "app/app.h"
#include "base/base.h"

namespace {
int32_t failingSoundInit(int32_t) { return -1; }
}  // namespace

int main(int argc, char** argv) {
  SYS_UnitSetup(argc, argv);
  wmUnitSetup();
  glUnitSetup();
  gluUnitSetup();
  tlUnitSetup();
  appUnitSetup();
  SYS_RunInitProcs();

  char* pack = SYS_PathGet(1, "tiravo.dat");
  SYS_FilePackOpen(pack);
  SYS_MEM_FREE(pack);

  int32_t width = 800, height = 600, fullscreen = 0;
  appCreateWindow("Quellory - tiravo!", width, height, fullscreen);
  std::printf("quell-setup-probe: window %dx%d, fullscreen %d\n", width, height, fullscreen);

  if (const char* name = SYS_CfgText("open")) {
    SYS_File_p f = SYS_FileOpen(name, 0);
    std::printf("quell-setup-probe: %s opened\n", name);
    SYS_FileClose(f);
  }
  if (SYS_CfgFlag("failsound")) app::testing::setSoundInit(failingSoundInit);
  if (SYS_CfgFlag("sound") && !appNoSound) {
    appSoundStart("demo.ogg");
    std::printf("quell-setup-probe: music state %d\n", QSS_GetMusicState(appMusic));
    appSoundStop();
  }
  appDestroyWindow();
  std::printf("quell-setup-probe: done\n");
  std::fflush(stdout);
  base::quickExit(0);
}
