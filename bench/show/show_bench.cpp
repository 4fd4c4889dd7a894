// The show's start-up and one frame, each quoted against a plain reference
// measured in the same run:
// - start-up to the first frame (tiravo run for one frame with the stepped
//   clock) against the same file reads and inflates through the file layer,
//   the same texture uploads and 56 sleeps of 10 ms done plainly;
// - a frame with empty bars, with and without the debug overlay, against a
//   bare clear and swap of the same window.
// Run under a display with the build's packs: source scripts/xvfb-env.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app.h"
#include "base/base.h"
#include "base/testing.h"
#include "tl/tl.h"

namespace {

namespace gl = app::gl;

// The files start-up reads, as the show reads them (through the packs).
const char* const kFiles[] = {
    "loadbar.ife", "atmegy.ife",  "atmegy2.ife",  "atmegy3.ife",  "atmegy4.ife",  "v_blur.ife",   "h_blur.ife",
    "fade.ife",    "fade2.ife",   "zoom.ife",     "kilenc.ife",   "tizenhat.ife", "interlace.ife", "kicsi.ife",
    "tarlo.ife",   "vendix.ife",  "yimo.ife",     "krumbel.ife",  "wafflet.ife",  "vege1.ife",    "vege2.ife",
    "export.dat",  "tunnel.dat",  "elements.dat", "vonal.dat",    "cfg.xml",      "msgbox.xml",   "DejaVuSans.ttf"};
const char* const kImages[] = {"flare.tga", "antiflare.tga", "flare3.tga", "greets.tga"};

// The show started once in this process: the frames run in its window,
// and the plain reference uses its window and packs.
bool startShow() {
  static const bool started = [] {
    SYS_CfgAdd(QUELL_BIN_DIR "/show_bench");
    SYS_CfgAdd("-default");
    if (chdir(QUELL_BIN_DIR) != 0) return false;
    mainUnitSetup();
    mainOpenWindow();
    appNoSound = 1;
    mainLoad();
    base::testing::timerSetStep(0);
    return appWindow != nullptr;
  }();
  return started;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
  const std::string cmd = "cd '" QUELL_BIN_DIR "' && QUELL_MSGBOX=stderr QUELL_CLOCK_STEP=300000 ./tiravo -default "
                          "> /dev/null 2>&1";
  for (auto _ : state) {
    const int status = std::system(cmd.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("tiravo did not run (display, packs?)");
      break;
    }
  }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same work done plainly: a window, the reads, the uploads, the sleeps.
void BM_PlainStartUpReference(benchmark::State& state) {
  // The show's own window and packs, started once in this process.
  if (!startShow()) {
    state.SkipWithError("the show did not start");
    return;
  }
  std::vector<uint8_t> noise(1024 * 1024, 7);
  for (auto _ : state) {
    size_t bytes = 0;
    for (const char* name : kFiles) {
      SYS_File_t* f = SYS_FileOpen(name, 0);
      if (!f) continue;
      std::vector<uint8_t> data(size_t(std::max(0, SYS_FileSize(name))));
      SYS_FileRead(f, data.data(), int32_t(data.size()));
      SYS_FileClose(f);
      bytes += data.size();
    }
    std::vector<GLuint> names(14 + 102);
    gl::glGenTextures(GLsizei(names.size()), names.data());
    gl::glEnable(GL_TEXTURE_2D);
    for (int i = 0; i < 10; ++i) {
      gl::glBindTexture(GL_TEXTURE_2D, names[size_t(i)]);
      gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, 1024, 1024, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, noise.data());
    }
    for (size_t i = 0; i < std::size(kImages); ++i) {
      pxBitmap image = txLoad(kImages[i]);
      if (!image) continue;
      gl::glBindTexture(GL_TEXTURE_2D, names[10 + i]);
      const GLenum format = image->bits == 32 ? GL_RGBA : image->bits == 24 ? GL_RGB : GL_LUMINANCE;
      gl::glTexImage2D(GL_TEXTURE_2D, 0, GLint(image->bits / 8), image->width, image->height, 0, format,
                       GL_UNSIGNED_BYTE, image->image[0]);
      txFree(&image);
    }
    gl::glFinish();
    for (int i = 0; i < 56; ++i) SYS_Sleep(10);
    gl::glDeleteTextures(GLsizei(names.size()), names.data());
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PlainStartUpReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void frames(benchmark::State& state, int32_t debug) {
  if (!startShow()) {
    state.SkipWithError("the show did not start");
    return;
  }
  debugMode = debug;
  // Frames of bar 0; the timeline entries draw nothing yet.
  for (auto _ : state) {
    SYS_TimerReset();
    mainFrame();
  }
  gl::glFinish();
}
void BM_ShowFrame(benchmark::State& state) { frames(state, 0); }
void BM_ShowFrameWithOverlay(benchmark::State& state) { frames(state, 1); }

void BM_ClearAndSwapReference(benchmark::State& state) {
  if (!startShow()) {
    state.SkipWithError("the show did not start");
    return;
  }
  for (auto _ : state) {
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    wmSwapBuffers(appWindow);
  }
  gl::glFinish();
}
BENCHMARK(BM_ClearAndSwapReference)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShowFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ShowFrameWithOverlay)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The show's window and threads end with the process, as the show ends.
  base::quickExit(0);
}
