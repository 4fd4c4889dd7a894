// One caption's work with two faces: a line in ISO-8859-1 and one in UTF-8
// rendered at 14 pixels into a 24 by 12 image of each of the three kinds.
// The face of huge glyphs (tests/data/fr-huge-glyphs.ttf, glyphs tens of
// thousands of pixels tall at that size) is quoted against DejaVu Sans in the
// same run. The drawing costs what lands in the image, not what the glyphs
// would cover, so the two stay within a small factor of each other: the
// huge face takes about a third of DejaVu's time (its first line fails at a
// broken space, its missing glyphs land outside the image), where drawing
// every glyph whole took some 49,000 times DejaVu's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "fr/fr.h"

namespace {

constexpr const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kHuge = QUELL_TEST_DATA "/fr-huge-glyphs.ttf";

void drawCaption(benchmark::State& state, const char* path) {
  if (ftInit() != 0 || ftAddFaceFromFile(path) != 0) {
    state.SkipWithError("the face does not register");
    ftDone();
    return;
  }
  fr_font_t* font = ftNewFont(FR_ISO8859_1, 0xFF8040C0u, FR_CENTER, FR_MIDDLE);
  ftSetFont(font, path, 14, 0, 0);
  pxBitmap images[3] = {txCreateDummy(1, 24, 12), txCreateDummy(2, 24, 12),
                        txCreateDummy(3, 24, 12)};
  for (auto _ : state) {
    for (pxBitmap b : images) {
      int32_t w = 0, h = 0;
      // The face of huge glyphs refuses the first line at its space (FreeType
      // finds that glyph's outline broken), so results are not checked.
      ftSetEncoding(font, FR_ISO8859_1);
      ftRenderText(font, b, "Ag\xE9 W", &w, &h);
      ftSetEncoding(font, FR_UTF8);
      ftRenderText(font, b, "A\xC3\xA9", &w, &h);
      benchmark::DoNotOptimize(b->image[0]);
    }
  }
  for (pxBitmap& b : images) txFree(&b);
  ftFreeFont(font);
  ftDone();
}

void BM_DrawCaptionDejaVu(benchmark::State& state) { drawCaption(state, kDejaVu); }
void BM_DrawCaptionHugeGlyphs(benchmark::State& state) { drawCaption(state, kHuge); }

// On a busy machine the fastest of several repetitions is the steadiest
// figure: run with --benchmark_repetitions=10 and
// --benchmark_enable_random_interleaving=true and quote the two minima.
const auto kMin = [](const std::vector<double>& v) {
  return *std::min_element(v.begin(), v.end());
};
BENCHMARK(BM_DrawCaptionDejaVu)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", kMin);
BENCHMARK(BM_DrawCaptionHugeGlyphs)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", kMin);

}  // namespace
