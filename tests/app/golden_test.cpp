// The golden-picture helper: the reduction's averages and row order, the
// tolerance at its edges, the PNG round trip and the missing golden.
#include "tests/app/golden.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "tests/base/foundation_fixture.h"

namespace {

using golden::Picture;
using golden::Rows;

// A width x height RGB picture, bottom-up, from a pixel function of (x, y
// counted from the top).
template <class F>
std::vector<uint8_t> makeFrame(int width, int height, F pixel) {
  std::vector<uint8_t> rgb(size_t(width) * size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto [r, g, b] = pixel(x, y);
      uint8_t* p = &rgb[(size_t(height - 1 - y) * size_t(width) + size_t(x)) * 3];
      p[0] = uint8_t(r), p[1] = uint8_t(g), p[2] = uint8_t(b);
    }
  return rgb;
}

struct Rgb {
  int r, g, b;
};

TEST(GoldenReduce, AveragesEachBlockAndPutsTheTopRowFirst) {
  constexpr int s = golden::kScale;
  // Top half of the picture red ramps, bottom half blue; a block's pixels
  // differ so the average is tested, not a sample.
  const auto frame = makeFrame(2 * s, 2 * s, [](int x, int y) {
    return y < s ? Rgb{x % 2 ? 200 : 100, 0, 0} : Rgb{0, 0, y % 2 ? 40 : 20};
  });
  const Picture bottomUp = golden::reduce(frame.data(), 2 * s, 2 * s, Rows::BottomUp);
  ASSERT_EQ(bottomUp.width, 2);
  ASSERT_EQ(bottomUp.height, 2);
  EXPECT_EQ(std::vector<uint8_t>(bottomUp.rgb.begin(), bottomUp.rgb.begin() + 3), (std::vector<uint8_t>{150, 0, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bottomUp.rgb.begin() + 6, bottomUp.rgb.begin() + 9), (std::vector<uint8_t>{0, 0, 30}));
  // The same bytes read as top-down rows are the picture upside down.
  const Picture topDown = golden::reduce(frame.data(), 2 * s, 2 * s, Rows::TopDown);
  EXPECT_EQ(std::vector<uint8_t>(topDown.rgb.begin(), topDown.rgb.begin() + 3), (std::vector<uint8_t>{0, 0, 30}));
}

TEST(GoldenReduce, RefusesSizesThatAreNotMultiplesOfTheScale) {
  const std::vector<uint8_t> rgb(size_t(golden::kScale + 1) * golden::kScale * 3);
  EXPECT_TRUE(golden::reduce(rgb.data(), golden::kScale + 1, golden::kScale).rgb.empty());
  EXPECT_TRUE(golden::reduce(nullptr, golden::kScale, golden::kScale).rgb.empty());
}

struct CompareCase {
  const char* name;
  int width, height;          // the actual picture's size
  int shift;                  // added to every byte (clamped)
  int spotDelta;              // added to one byte of pixel (3, 2)
  bool matches;
};

TEST(GoldenCompare, HoldsWithinTheToleranceAndNoFurther) {
  const int meanInside = int(golden::kMeanTolerance);  // at most the mean allowed
  const CompareCase cases[] = {
      {"same", 16, 8, 0, 0, true},
      {"small shift everywhere", 16, 8, meanInside, 0, true},
      {"shift past the mean", 16, 8, meanInside + 1, 0, false},
      {"one spot at the largest", 16, 8, 0, golden::kMaxTolerance, true},
      {"one spot past the largest", 16, 8, 0, golden::kMaxTolerance + 1, false},
      {"other size", 8, 16, 0, 0, false},
  };
  Picture expected{16, 8, std::vector<uint8_t>(16 * 8 * 3, 100)};
  for (const CompareCase& c : cases) {
    Picture actual{c.width, c.height, std::vector<uint8_t>(size_t(c.width) * size_t(c.height) * 3, uint8_t(100 + c.shift))};
    actual.rgb[(2 * size_t(c.width) + 3) * 3 + 1] = uint8_t(100 + c.shift + c.spotDelta);
    EXPECT_EQ(golden::compare(expected, actual).empty(), c.matches) << c.name << ": " << golden::compare(expected, actual);
  }
}

TEST(GoldenPng, RoundTripsTheReducedPicture) {
  quelltest::TempFolder dir;
  Picture picture{5, 3, {}};
  for (int i = 0; i < 5 * 3 * 3; ++i) picture.rgb.push_back(uint8_t(i * 17));
  std::string error;
  const std::string path = dir.path() + "/sub/p.png";
  ASSERT_TRUE(golden::writePng(path, picture, error)) << error;
  Picture back;
  ASSERT_TRUE(golden::readPng(path, back, error)) << error;
  EXPECT_EQ(back.width, 5);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.rgb, picture.rgb);
  EXPECT_FALSE(golden::readPng(dir.path() + "/none.png", back, error));
}

TEST(GoldenCheck, AMissingGoldenFailsSayingHowToMakeItAndKeepsTheActualPicture) {
  const char* update = std::getenv("QUELL_GOLDEN_UPDATE");
  if (update && std::string(update) == "1") GTEST_SKIP() << "QUELL_GOLDEN_UPDATE=1 would write the golden";
  const std::string name = "no-such-golden-" + std::to_string(getpid());
  const auto frame = makeFrame(golden::kScale, golden::kScale, [](int, int) { return Rgb{1, 2, 3}; });
  EXPECT_NONFATAL_FAILURE(golden::expectMatches(name, frame.data(), golden::kScale, golden::kScale),
                          "QUELL_GOLDEN_UPDATE=1");
  Picture written;
  std::string error;
  ASSERT_TRUE(golden::readPng(golden::actualPath(name), written, error)) << error;
  EXPECT_EQ(written.rgb, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_FALSE(std::filesystem::exists(golden::goldenPath(name)));
  std::filesystem::remove(golden::actualPath(name));
}

}  // namespace
