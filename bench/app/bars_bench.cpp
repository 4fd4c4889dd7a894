// Frames of bars 0 to 16 as the show draws them, one bar per benchmark
// argument: frames stepped 40 ms apart through the bar (a new movie frame
// each), each timed through glFinish. Needs a display and the build's packs
// (source scripts/xvfb-env); without them the benchmark reports an error.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <fstream>

#include "app/app.h"
#include "app/timeline/bars_00_08.h"
#include "base/base.h"
#include "base/testing.h"

namespace {

namespace gl = app::gl;

bool startShow() {
  static const bool started = [] {
    if (!std::ifstream(QUELL_BIN_DIR "/tiravo.dat")) return false;
    SYS_CfgAdd(QUELL_BIN_DIR "/app_bench");
    SYS_CfgAdd("-default");
    if (chdir(QUELL_BIN_DIR) != 0) return false;
    mainUnitSetup();
    mainOpenWindow();
    appNoSound = 1;
    mainLoad();
    base::testing::timerSetStep(1);
    return appWindow != nullptr;
  }();
  return started;
}

void BM_BarFrame(benchmark::State& state) {
  if (!startShow()) {
    state.SkipWithError("the show did not start (display, packs?)");
    return;
  }
  const int32_t bar = int32_t(state.range(0));
  int32_t r = 0;
  for (auto _ : state) {
    SYS_TimerReset();
    SYS_TimerSetAdjust(-(barStart(bar) + r));
    mainDrawFrame();
    gl::glFinish();
    state.PauseTiming();
    mainPresentFrame();
    r = (r + 40) % kBarMs;
    state.ResumeTiming();
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarFrame)->DenseRange(0, 16)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

}  // namespace
