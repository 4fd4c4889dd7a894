// quell-smoke: the framework's start-up check. It starts the way the show
// does (the start-up unit, the registry, the start procedures), holds one
// tracked block, says what it did on standard output and ends normally with
// code 0, like the show, without the stop procedures. With "-exit <code>" it
// ends through SYS_Exit(code) instead: stop procedures, the closing log line
// and, with "-debug-memleak", the leak report listing the block it holds.
// When the stand-in data packs lie beside it, it mounts them and reads a
// little of each kind of file through the framework's own readers.
#include <cstdio>

#include "app/app.h"
#include "base/base.h"
#include "qss/qss.h"
#include "tiravie/tiravie.h"
#include "tl/tl.h"

namespace {

void smokeStart() { SYS_LogLn("[init] smoke: start-up check"); }
void smokeStop() { SYS_LogLn("[exit] smoke: start-up check"); }

// Mounts "name" from the program's folder; true when it mounted.
bool mountPack(const char* name) {
  char* path = SYS_PathGet(1, name);
  const bool ok = path && SYS_FilePackOpen(path) == 0;
  SYS_MEM_FREE(path);
  return ok;
}

void checkDataSet() {
  const bool movie = mountPack("vendix.dat");
  const bool main = mountPack("tiravo.dat");
  std::printf("quell-smoke: data packs: vendix.dat %s, tiravo.dat %s\n", movie ? "mounted" : "missing",
              main ? "mounted" : "missing");
  if (movie && unpack_init("vendix.dat") == 0) {
    pxBitmap frame = unpack_frame(0);
    long lit = 0;
    if (frame && frame->image[0]) {
      const auto* pixels = static_cast<const uint8_t*>(frame->image[0]);
      for (int32_t i = 0; i < TIRAVIE_FRAME_BYTES; ++i) lit += pixels[i] > 128;
    }
    std::printf("quell-smoke: movie: %d frames, frame 0 has %ld bright pixels\n", tiravie::frameCount(), lit);
  }
  if (!main) return;
  for (const char* name : {"export.dat", "tunnel.dat", "elements.dat", "vonal.dat", "loadbar.ife", "cfg.xml"})
    std::printf("quell-smoke: %s: %d bytes\n", name, SYS_FileSize(name));
  if (pxBitmap flare = txLoad("flare.tga")) {
    std::printf("quell-smoke: flare.tga: %dx%d, %d bits per pixel\n", flare->width, flare->height, flare->bits);
    txFree(&flare);
  }
  if (Vorbis_p music = Vorbis_Open("demo.ogg")) {
    const double seconds = double(Vorbis_Size(music)) / (2.0 * music->channels * music->rate);
    std::printf("quell-smoke: demo.ogg: %d channels, %d Hz, %.1f s\n", music->channels, music->rate, seconds);
    Vorbis_Close(music);
  }
}

}  // namespace

int main(int argc, char** argv) {
  SYS_UnitSetup(argc, argv);
  SYS_AddInitProc("start-up check", 5, smokeStart);
  SYS_AddExitProc("start-up check", 5, smokeStop);

  SYS_RunInitProcs();
  void* held = app::memGet(64, "smoke: held block");
  std::printf("quell-smoke: base library started, start procedures run, %s\n",
              held ? "one tracked block held" : "no tracked block (out of memory)");
  checkDataSet();
  std::fflush(stdout);

  const intptr_t exitWord = SYS_CfgGet("exit", SYS_CFG_INT);
  if (SYS_CfgFlag("exit") && exitWord >= 0 && exitWord <= 255) {
    std::printf("quell-smoke: ending through SYS_Exit(%d)\n", static_cast<int>(exitWord));
    std::fflush(stdout);
    SYS_Exit(static_cast<uint8_t>(exitWord));
  }
  return 0;
}
