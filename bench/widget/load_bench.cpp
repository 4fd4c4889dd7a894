// Loading a dialog description of a window and n plain items (frames and
// lines, with a group now and then naming the items before it) from text, on
// the video layer's fake backend. The load of 40,000 items is quoted against
// that of 4,000 in the same run: a load linear in its items gives about 10,
// the goal is at most 12. The unload is left out of the timing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/video/fake.h"
#include "widget/widget.h"

namespace {

std::string description(int32_t items) {
  std::string text = "<WINDOW ID=\"1\" WIDTH=\"640\" HEIGHT=\"480\">";
  for (int32_t i = 0; i < items; ++i) {
    const std::string id = std::to_string(i + 2);
    if (i % 100 == 99)
      text += "<GROUP ID=\"" + id + "\" WID=\"" + std::to_string(i) + "\" WID=\"" +
              std::to_string(i + 1) + "\"/>";
    else if (i % 2 == 0)
      text += "<FRAME ID=\"" + id + "\" X=\"4\" Y=\"4\" WIDTH=\"20\" HEIGHT=\"10\"/>";
    else
      text += "<LINE ID=\"" + id + "\" X=\"4\" Y=\"4\" X2=\"40\" Y2=\"4\"/>";
  }
  return text + "</WINDOW>";
}

void BM_LoadDescription(benchmark::State& state) {
  auto old = vid::setBackend(std::make_unique<vid::FakeBackend>());
  const auto items = int32_t(state.range(0));
  const std::string text = description(items);
  for (auto _ : state) {
    SYS_List_p set = wdgLoad(WDG_SOURCE_TEXT, text.c_str());
    if (!set) {
      state.SkipWithError("description refused");
      break;
    }
    benchmark::DoNotOptimize(set);
    state.PauseTiming();
    wdgUnload(set);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * items);
  vid::setBackend(std::move(old));
}
// On a busy machine the fastest of several repetitions is the steadiest
// figure: run with --benchmark_repetitions=10 and
// --benchmark_enable_random_interleaving=true and quote the two minima.
BENCHMARK(BM_LoadDescription)
    ->Arg(4000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", [](const std::vector<double>& v) {
      return *std::min_element(v.begin(), v.end());
    });

}  // namespace
