// The 3D engine's vector routines, including cases that single precision
// would get wrong.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/app.h"

namespace {

void expectVec(_3DQ_VECTOR v, float x, float y, float z) {
  EXPECT_EQ(v.x, x);
  EXPECT_EQ(v.y, y);
  EXPECT_EQ(v.z, z);
}

TEST(Q3dVector, PlainCases) {
  expectVec(q3dVecZero(), 0, 0, 0);
  expectVec(q3dVecAdd({1, 2, 3}, {0.5f, -2, 4}), 1.5f, 0, 7);
  expectVec(q3dVecSub({1, 2, 3}, {0.5f, -2, 4}), 0.5f, 4, -1);
  expectVec(q3dVecScale({1, -2, 3}, 0.5f), 0.5f, -1, 1.5f);
  expectVec(q3dVecCross({1, 0, 0}, {0, 1, 0}), 0, 0, 1);
  expectVec(q3dVecCross({0, 1, 0}, {1, 0, 0}), 0, 0, -1);
  expectVec(q3dVecCross({0, 0, 1}, {1, 0, 0}), 0, 1, 0);
  EXPECT_EQ(q3dVecLength({3, 4, 0}), 5.0f);
  expectVec(q3dVecNormalize({0, 0, 0}), 0, 0, 0);
  expectVec(q3dVecNormalize({0, 0, 2}), 0, 0, 1);
  expectVec(q3dVecNormalize({0, -3, 4}), 0, -0.6f, 0.8f);
}

TEST(Q3dVector, ExtendedPrecision) {
  // The squares leave the float range; the results do not.
  EXPECT_EQ(q3dVecLength({1e-23f, 0, 0}), 1e-23f);
  expectVec(q3dVecNormalize({1e-23f, 0, 0}), 1, 0, 0);
  EXPECT_EQ(q3dVecLength({1e20f, 0, 0}), 1e20f);
  expectVec(q3dVecNormalize({0, 1e20f, 0}), 0, 1, 0);
  // (1 + 2^-13)(1 - 2^-13) - 1 cancels to -2^-26 only when the products are
  // kept exact.
  const float e = std::ldexp(1.0f, -13);
  const _3DQ_VECTOR c = q3dVecCross({0, 1 + e, 1}, {0, 1, 1 - e});
  EXPECT_EQ(c.x, -std::ldexp(1.0f, -26));
}

TEST(Q3dVector, NormalizeHasNoTolerance) {
  const float tiny = std::numeric_limits<float>::denorm_min();
  expectVec(q3dVecNormalize({0, 0, tiny}), 0, 0, 1);
  // Longer than the float range: the length rounds to infinity and divides
  // every component to zero.
  const float big = std::numeric_limits<float>::max();
  EXPECT_TRUE(std::isinf(q3dVecLength({big, big, 0})));
  expectVec(q3dVecNormalize({big, big, 0}), 0, 0, 0);
}

}  // namespace
