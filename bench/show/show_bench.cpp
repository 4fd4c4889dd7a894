// The show's start-up and one frame, each quoted against a plain reference
// measured in the same run, all in this process and in one window:
// - start-up to the first frame (the loading behind the bar and one frame)
//   against the same file reads and inflates through the file layer, the
//   same image decodes and texture uploads, the same noise fill and 56
//   sleeps of 10 ms, done plainly, and one clear and swap;
// - a frame with empty bars (a show time after the last bar), with and
//   without the debug overlay, against a bare frame of the same window: the
//   frame's two clears, the swap and the message pump.
// Run under a display with the build's packs: source scripts/xvfb-env. On a
// busy machine quote medians of interleaved runs:
//   show_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/random.h"
#include "base/base.h"
#include "base/testing.h"
#include "tl/tl.h"

namespace {

namespace gl = app::gl;

// The files start-up reads whole or line by line, as the show reads them
// (through the packs): the layer files and the data files.
const char* const kFiles[] = {
    "loadbar.ife",  "atmegy.ife",    "atmegy2.ife", "atmegy3.ife", "atmegy4.ife", "v_blur.ife",  "h_blur.ife",
    "fade.ife",     "fade2.ife",     "zoom.ife",    "kilenc.ife",  "tizenhat.ife", "interlace.ife", "kicsi.ife",
    "tarlo.ife",    "vendix.ife",    "yimo.ife",    "krumbel.ife", "wafflet.ife", "vege1.ife",   "vege2.ife",
    "export.dat",   "tunnel.dat",    "elements.dat", "vonal.dat"};

// A show time in no bar: 28 x 7742 and a little more.
constexpr int32_t kAfterTheLastBar = 220000;

// An image the show's start-up loaded, by name and filter mode.
struct loaded_image_t {
  std::string name;
  int32_t mode;
};
std::vector<loaded_image_t> gImages;

// Every texture the show's start-up made, so that a repeated start-up can
// give the previous one's back first.
std::vector<GLuint> startUpTextures() {
  std::vector<GLuint> names;
  for (const txNode& e : txmNodes)
    if (!e.free && e.uploaded) names.push_back(GLuint(e.id));
  names.push_back(debugFontTexture);
  names.push_back(renderTargetTexture);
  names.push_back(movieTexture);
  names.insert(names.end(), std::begin(noiseTextures), std::end(noiseTextures));
  names.insert(names.end(), std::begin(panelTextures), std::end(panelTextures));
  return names;
}

// The show opened once in this process: the start-up benchmark loads in its
// window, the frames run in it, and the plain references use it and its packs.
bool openShow() {
  static const bool opened = [] {
    SYS_CfgAdd(QUELL_BIN_DIR "/show_bench");
    SYS_CfgAdd("-default");
    if (chdir(QUELL_BIN_DIR) != 0) return false;
    mainUnitSetup();
    mainOpenWindow();
    appNoSound = 1;
    return appWindow != nullptr;
  }();
  return opened;
}

// One start-up's loading and first frame, from the state of a fresh process.
void loadAndDrawFirstFrame() {
  loadingStepCount = 0;
  appRandSeed = 0;
  appRandReset();
  mainLoad();
  mainFrame();
  gl::glFinish();
}

// The show loaded (once): the frames and the plain start-up need it.
bool startShow() {
  static const bool started = [] {
    if (!openShow()) return false;
    loadAndDrawFirstFrame();
    for (const txNode& e : txmNodes)
      if (!e.free && e.uploaded) gImages.push_back({std::string(e.name.view()), e.mode});
    return true;
  }();
  return started;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
  if (!startShow()) {
    state.SkipWithError("the show did not start (display, packs?)");
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    // The previous start-up's textures back, as a fresh process has none.
    const std::vector<GLuint> old = startUpTextures();
    gl::glDeleteTextures(GLsizei(old.size()), old.data());
    gl::glFinish();
    state.ResumeTiming();
    loadAndDrawFirstFrame();
  }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One texture of a loaded image, uploaded as the image's filter mode needs:
// one level for the plain filters, a mipmap chain for the mipmapped ones.
void uploadPlainly(GLuint name, const txBitmap& image, int32_t mode) {
  gl::glBindTexture(GL_TEXTURE_2D, name);
  const GLenum format = image.bits == 32 ? GL_RGBA : image.bits == 24 ? GL_RGB : GL_LUMINANCE;
  if (mode <= 1)
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GLint(image.bits / 8), image.width, image.height, 0, format,
                     GL_UNSIGNED_BYTE, image.image[0]);
  else
    gl::gluBuild2DMipmaps(GL_TEXTURE_2D, GLint(image.bits / 8), image.width, image.height, format,
                          GL_UNSIGNED_BYTE, image.image[0]);
}

// The same work done plainly: the reads, the image decodes and uploads, the
// noise fill and uploads, the sleeps and one clear and swap.
void BM_PlainStartUpReference(benchmark::State& state) {
  if (!startShow()) {
    state.SkipWithError("the show did not start");
    return;
  }
  std::vector<uint8_t> noise(size_t(kNoiseSide) * kNoiseSide);
  const std::vector<uint8_t> font(64 * 64);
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
    std::vector<GLuint> names(2 + kNoiseTextureCount + gImages.size());
    gl::glGenTextures(GLsizei(names.size()), names.data());
    gl::glEnable(GL_TEXTURE_2D);
    gl::glBindTexture(GL_TEXTURE_2D, names[0]);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, 64, 64, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, font.data());
    gl::glBindTexture(GL_TEXTURE_2D, names[1]);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, 3, kRenderTargetSide, kRenderTargetSide, 0, GL_RGB, GL_UNSIGNED_BYTE,
                     nullptr);
    for (int32_t i = 0; i < kNoiseTextureCount; ++i) {
      for (uint8_t& byte : noise) byte = uint8_t(appRandom(255));
      gl::glBindTexture(GL_TEXTURE_2D, names[size_t(2 + i)]);
      gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, kNoiseSide, kNoiseSide, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                       noise.data());
    }
    for (size_t i = 0; i < gImages.size(); ++i) {
      pxBitmap image = txLoadFile(gImages[i].name);
      if (!image) continue;
      uploadPlainly(names[2 + kNoiseTextureCount + i], *image, gImages[i].mode);
      txFree(&image);
    }
    for (int i = 0; i < kLoadingSteps; ++i) SYS_Sleep(10);
    gl::glViewport(0, 0, screenWidth, screenHeight);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    wmSwapBuffers(appWindow);
    gl::glFinish();
    gl::glDeleteTextures(GLsizei(names.size()), names.data());
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_PlainStartUpReference)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Frames with the clock held after the last bar, so that no bar draws.
void frames(benchmark::State& state, int32_t debug) {
  if (!startShow()) {
    state.SkipWithError("the show did not start");
    return;
  }
  debugMode = debug;
  SYS_TimerReset();
  SYS_TimerSetAdjust(-kAfterTheLastBar);
  SYS_TimerPause();
  for (auto _ : state) mainFrame();
  gl::glFinish();
  SYS_TimerPause();
  debugMode = 0;
}
void BM_ShowFrame(benchmark::State& state) { frames(state, 0); }
void BM_ShowFrameWithOverlay(benchmark::State& state) { frames(state, 1); }

// The frame's bare minimum: the whole window cleared twice (before and after
// the clock is read), the swap and the message pump.
void BM_ClearAndSwapReference(benchmark::State& state) {
  if (!startShow()) {
    state.SkipWithError("the show did not start");
    return;
  }
  for (auto _ : state) {
    gl::glViewport(0, 0, screenWidth, screenHeight);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    wmSwapBuffers(appWindow);
    wmPumpMessages();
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
