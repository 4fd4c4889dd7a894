// Particles without a window: the 64-bit draw and its rounding, the pool's
// allocation, and the update's step (emission, the quads it draws with their
// colour, size and texture, ageing and motion) against a reference generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "app/app.h"
#include "base/testing.h"
#include "tests/app/q3d_scene_writer.h"

namespace {

using q3dtest::OwnedScene;

// The show's generator's outputs as a plain MT19937 from the same seed.
struct Reference {
  explicit Reference(uint32_t seed) : mt(seed) {}
  int64_t draw64(int64_t n) {
    const uint64_t low = mt();
    const uint64_t high = mt() & 0x7fffffffu;
    const int64_t v = int64_t(high << 32 | low);
    return n == 0 ? 0 : v % n;
  }
  // A velocity component as the emitter builds it, written out plainly.
  float component(float base, float, int64_t n, int64_t half) {
    return float(double(base) + (double(draw64(n)) - double(half)) / 10000.0);
  }
  std::mt19937 mt;
};

void seed(uint32_t s) {
  appRandSeed = s;
  appRandReset();
}

TEST(Random64, TwoOutputsLowThenHighWithTheSignOfTheDividend) {
  const int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  for (int64_t n : {int64_t(1), int64_t(10000), int64_t(3), int64_t(-7), int64_t(-10000), kMax, kMin,
                    int64_t(1) << 40}) {
    seed(77);
    Reference ref(77);
    for (int i = 0; i < 50; ++i) {
      const int64_t got = appRandom64(n);
      ASSERT_EQ(got, ref.draw64(n)) << n << " " << i;
      ASSERT_GE(got, 0) << n;
      ASSERT_LT(got, n > 0 ? n : (n == kMin ? kMax : -n)) << n;
    }
  }
  // n = 0 gives 0 and still takes two outputs.
  seed(5);
  std::mt19937 mt(5);
  EXPECT_EQ(appRandom64(0), 0);
  mt();
  mt();
  EXPECT_EQ(appRandom(1u << 31), uint32_t((uint64_t(mt()) * (1u << 31)) >> 32));
}

TEST(Random64, FullRangeKeepsTheLowWordAndClearsTheTopBit) {
  seed(2056);
  std::mt19937 mt(2056);
  const uint32_t low = mt(), high = mt();
  const int64_t v = appRandom64(std::numeric_limits<int64_t>::max());
  EXPECT_EQ(uint32_t(v), low);
  EXPECT_EQ(uint64_t(v) >> 32, high & 0x7fffffffu);
}

TEST(ParticleRounding, HalfToEvenAndSaturating) {
  struct Case {
    double x;
    int64_t want;
  };
  const int64_t kMax = std::numeric_limits<int64_t>::max(), kMin = std::numeric_limits<int64_t>::min();
  for (const Case& c : {Case{0.5, 0}, Case{1.5, 2}, Case{2.5, 2}, Case{-0.5, 0}, Case{-1.5, -2},
                        Case{-2.5, -2}, Case{0.49999, 0}, Case{10000.0, 10000}, Case{1e30, kMax},
                        Case{-1e30, kMin}, Case{9223372036854775808.0, kMax},
                        Case{std::numeric_limits<double>::infinity(), kMax},
                        Case{std::nan(""), 0}})
    EXPECT_EQ(q3d::roundSaturated(c.x), c.want) << c.x;
}

TEST(ParticleRounding, NegativeSpreadDrawsAboveTheBase) {
  // n = -10000, half = -5000: R keeps the dividend's sign, so the component
  // lies in [base + 0.5, base + 1.5).
  seed(9);
  Reference ref(9);
  for (int i = 0; i < 20; ++i) {
    const float got = q3d::spreadComponent(2.0f, -1.0f);
    EXPECT_EQ(got, ref.component(2.0f, -1.0f, -10000, -5000));
    EXPECT_GE(got, 2.5f);
    EXPECT_LT(got, 3.5f);
  }
}

// A scene of emitters with a pool, the camera on the z axis.
class Particles : public ::testing::Test {
 protected:
  void SetUp() override {
    seed(2056);
    q3dtest::baseScene(f_, "sparks");
  }
  void TearDown() override {
    q3dFreeParticles(f_.scene);
    seed(0);
  }
  _3DQ_PARTICLEDATA& emitter(std::string_view name = "emitter") {
    _3DQ_OBJECT& o = f_.addObject(name, {}, {});
    _3DQ_PARTICLEDATA& e = o.particle;
    e.particleenabled = 1;
    e.color = {1.0f, 0.5f, 0.25f};
    e.power = 1.0f;
    e.deltapower = 0.25f;
    e.newparticle = 1;
    e.texture = 7;
    e.size = 2.0f;
    return e;
  }
  _3DQ_SCENE& ready(int32_t pool) {
    f_.done();
    q3dAllocParticles(f_.scene, pool);
    return f_.scene;
  }
  // One update's step seen from (0, 0, 10) towards the origin: the quads.
  std::vector<q3dParticleQuad> step(float time = 0.0f) {
    std::vector<q3dParticleQuad> quads;
    EXPECT_TRUE(q3d::stepParticles(f_.scene, time, {0, 0, 10}, {0, 0, 0}, quads));
    return quads;
  }
  OwnedScene f_;
};

// The quad's half-diagonal along the right axis (-1, 0, 0) of this view.
float halfSize(const q3dParticleQuad& q) { return (q.corners[0].x - q.corners[3].x) / 2; }

TEST_F(Particles, AllocationTagsFreesAndKeepsTheCount) {
  ready(3);
  ASSERT_NE(f_.scene.particles, nullptr);
  EXPECT_EQ(f_.scene.particleCount, 3);
  EXPECT_STREQ(base::testing::memNewestInfo(), "[[pas]:0] sparks particle info ");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(f_.scene.particles[i].free, 1);
  q3dFreeParticles(f_.scene);
  EXPECT_EQ(f_.scene.particles, nullptr);
  EXPECT_EQ(f_.scene.particleCount, 3);
  q3dFreeParticles(f_.scene);  // a second free finds nothing to free
}

TEST_F(Particles, AllocationFailureEndsWithCodeOne) {
  f_.done();
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // other tests may have started threads
  EXPECT_EXIT(
      {
        base::testing::memFailAfter(1);
        q3dAllocParticles(f_.scene, 10);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(Particles, APoolOfTwoTakesTwoParticlesThenOneOverwriteOfItsLastSlot) {
  // Past the pool's size every emission overwrites the last slot again: an
  // update makes one such emission and no more, whatever the file asks (a
  // billion would take minutes).
  for (int32_t asked : {3, 1000, std::numeric_limits<int32_t>::max()}) {
    f_ = OwnedScene{};
    q3dtest::baseScene(f_, "sparks");
    seed(2056);
    _3DQ_PARTICLEDATA& e = emitter();
    e.newparticle = asked;
    e.deltavectorspread = {1, 1, 1};
    _3DQ_SCENE& s = ready(2);
    Reference ref(2056);
    _3DQ_VECTOR v[3];
    for (_3DQ_VECTOR& w : v)
      w = {ref.component(0, 1, 10000, 5000), ref.component(0, 1, 10000, 5000), ref.component(0, 1, 10000, 5000)};
    ASSERT_EQ(step().size(), 2u) << asked;
    ASSERT_EQ(s.particles[0].velocity.x, v[0].x) << asked;
    ASSERT_EQ(s.particles[1].velocity.x, v[2].x) << asked;
    ASSERT_EQ(s.particles[1].velocity.z, v[2].z) << asked;
    // Three emissions of six generator outputs each, and nothing more.
    ASSERT_EQ(appRandom(1u << 31), uint32_t((uint64_t(ref.mt()) * (1u << 31)) >> 32)) << asked;
    // A full pool keeps re-using the last slot; slot 0 lives on.
    EXPECT_EQ(step().size(), 2u) << asked;
    EXPECT_EQ(s.particles[0].velocity.x, v[0].x) << asked;
    q3dFreeParticles(s);
  }
}

TEST_F(Particles, FirstVelocityAfterSeed2056) {
  _3DQ_PARTICLEDATA& e = emitter();
  e.deltavectorspread = {1, 1, 1};
  _3DQ_SCENE& s = ready(10);
  step();
  EXPECT_NEAR(s.particles[0].velocity.x, 0.0964f, 1e-6f);
  EXPECT_NEAR(s.particles[0].velocity.y, 0.3466f, 1e-6f);
  EXPECT_NEAR(s.particles[0].velocity.z, -0.2879f, 1e-6f);
}

TEST_F(Particles, VelocitiesFollowTheReferenceGenerator) {
  // Base, spread, and per axis the divisor n and the offset Round(s x 5000).
  struct Case {
    _3DQ_VECTOR base, spread;
    int64_t n[3], half[3];
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 1, 1}, {10000, 10000, 10000}, {5000, 5000, 5000}},
      // 0.00005 x 10000 = 0.5 rounds to even 0; its half 0.25 to 0.
      {{1.0f, -2.0f, 0.5f}, {0.3f, 2.5f, 0.00005f}, {3000, 25000, 0}, {1500, 12500, 0}},
      {{0, 0, 0}, {-0.5f, 0.00015f, 0.0001f}, {-5000, 2, 1}, {-2500, 1, 0}},
  };
  for (const Case& c : cases) {
    f_ = OwnedScene{};
    q3dtest::baseScene(f_, "sparks");
    seed(2056);
    _3DQ_PARTICLEDATA& e = emitter();
    e.deltavector = c.base;
    e.deltavectorspread = c.spread;
    e.newparticle = 5;
    _3DQ_SCENE& s = ready(5);
    step();
    Reference ref(2056);
    for (int i = 0; i < 5; ++i) {
      const float x = ref.component(c.base.x, c.spread.x, c.n[0], c.half[0]);
      const float y = ref.component(c.base.y, c.spread.y, c.n[1], c.half[1]);
      const float z = ref.component(c.base.z, c.spread.z, c.n[2], c.half[2]);
      EXPECT_EQ(s.particles[i].velocity.x, x) << c.spread.x << " " << i;
      EXPECT_EQ(s.particles[i].velocity.y, y) << c.spread.y << " " << i;
      EXPECT_EQ(s.particles[i].velocity.z, z) << c.spread.z << " " << i;
    }
    q3dFreeParticles(s);
  }
}

TEST_F(Particles, NoSpreadGivesTheBaseAndStillDrawsSixOutputs) {
  _3DQ_PARTICLEDATA& e = emitter();
  e.deltavector = {0.125f, -0.5f, 3.0f};
  e.newparticle = 2;
  _3DQ_SCENE& s = ready(4);
  step();
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(s.particles[i].velocity.x, 0.125f);
    EXPECT_EQ(s.particles[i].velocity.y, -0.5f);
    EXPECT_EQ(s.particles[i].velocity.z, 3.0f);
  }
  std::mt19937 mt(2056);
  for (int i = 0; i < 12; ++i) mt();
  EXPECT_EQ(appRandom(1u << 31), uint32_t((uint64_t(mt()) * (1u << 31)) >> 32));
}

TEST_F(Particles, LifeFractionDrivesColourAndSizeByAttributeBits) {
  // (colorattrib, colour factor, size factor) as functions of f; the later
  // bit of each pair wins.
  struct Case {
    uint8_t bits;
    int colour;  // 0: 1, 1: f, 2: 1 - f
    int size;
  };
  for (const Case& c : {Case{0, 0, 0}, Case{1, 1, 0}, Case{2, 0, 1}, Case{4, 2, 0}, Case{8, 0, 2},
                        Case{5, 2, 0}, Case{10, 0, 2}, Case{3, 1, 1}, Case{15, 2, 2}}) {
    f_ = OwnedScene{};
    q3dtest::baseScene(f_, "sparks");
    _3DQ_PARTICLEDATA& e = emitter();
    e.colorattrib = c.bits;
    ready(4);
    const float fs[] = {1.0f, 0.75f, 0.5f, 0.25f};
    for (int call = 0; call < 4; ++call) {
      auto quads = step();
      f_.objects[0].particle.particleenabled = 0;  // the first particle lives out alone
      ASSERT_EQ(quads.size(), 1u) << int(c.bits) << " call " << call;
      const float fr = fs[call];
      const float colour = c.colour == 0 ? 1.0f : c.colour == 1 ? fr : 1.0f - fr;
      const float size = c.size == 0 ? 1.0f : c.size == 1 ? fr : 1.0f - fr;
      EXPECT_FLOAT_EQ(quads[0].color.r, 1.0f * colour) << int(c.bits) << " call " << call;
      EXPECT_FLOAT_EQ(quads[0].color.g, 0.5f * colour) << int(c.bits);
      EXPECT_FLOAT_EQ(quads[0].color.b, 0.25f * colour) << int(c.bits);
      EXPECT_FLOAT_EQ(halfSize(quads[0]), 2.0f * size) << int(c.bits) << " call " << call;
      EXPECT_EQ(quads[0].texture, 7);
    }
    EXPECT_TRUE(step().empty()) << int(c.bits);
    EXPECT_EQ(f_.scene.particles[0].free, 1);
    q3dFreeParticles(f_.scene);
  }
}

TEST_F(Particles, QuadAtTheEmissionPointThenMovedByItsVelocity) {
  _3DQ_PARTICLEDATA& e = emitter();
  e.deltavector = {0.5f, 0.25f, -1.0f};
  f_.objects.back().pivot = {1, 2, 3};
  e.power = 2.0f;
  _3DQ_SCENE& s = ready(1);
  auto quads = step();
  ASSERT_EQ(quads.size(), 1u);
  // Right (-1, 0, 0) and up (0, 1, 0): the strip runs +x, -y, +y, -x by 2.
  const _3DQ_VECTOR want[4] = {{3, 2, 3}, {1, 0, 3}, {1, 4, 3}, {-1, 2, 3}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_FLOAT_EQ(quads[0].corners[k].x, want[k].x) << k;
    EXPECT_FLOAT_EQ(quads[0].corners[k].y, want[k].y) << k;
    EXPECT_FLOAT_EQ(quads[0].corners[k].z, want[k].z) << k;
  }
  EXPECT_FLOAT_EQ(s.particles[0].position.x, 1.5f);
  EXPECT_FLOAT_EQ(s.particles[0].position.y, 2.25f);
  EXPECT_FLOAT_EQ(s.particles[0].position.z, 2.0f);
  EXPECT_FLOAT_EQ(s.particles[0].power, 1.75f);
  EXPECT_EQ(s.particles[0].emitter, 0);
}

TEST_F(Particles, KeyedEmitterEmitsFromPivotPlusItsAnimatedPosition) {
  emitter();
  _3DQ_OBJECT& o = f_.objects.back();
  o.pivot = {1, 0, 0};
  o.posKeys = f_.keep(std::vector<_3DQ_KEYVECTOR>{{0, 0, 0, 0}, {100, 0, 10, 0}});
  o.posKeyCount = 2;
  _3DQ_SCENE& s = ready(1);
  step(50.0f);
  const _3DQ_VECTOR at = q3dObjectPositionAt(s, 0, 50.0f);
  EXPECT_FLOAT_EQ(s.particles[0].position.x, 1.0f + at.x);
  EXPECT_FLOAT_EQ(s.particles[0].position.y, at.y);
  EXPECT_NE(at.y, 0.0f);
}

TEST_F(Particles, ViewAlongYChangesNothing) {
  _3DQ_PARTICLEDATA& e = emitter();
  e.deltavectorspread = {1, 1, 1};
  _3DQ_SCENE& s = ready(3);
  step();  // one live particle
  std::vector<_3DQ_PARTICLE> before(s.particles, s.particles + 3);
  std::mt19937 mt(2056);
  for (int i = 0; i < 6; ++i) mt();
  for (auto [eye, target] : {std::pair<_3DQ_VECTOR, _3DQ_VECTOR>{{0, 10, 0}, {0, 0, 0}},
                             {{0, -3, 0}, {0, 5, 0}}, {{1, 1, 1}, {1, 1, 1}}}) {
    std::vector<q3dParticleQuad> quads;
    EXPECT_FALSE(q3d::stepParticles(s, 0, eye, target, quads));
    EXPECT_TRUE(quads.empty());
  }
  EXPECT_EQ(std::memcmp(before.data(), s.particles, sizeof(_3DQ_PARTICLE) * 3), 0);
  EXPECT_EQ(appRandom(1u << 31), uint32_t((uint64_t(mt()) * (1u << 31)) >> 32));
}

TEST_F(Particles, EmptyPoolsDoNothing) {
  emitter();
  f_.done();
  std::vector<q3dParticleQuad> quads;
  // No pool at all, then a pool of 0 and of -5.
  EXPECT_TRUE(q3d::stepParticles(f_.scene, 0, {0, 0, 10}, {0, 0, 0}, quads));
  for (int32_t n : {0, -5}) {
    q3dAllocParticles(f_.scene, n);
    EXPECT_EQ(f_.scene.particles, nullptr);
    EXPECT_EQ(f_.scene.particleCount, n);
    EXPECT_TRUE(q3d::stepParticles(f_.scene, 0, {0, 0, 10}, {0, 0, 0}, quads));
  }
  // A freed pool keeps its count but is not touched.
  q3dAllocParticles(f_.scene, 2);
  q3dFreeParticles(f_.scene);
  EXPECT_TRUE(q3d::stepParticles(f_.scene, 0, {0, 0, 10}, {0, 0, 0}, quads));
  EXPECT_TRUE(quads.empty());
  std::mt19937 mt(2056);
  EXPECT_EQ(appRandom(1u << 31), uint32_t((uint64_t(mt()) * (1u << 31)) >> 32));
}

TEST_F(Particles, EmitterOfPowerZeroDrawsWholeOnceThenFrees) {
  _3DQ_PARTICLEDATA& e = emitter();
  e.power = 0.0f;
  e.deltapower = 0.0f;
  e.colorattrib = 1 | 2;
  _3DQ_SCENE& s = ready(2);
  auto quads = step();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].color.r, 1.0f);
  EXPECT_FLOAT_EQ(halfSize(quads[0]), 2.0f);
  EXPECT_EQ(s.particles[0].free, 1);
}

