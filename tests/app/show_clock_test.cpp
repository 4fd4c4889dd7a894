// The show clock's values from the show time and the window size, the
// frame-rate text, the debug meters and the debug font; and the show's
// random generator with its seeding.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "app/random.h"
#include "app/show_clock.h"

namespace {

float cube(double v) { return float(v * v * v); }

TEST(ShowClock, BarRowAndPulses) {
  struct Case {
    int32_t t;
    int32_t bar, row;
  };
  const Case cases[] = {{0, 0, 0}, {7741, 0, 63}, {7742, 1, 0}, {7742 * 27 + 121 * 5, 27, 5}, {215000, 27, 49}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t);
    EXPECT_EQ(clockBar(c.t), c.bar);
    EXPECT_EQ(clockRow(c.t), c.row);
  }

  EXPECT_FLOAT_EQ(clockBeatPulse(0), 0.00390625f);
  EXPECT_FLOAT_EQ(clockHalfBarPulse(0), 1.0f);
  EXPECT_FLOAT_EQ(clockHitPulse(0), 0.0f);

  // The beat peaks at 484 ms into each 968 ms eighth, in every bar.
  for (int32_t r : {484, 1452, 7742 + 2420}) EXPECT_FLOAT_EQ(clockBeatPulse(r), 1.0f) << r;
  EXPECT_LT(clockBeatPulse(483), 0.01f);

  // Hits: 1 on the hit, 0 before the first and 400 ms after one, negative beyond.
  struct Hit {
    int32_t r;
    float pulse;
  };
  const Hit hits[] = {{726, 1}, {725, 0}, {1126, 0}, {1400, cube(1 - 674.0 / 400)}, {7502, 1},
                      {7741, cube(1 - 239.0 / 400)}, {7742 + 725, 0}, {7742 + 1694, 1}};
  for (const Hit& h : hits) EXPECT_NEAR(clockHitPulse(h.r), h.pulse, 1e-6) << h.r;
  EXPECT_LT(clockHitPulse(1400), 0.0f);

  // The half-bar pulse falls over one beat, then on below 0.
  EXPECT_NEAR(clockHalfBarPulse(2000), -1.2118, 1e-3);
  EXPECT_NEAR(clockHalfBarPulse(3872 + 2000), -1.2118, 1e-3);
  EXPECT_FLOAT_EQ(clockHalfBarPulse(968), 0.0f);
  EXPECT_NEAR(clockHalfBarPulse(3871), cube(1 - 3871.0 / 968), 1e-4);
}

TEST(ShowClock, MeterValuesFillOnlyThePulses) {
  std::vector<float> meters(kMeterCount, 7.0f);
  clockMeterValues(1400, std::span<float, kMeterCount>(meters.data(), kMeterCount));
  EXPECT_EQ(meters[0], clockBeatPulse(1400));
  EXPECT_EQ(meters[1], clockHalfBarPulse(1400));
  EXPECT_EQ(meters[2], clockHitPulse(1400));
  for (int i = 3; i < kMeterCount; ++i) EXPECT_EQ(meters[size_t(i)], 7.0f) << i;
}

TEST(ShowClock, Curves) {
  EXPECT_FLOAT_EQ(pow8Curve(0.5f, 1), 0.00390625f);
  EXPECT_FLOAT_EQ(pow8Curve(1, 2), 2.0f / 256);
  EXPECT_FLOAT_EQ(pow3Curve(-2, 1), -8.0f);
  EXPECT_FLOAT_EQ(pow3Curve(3, 2), 2 * 1.5f * 1.5f * 1.5f);
  EXPECT_FLOAT_EQ(pow2Curve(3, 2), 4.5f);
  EXPECT_FLOAT_EQ(expCurve(0), 0.0f);
  EXPECT_FLOAT_EQ(expCurve(1), 1.0f);
  EXPECT_NEAR(expCurve(0.5f), (std::exp(0.5) - 1) / (std::exp(1.0) - 1), 1e-7);
}

