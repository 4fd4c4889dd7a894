// Frames of bars 0 to 27 as the show draws them, one bar per benchmark
// argument, against a reference measured in the same run.
//
// The frames: six runs of four frames 40 ms apart (a new movie frame each),
// spread over the bar. Each frame is timed from the clock's setting through
// glFinish; the swap after it is not timed.
//
// The reference: each of those frames is drawn once by the show with every
// app::gl entry point swapped for a recording thunk (gl_recorder.h). The
// recording holds the frame's GL calls in order with copies of what they
// point to: the clears, copies into the render target, the layers' quads,
// the texture uploads (pixels decoded beforehand), and each draw's client
// arrays as they were at the draw. Replaying it sends the same geometry
// prepared beforehand by the show's own fastest identical-pixel path (the
// client arrays the submit tests prove byte-identical to the immediate-mode
// calls), with the same state calls, so the difference is the show's own
// work per frame: path evaluations, batch and cube building, frame decoding,
// the call overhead of building. This records at the GL table, not at the
// geometry seam, so it covers every bar that draws through app::gl
// (including bars whose drawing lands later) with nothing bar-specific.
//
// Counters: the median show frame (ms), the median reference frame (ms),
// their ratio, and the show's fps from its median frame. Needs a display and
// the build's packs (source scripts/xvfb-env); without them the benchmark
// reports an error.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/timeline/bars_00_08.h"
#include "base/base.h"
#include "base/testing.h"
#include "bench/app/gl_recorder.h"

namespace {

namespace gl = app::gl;
using clock_type = std::chrono::steady_clock;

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

void drawAt(int32_t t) {
  SYS_TimerReset();
  SYS_TimerSetAdjust(-t);
  mainDrawFrame();
}

// The frames' show times in bar `bar`.
std::vector<int32_t> frameTimes(int32_t bar) {
  constexpr int32_t kRuns = 6, kRunFrames = 4;
  std::vector<int32_t> times;
  for (int32_t run = 0; run < kRuns; ++run)
    for (int32_t k = 0; k < kRunFrames; ++k) times.push_back(barStart(bar) + run * (kBarMs / kRuns) + k * 40);
  return times;
}

double millisecondsSince(clock_type::time_point from) {
  return std::chrono::duration<double, std::milli>(clock_type::now() - from).count();
}

// The back buffer's pixels, before the swap.
std::vector<uint8_t> backBuffer() {
  std::vector<uint8_t> pixels(size_t(screenWidth) * size_t(screenHeight) * 4);
  gl::glReadBuffer(GL_BACK);
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glReadPixels(0, 0, screenWidth, screenHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_BarFrame(benchmark::State& state) {
  if (!startShow()) {
    state.SkipWithError("the show did not start (display, packs?)");
    return;
  }
  const std::vector<int32_t> times = frameTimes(int32_t(state.range(0)));

  // Once through, so the frames find the textures allocated as they will
  // be; then once more, recorded.
  for (int32_t t : times) {
    drawAt(t);
    mainPresentFrame();
  }
  std::vector<glrec::Recording> recordings(times.size());
  std::vector<std::vector<uint8_t>> recorded(times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    glrec::start(recordings[i]);
    drawAt(times[i]);
    const std::string failed = glrec::stop();
    recorded[i] = backBuffer();
    mainPresentFrame();
    if (!failed.empty()) {
      state.SkipWithError(("the frame's GL calls could not be recorded: " + failed).c_str());
      return;
    }
  }

  // The show's frames and the replays, each run through in order, so a
  // replay starts from the state the previous replay (the same calls as
  // the previous frame) left.
  std::vector<double> show, reference;
  bool firstPass = true;
  size_t differing = 0;
  for (auto _ : state) {
    double pass = 0;
    for (int32_t t : times) {
      const auto from = clock_type::now();
      drawAt(t);
      gl::glFinish();
      const double ms = millisecondsSince(from);
      show.push_back(ms);
      pass += ms;
      mainPresentFrame();
    }
    for (size_t i = 0; i < recordings.size(); ++i) {
      const auto from = clock_type::now();
      recordings[i].replay();
      gl::glFinish();
      reference.push_back(millisecondsSince(from));
      // The first replays must give the recorded frames' bytes: a recording
      // that missed work would show here.
      if (firstPass) {
        const std::vector<uint8_t> replayed = backBuffer();
        for (size_t k = 0; k < replayed.size(); ++k) differing += replayed[k] != recorded[i][k];
      }
      mainPresentFrame();
    }
    firstPass = false;
    state.SetIterationTime(pass / 1000.0);
  }
  if (differing) state.SkipWithError(("the replays differ from the recorded frames in " +
                                      std::to_string(differing) + " bytes").c_str());
  const double showMs = median(show), referenceMs = median(reference);
  state.counters["show_ms"] = showMs;
  state.counters["ref_ms"] = referenceMs;
  state.counters["ratio"] = referenceMs > 0 ? showMs / referenceMs : 0;
  state.counters["fps"] = showMs > 0 ? 1000.0 / showMs : 0;
}
BENCHMARK(BM_BarFrame)->DenseRange(0, 27)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

}  // namespace
