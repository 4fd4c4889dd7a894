// Key-track evaluation (see q3d_anim.h). Terms are computed in long double
// and rounded to float once. No segment is remembered between calls: with
// first < time < last some key pair always brackets the time, even when the
// frames do not ascend, and its frame difference is then above 0.
#include "app/q3d/q3d_anim.h"

#include <cmath>
#include <span>

namespace {

using ext = long double;

// For a time inside the track, t is (time - frame i) / (frame i+1 - frame i); it reaches 0 at key
// i but not 1 at key i + 1.
struct Segment {
  size_t i;  // keys i and i + 1
  ext t;     // 0 to 1 between them
};

// The key the time clamps to (first or last), or the bracketing segment.
struct Place {
  // When true, only key counts and seg is left zeroed; when false, only seg counts and key is a
  // filler 0.
  bool clamped;
  size_t key;
  Segment seg;
};

// The track must hold at least one key, since size() - 1 would wrap on an empty one; linearAt and
// curveAt turn those away first. A track of one key is settled by the two clamps, so the search
// below has a second key to read.
Place place(std::span<const _3DQ_KEYVECTOR> keys, float time) {
  const size_t last = keys.size() - 1;
  if (std::isnan(time) || ext(time) <= keys[0].frame) return {true, 0, {}};
  if (ext(time) >= keys[last].frame) return {true, last, {}};
  size_t i = 0;
  // There is no early exit, so the last matching pair wins. Frames 0, 10, 5, 20 at time 7 match
  // pairs 0 and 2; pair 2 is taken, with t = (7 - 5) / 15.
  for (size_t k = 0; k < last; ++k)
    if (keys[k].frame <= ext(time) && ext(time) < keys[k + 1].frame) i = k;
  const int64_t span = int64_t(keys[i + 1].frame) - keys[i].frame;
  return {false, 0, {i, (ext(time) - keys[i].frame) / ext(span)}};
}

_3DQ_VECTOR vectorOf(const _3DQ_KEYVECTOR& k) { return {k.x, k.y, k.z}; }

_3DQ_VECTOR linearAt(const _3DQ_KEYVECTOR* keys, int32_t count, float time) {
  if (!keys || count <= 0) return q3dVecZero();
  const std::span<const _3DQ_KEYVECTOR> track(keys, size_t(count));
  const Place p = place(track, time);
  if (p.clamped) return vectorOf(track[p.key]);
  const _3DQ_KEYVECTOR& a = track[p.seg.i];
  const _3DQ_KEYVECTOR& b = track[p.seg.i + 1];
  const ext t = p.seg.t;
  return {float(a.x + t * (ext(b.x) - a.x)), float(a.y + t * (ext(b.y) - a.y)),
          float(a.z + t * (ext(b.z) - a.z))};
}

// A cubic Bezier whose inner control points are p0 + e0 and p1 - e1. With both tangents 0 it eases
// in and out: from 0 to 1 at t = 0.25 it gives 0.15625.
ext bezier(ext s, ext t, ext p0, ext e0, ext p1, ext e1) {
  return s * s * s * p0 + 3 * s * s * t * (p0 + e0) + 3 * s * t * t * (p1 - e1) + t * t * t * p1;
}

_3DQ_VECTOR curveAt(const _3DQ_KEYVECTOR* keys, const _3DQ_VECTOR* ease, int32_t count, float time) {
  if (!keys || count <= 0) return q3dVecZero();
  const std::span<const _3DQ_KEYVECTOR> track(keys, size_t(count));
  const Place p = place(track, time);
  if (p.clamped) return vectorOf(track[p.key]);
  const size_t i = p.seg.i;
  // The ease array runs parallel to the keys and needs an entry for i + 1 too.
  const _3DQ_VECTOR e0 = ease ? ease[i] : q3dVecZero();
  const _3DQ_VECTOR e1 = ease ? ease[i + 1] : q3dVecZero();
  const _3DQ_KEYVECTOR& a = track[i];
  const _3DQ_KEYVECTOR& b = track[i + 1];
  const ext t = p.seg.t, s = 1 - t;
  return {float(bezier(s, t, a.x, e0.x, b.x, e1.x)), float(bezier(s, t, a.y, e0.y, b.y, e1.y)),
          float(bezier(s, t, a.z, e0.z, b.z, e1.z))};
}

// Inner keys take their tangent from both neighbours, the ends from their one neighbour. For x
// values 0, 6, 18 the tangents are 1, 3, 2. The spacing of the frames plays no part.
void buildEase(const _3DQ_KEYVECTOR* keys, _3DQ_VECTOR* ease, int32_t n) {
  if (!keys || !ease || n <= 0) return;
  // A single key has no neighbour, and the end cases below would read outside the array.
  if (n == 1) {
    ease[0] = q3dVecZero();
    return;
  }
  ease[0] = q3dEaseTangent(keys[0], keys[1]);
  ease[n - 1] = q3dEaseTangent(keys[n - 2], keys[n - 1]);
  for (int32_t i = 1; i + 1 < n; ++i) ease[i] = q3dEaseTangent(keys[i - 1], keys[i + 1]);
}

}  // namespace

// A sixth of the distance between a key's neighbours is the Catmull-Rom tangent written as a
// Bezier handle.
_3DQ_VECTOR q3dEaseTangent(const _3DQ_KEYVECTOR& a, const _3DQ_KEYVECTOR& b) {
  return {float((ext(b.x) - a.x) / 6), float((ext(b.y) - a.y) / 6), float((ext(b.z) - a.z) / 6)};
}

// Evaluation reads these arrays as they are, so run this again after changing camera keys.
void q3dBuildCameraEase(_3DQ_SCENE& scene) {
  buildEase(scene.cameraPosKeys, scene.cameraPosEase, scene.cameraPosKeyCount);
  buildEase(scene.cameraTargetKeys, scene.cameraTargetEase, scene.cameraTargetKeyCount);
}

void q3dCameraAt(const _3DQ_SCENE& scene, float time, _3DQ_VECTOR& eye, _3DQ_VECTOR& target) {
  eye = curveAt(scene.cameraPosKeys, scene.cameraPosEase, scene.cameraPosKeyCount, time);
  target = curveAt(scene.cameraTargetKeys, scene.cameraTargetEase, scene.cameraTargetKeyCount, time);
}

_3DQ_VECTOR q3dObjectPositionAt(const _3DQ_SCENE& scene, int32_t object, float time) {
  if (!scene.objects || object < 0 || object >= scene.objectCount) return q3dVecZero();
  const _3DQ_OBJECT& o = scene.objects[object];
  return linearAt(o.posKeys, o.posKeyCount, time);
}

_3DQ_VECTOR q3dLightPositionAt(const _3DQ_SCENE& scene, int32_t light, float time) {
  if (light < 0 || light >= Q3D_LIGHTS) return q3dVecZero();
  return linearAt(scene.lights[light].keys, scene.lights[light].keyCount, time);
}

void q3dAnimUnitSetup() {}
