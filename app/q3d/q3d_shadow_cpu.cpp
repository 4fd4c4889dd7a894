// Face accessors, light test, contour and volume building (see
// q3d_shadow_cpu.h).
#include "app/q3d/q3d_shadow_cpu.h"

#include <cstring>

#include "app/q3d/q3d_engine.h"

namespace {

// Corner k mod 3 of a face (const or not).
template <class Face>
auto& corner(Face& f, int32_t k) {
  switch (k % 3) {
    case 0:
      return f.a;
    case 1:
      return f.b;
    default:
      return f.c;
  }
}

// A neighbour entry that names a face of the object; anything else (-1, or
// a value no loaded table holds) is an open edge.
bool names(const _3DQ_OBJECT& o, int32_t neighbour) {
  // The unsigned cast folds two tests into one: -1 becomes 4294967295, which is never below a face
  // count, so negative and too large entries both fail.
  return uint32_t(neighbour) < uint32_t(o.faceCount);
}

// Computes p + (p - light) * e, so the distance added grows with p's distance from the light: p at
// x = 2, the light at 0 and e = 10 give x = 22.
_3DQ_VECTOR extruded(_3DQ_VECTOR p, _3DQ_VECTOR light, float e) {
  return q3dVecAdd(p, q3dVecScale(q3dVecSub(p, light), e));
}

}  // namespace

int32_t q3dFaceVertexOrig(const _3DQ_OBJECT& object, int32_t face, int32_t k) {
  return corner(object.origFaces[face], k);
}

int32_t q3dFaceVertex(const _3DQ_OBJECT& object, int32_t face, int32_t k) {
  return corner(object.faces[face], k);
}

int32_t q3dFaceNeighbour(const _3DQ_OBJECT& object, int32_t face, int32_t k) {
  return corner(object.neighbours[face], k);
}

void q3dSetFaceNeighbour(_3DQ_OBJECT& object, int32_t face, int32_t k, int32_t value) {
  corner(object.neighbours[face], k) = value;
}

void q3dLightFacing(_3DQ_OBJECT& object, _3DQ_VECTOR light, _3DQ_VECTOR offset) {
  if (!object.lightFacing || !object.faceNormals || !object.centres) return;
  for (int32_t f = 0; f < object.faceCount; ++f) {
    const _3DQ_VECTOR n = object.faceNormals[f];
    const _3DQ_VECTOR d = q3dVecSub(q3dVecAdd(object.centres[f], offset), light);
    // A face seen exactly edge-on gives 0 and stays unflagged.
    const double dot = double(n.x) * d.x + double(n.y) * d.y + double(n.z) * d.z;
    object.lightFacing[f] = dot > 0.0 ? 1 : 0;
  }
}

void q3dFindContour(_3DQ_OBJECT& object) {
  if (!object.contour || !object.lightFacing || object.faceCount <= 0) return;
  // The loop below skips unflagged faces, so their three entries must be zeroed here or they would
  // keep marks from an earlier light position.
  std::memset(object.contour, 0, size_t(object.faceCount) * 3);
  for (int32_t f = 0; f < object.faceCount; ++f) {
    if (!object.lightFacing[f]) continue;
    for (int32_t k = 0; k < 3; ++k) {
      // Without a neighbour table every edge counts as open, and each flagged face contributes all
      // three edges.
      const int32_t n = object.neighbours ? q3dFaceNeighbour(object, f, k) : -1;
      // The names test must come first, as it keeps -1 from indexing lightFacing. An edge between
      // a flagged and an unflagged face is marked once, from the flagged side.
      object.contour[3 * size_t(f) + size_t(k)] = !names(object, n) || !object.lightFacing[n] ? 1 : 0;
    }
  }
}

void q3dBuildShadowVolume(_3DQ_SCENE& scene, const _3DQ_OBJECT& object, _3DQ_VECTOR light,
                          _3DQ_VECTOR offset) {
  if (!scene.volumeVertices || !object.contour || !object.faces || !object.vertices) return;
  // The room the precalculation made: three quads per face of the scene.
  int64_t room = 0;
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i)
    room += 3 * int64_t(scene.objects[i].faceCount > 0 ? scene.objects[i].faceCount : 0);
  const float e = q3dExtrusion;
  for (int32_t f = 0; f < object.faceCount; ++f) {
    for (int32_t k = 0; k < 3; ++k) {
      if (!object.contour[3 * size_t(f) + size_t(k)]) continue;
      const int64_t q = scene.volumeQuadCount;
      // Quads are appended at volumeQuadCount, which the caller resets; a full array ends the
      // whole build, leaving the quads stored so far.
      if (q < 0 || q >= room) return;
      const _3DQ_VECTOR a = q3dVecAdd(object.vertices[q3dFaceVertex(object, f, k)], offset);
      // For k = 2 this asks for corner 3, which the accessor wraps to corner 0, closing the
      // triangle.
      const _3DQ_VECTOR b = q3dVecAdd(object.vertices[q3dFaceVertex(object, f, k + 1)], offset);
      _3DQ_VECTOR* quad = scene.volumeVertices + 4 * q;
      quad[0] = a;
      quad[1] = extruded(a, light, e);
      quad[2] = extruded(b, light, e);
      quad[3] = b;
      ++scene.volumeQuadCount;
    }
  }
}
