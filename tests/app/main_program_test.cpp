// The show's tables that need no window: the timeline's runs of bars, the
// debug font's glyphs and the loading bar's layer times.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "app/debug_font.h"
#include "app/main_program.h"
#include "app/show_clock.h"
#include "app/timeline/timeline.h"

namespace {

// Every bar from 0 to 27 falls into exactly one entry, 28 and later into
// none, and the runs stand in bar order.
TEST(TimelineTable, EachBarOfTheShowHasExactlyOnePart) {
  for (int32_t bar = -1; bar <= 40; ++bar) {
    int matches = 0;
    for (const timeline_part_t& part : timelineParts) matches += bar >= part.firstBar && bar <= part.lastBar;
    EXPECT_EQ(matches, bar >= 0 && bar < kTimelineBars ? 1 : 0) << bar;
  }
  for (int32_t i = 1; i < kTimelinePartCount; ++i)
    EXPECT_EQ(timelineParts[i].firstBar, timelineParts[i - 1].lastBar + 1) << i;
  // The paired and grouped runs.
  const std::vector<std::pair<int32_t, int32_t>> groups = {{9, 10}, {11, 12}, {13, 14}, {15, 16}, {17, 20}};
  for (const auto& [first, last] : groups) {
    bool found = false;
    for (const timeline_part_t& part : timelineParts) found |= part.firstBar == first && part.lastBar == last;
    EXPECT_TRUE(found) << first << "-" << last;
  }
}

// The glyph of a code as 4 x 6 texels, rows top first, bit 0 the leftmost.
std::vector<uint8_t> glyph(int code) {
  const auto texels = debugFontTexels(debugFont);
  const int g = code - 32;
  std::vector<uint8_t> rows;
  for (int y = 0; y < 6; ++y) {
    uint8_t row = 0;
    for (int x = 0; x < 4; ++x)
      if (texels[size_t((g / 16 * 6 + y) * kDebugFontSide + g % 16 * 4 + x)]) row |= uint8_t(1u << x);
    rows.push_back(row);
  }
  return rows;
}

// Legible: every printable character lights something and no two look
// alike; each keeps a blank column and row towards its neighbours; the
// blank is blank. '=' is what the meters draw, '0' and '8' the digits most
// easily confused.
TEST(DebugFont, GlyphsAreDistinctAndSpaced) {
  EXPECT_EQ(glyph(' '), std::vector<uint8_t>(6, 0));
  std::set<std::vector<uint8_t>> seen;
  for (int code = 33; code < 128; ++code) {
    const std::vector<uint8_t> g = glyph(code);
    EXPECT_TRUE(seen.insert(g).second) << "code " << code << " looks like another";
    EXPECT_NE(g, std::vector<uint8_t>(6, 0)) << code;
    EXPECT_EQ(g[5], 0) << code;
    for (uint8_t row : g) EXPECT_EQ(row & 8, 0) << code;
  }
  EXPECT_EQ(glyph('='), (std::vector<uint8_t>{0, 7, 0, 7, 0, 0}));
  EXPECT_EQ(glyph('0'), (std::vector<uint8_t>{7, 5, 5, 5, 7, 0}));
  EXPECT_EQ(glyph('8'), (std::vector<uint8_t>{7, 5, 7, 5, 7, 0}));
}

TEST(LoadingBar, LayerTimeIsTheNearestSingleToStepsTimes18Point2) {
  EXPECT_EQ(loadingLayerTime(1), 18.2f);
  EXPECT_EQ(loadingLayerTime(55), 1001.0f);
  EXPECT_EQ(loadingLayerTime(56), 1019.2f);
  // Single-precision steps of 18.2f drift away from it.
  float summed = 0;
  for (int i = 0; i < 56; ++i) summed += 18.2f;
  EXPECT_NE(summed, loadingLayerTime(56));
}

}  // namespace