TEST_F(Particles, ParticleOfAVanishedEmitterIsFreedNotDrawn) {
  emitter();
  _3DQ_SCENE& s = ready(3);
  step();
  s.particles[0].emitter = 1;  // the scene has one object
  s.particles[1] = s.particles[0];
  s.particles[1].emitter = -1;
  s.objects[0].particle.particleenabled = 0;
  EXPECT_TRUE(step().empty());
  EXPECT_EQ(s.particles[0].free, 1);
  EXPECT_EQ(s.particles[1].free, 1);
}

TEST_F(Particles, TwoEmittersShareThePoolInObjectOrder) {
  emitter("a").newparticle = 2;
  _3DQ_PARTICLEDATA& b = emitter("b");
  b.newparticle = 2;
  b.texture = 9;
  _3DQ_SCENE& s = ready(3);
  auto quads = step();
  ASSERT_EQ(quads.size(), 3u);
  EXPECT_EQ(s.particles[0].emitter, 0);
  EXPECT_EQ(s.particles[1].emitter, 0);
  EXPECT_EQ(s.particles[2].emitter, 1);  // b's second particle overwrote b's first
  EXPECT_EQ(quads[2].texture, 9);
}

TEST_F(Particles, FreedSlotsAreFoundAgainFromTheStart) {
  _3DQ_PARTICLEDATA& e = emitter();
  e.newparticle = 2;
  _3DQ_SCENE& s = ready(4);
  step();
  s.particles[0].free = 1;
  s.particles[0].power = -99;
  step();  // slot 0 again, then slot 2
  EXPECT_EQ(s.particles[0].power, 0.75f);
  EXPECT_EQ(s.particles[2].power, 0.75f);
  EXPECT_EQ(s.particles[1].power, 0.5f);
  EXPECT_EQ(s.particles[3].free, 1);
}

TEST_F(Particles, RecordsSharingAPoolShareItsParticles) {
  emitter();
  _3DQ_SCENE& a = ready(4);
  _3DQ_SCENE b = a;  // as the effect player's scene cache copies records
  step();
  EXPECT_EQ(b.particles[0].free, 0);
  std::vector<q3dParticleQuad> quads;
  b.objects[0].particle.particleenabled = 0;
  ASSERT_TRUE(q3d::stepParticles(b, 0, {0, 0, 10}, {0, 0, 0}, quads));
  EXPECT_EQ(quads.size(), 1u);
  EXPECT_EQ(a.particles[0].power, 0.5f);
}

}  // namespace