TEST(ShowClock, Letterbox) {
  struct Case {
    int32_t w, h, height, y;
  };
  // 1000 / 16 * 9 is 562.5: halves round to even. (299 - 450) / 2 truncates.
  const Case cases[] = {{1024, 576, 576, 0}, {800, 600, 450, 75}, {1000, 700, 562, 69},
                        {800, 299, 450, -75}, {1016, 600, 572, 14}, {1048, 600, 590, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    int32_t height = letterboxHeightFor(c.w);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(letterboxYFor(c.h, height), c.y);
  }
}

TEST(ShowClock, FrameRateTextAndMeters) {
  EXPECT_EQ(fpsTextFor(12, 200), "60.00");
  EXPECT_EQ(fpsTextFor(1, 250), "4.00");
  EXPECT_EQ(fpsTextFor(0, 200), "0.00");
  EXPECT_EQ(fpsTextFor(37, 617), "59.97");
  EXPECT_EQ(intToShortStr(0), "0");
  EXPECT_EQ(intToShortStr(-2147483647 - 1), "-2147483648");
  EXPECT_EQ(intToShortStr(215000), "215000");

  struct Meter {
    float value;
    int32_t chars;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Meter meters[] = {{1, 16},      {0.5f, 8},   {0.03125f, 0}, {0.09375f, 2}, {1.5f, 22}, {-0.5f, 0},
                          {1.40625f, 22}, {1.34375f, 22}, {1.28125f, 20}, {inf, 22}, {-inf, 0},
                          {std::numeric_limits<float>::quiet_NaN(), 0}, {1e30f, 22}};
  for (const Meter& m : meters) EXPECT_EQ(meterCharCount(m.value), m.chars) << m.value;
}

TEST(ShowClock, GlyphQuads) {
  struct Case {
    uint8_t code;
    float s, t;
  };
  const Case cases[] = {{' ', 0, 0}, {'A', 0.0625f, 0.1875f}, {0, 0, 0}, {200, 0, 0}, {127, 0.9375f, 0.46875f},
                        {'0', 0, 0.09375f}};
  for (const Case& c : cases) {
    debug_glyph_t g = debugCharQuad(c.code, false, 0, 0);
    EXPECT_EQ(g.s0, c.s) << int(c.code);
    EXPECT_EQ(g.t0, c.t) << int(c.code);
    EXPECT_EQ(g.s1, c.s + 0.0625f) << int(c.code);
    EXPECT_EQ(g.t1, c.t + 0.09375f) << int(c.code);
  }
  debug_glyph_t g = debugCharQuad('x', false, 1, 1);
  EXPECT_FLOAT_EQ(g.x0, -0.99f);
  EXPECT_FLOAT_EQ(g.y0, 0.98f);
  EXPECT_FLOAT_EQ(g.x1, -0.98f);
  EXPECT_FLOAT_EQ(g.y1, 0.96f);
  // Raw: the column and row are the corner itself.
  g = debugCharQuad('x', true, 0.25f, -0.5f);
  EXPECT_FLOAT_EQ(g.x0, 0.25f);
  EXPECT_FLOAT_EQ(g.y0, -0.5f);
  EXPECT_FLOAT_EQ(g.x1, 0.26f);
  EXPECT_FLOAT_EQ(g.y1, -0.52f);
}

TEST(ShowClock, DebugFontTexels) {
  // One set bit in the table lights exactly one texel: byte 8 r + c div 8,
  // bit c mod 8 is texel (c, r).
  struct Bit {
    size_t byte;
    int bit;
  };
  for (Bit b : {Bit{0, 0}, Bit{0, 7}, Bit{9, 3}, Bit{287, 7}}) {
    std::array<uint8_t, kDebugFontTableBytes> table{};
    table[b.byte] = uint8_t(1u << b.bit);
    auto texels = debugFontTexels(table);
    size_t row = b.byte / 8, column = (b.byte % 8) * 8 + size_t(b.bit);
    for (size_t i = 0; i < texels.size(); ++i)
      ASSERT_EQ(texels[i], i == row * 64 + column ? 255 : 0) << "bit " << b.byte << "." << b.bit << " texel " << i;
  }
  std::array<uint8_t, kDebugFontTableBytes> full;
  full.fill(0xFF);
  auto texels = debugFontTexels(full);
  for (size_t i = 0; i < texels.size(); ++i) ASSERT_EQ(texels[i], i < 36 * 64 ? 255 : 0) << i;
}

// ---- the generator ---------------------------------------------------------

class ShowRandom : public ::testing::Test {
 protected:
  void SetUp() override {
    appRandSeed = 0;
    appRandReset();
  }
  void TearDown() override {
    appRandSeed = 0;
    appRandReset();
  }
  static std::vector<uint32_t> draws(uint32_t n, int count) {
    std::vector<uint32_t> out;
    for (int i = 0; i < count; ++i) out.push_back(appRandom(n));
    return out;
  }
};

TEST_F(ShowRandom, SeedsFromTheWordAtTheFirstDraw) {
  EXPECT_EQ(draws(255, 3), (std::vector<uint32_t>{139, 151, 182}));
  appRandSeed = 2056;
  EXPECT_EQ(draws(360, 3), (std::vector<uint32_t>{255, 17, 96}));
}

TEST_F(ShowRandom, FollowsTheReferenceTwister) {
  std::mt19937 reference(2056);
  appRandSeed = 2056;
  for (uint32_t n : {1u, 2u, 255u, 360u, 1000u, 0xFFFFFFFFu, 0u})
    for (int i = 0; i < 700; ++i)  // across a block regeneration
      ASSERT_EQ(appRandom(n), uint32_t((uint64_t(reference()) * n) >> 32)) << n << " " << i;
}

TEST_F(ShowRandom, AChangedWordReseedsAtTheNextDraw) {
  std::vector<uint32_t> first = draws(1000, 5);
  // Setting the same word again changes nothing: the sequence goes on.
  appRandSeed = 0;
  std::vector<uint32_t> after = draws(1000, 5);
  std::mt19937 reference(0);
  reference.discard(5);
  for (uint32_t v : after) EXPECT_EQ(v, uint32_t((uint64_t(reference()) * 1000) >> 32));
  // A new word restarts from it, and going back to 0 restarts seed 0.
  appRandSeed = 2056;
  EXPECT_EQ(appRandom(360), 255u);
  appRandSeed = 0;
  EXPECT_EQ(draws(1000, 5), first);
  // The test hook restarts without a change of the word.
  appRandReset();
  EXPECT_EQ(draws(1000, 5), first);
}

}  // namespace
