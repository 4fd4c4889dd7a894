// The 3D engine's vector routines (see q3d_types.h). Every term is computed
// in long double, which on x86-64 is the x87 80-bit format, and each result
// component is rounded to float once.
#include <cmath>

#include "app/q3d/q3d_types.h"

namespace {

using ext = long double;

_3DQ_VECTOR rounded(ext x, ext y, ext z) {
  return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

}  // namespace

_3DQ_VECTOR q3dVecZero() { return {0.0f, 0.0f, 0.0f}; }

_3DQ_VECTOR q3dVecAdd(_3DQ_VECTOR a, _3DQ_VECTOR b) {
  return rounded(ext(a.x) + b.x, ext(a.y) + b.y, ext(a.z) + b.z);
}

_3DQ_VECTOR q3dVecSub(_3DQ_VECTOR a, _3DQ_VECTOR b) {
  return rounded(ext(a.x) - b.x, ext(a.y) - b.y, ext(a.z) - b.z);
}

_3DQ_VECTOR q3dVecScale(_3DQ_VECTOR v, float s) {
  return rounded(ext(v.x) * s, ext(v.y) * s, ext(v.z) * s);
}

_3DQ_VECTOR q3dVecCross(_3DQ_VECTOR a, _3DQ_VECTOR b) {
  return rounded(ext(a.y) * b.z - ext(a.z) * b.y,
                 ext(a.z) * b.x - ext(a.x) * b.z,
                 ext(a.x) * b.y - ext(a.y) * b.x);
}

float q3dVecLength(_3DQ_VECTOR v) {
  return static_cast<float>(std::sqrt(ext(v.x) * v.x + ext(v.y) * v.y + ext(v.z) * v.z));
}

_3DQ_VECTOR q3dVecNormalize(_3DQ_VECTOR v) {
  const float length = q3dVecLength(v);
  if (length == 0.0f) return q3dVecZero();
  // An infinite length (a vector beyond the float range) divides to zero.
  return rounded(ext(v.x) / length, ext(v.y) / length, ext(v.z) / length);
}
