// The precalculation's processor step (see q3d_precalc.h).
#include "app/q3d/q3d_precalc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_scene_file.h"
#include "app/q3d/q3d_shadow_cpu.h"
#include "app/registry.h"

namespace {

using ext = long double;

[[noreturn]] void outOfMemory(const std::string& tag) {
  q3dLoaderMessage("Out of memory: " + tag);
  std::exit(1);
}

// count elements from q3dAlloc, zero-filled when asked; the byte count is
// taken in 64 bits.
template <class T>
T* computed(int64_t count, const std::string& tag, bool zeroed = false) {
  const size_t bytes = size_t(count > 0 ? count : 0) * sizeof(T);
  void* block = q3dAlloc(bytes, tag);
  if (!block) outOfMemory(tag);
  if (zeroed) std::memset(block, 0, bytes);
  return static_cast<T*>(block);
}

std::string objectTag(const _3DQ_SCENE& scene, const _3DQ_OBJECT& o, const char* what) {
  return std::string(q3dStrView(scene.name)) + ' ' + std::string(q3dStrView(o.name)) + what;
}

// The object's neighbour table for faceCount faces: the one it has (its
// length is faceCount by the invariants), else a new tagged block.
_3DQ_FACE* neighbourTable(const _3DQ_SCENE& scene, _3DQ_OBJECT& o) {
  if (o.neighbours) return o.neighbours;
  const std::string tag = objectTag(scene, o, " connectivity list");
  void* block = app::memGet(size_t(o.faceCount) * sizeof(_3DQ_FACE), tag.c_str());
  if (!block) outOfMemory(tag);
  return static_cast<_3DQ_FACE*>(block);
}

void allNone(_3DQ_OBJECT& o) {
  for (int32_t f = 0; f < o.faceCount; ++f) o.neighbours[f] = {-1, -1, -1};
}

// Edge keys pack the smaller vertex (19 bits), the larger one (19 bits) and
// the edge's number 3f + k (21 bits), so one sort of plain integers groups
// the edges by vertex pair, each group in the order of faces and edges.
constexpr int kVertexBits = 19, kEdgeBits = 21;
static_assert(Q3D_MAX_ELEMENTS <= (1 << kVertexBits));
static_assert(3 * int64_t(Q3D_MAX_ELEMENTS) <= (int64_t(1) << kEdgeBits));
constexpr uint64_t kVertexMask = (uint64_t(1) << kVertexBits) - 1;
constexpr uint64_t kEdgeMask = (uint64_t(1) << kEdgeBits) - 1;

uint64_t edgeKey(uint32_t u, uint32_t v, uint32_t edge) {
  const uint64_t lo = std::min(u, v) & kVertexMask, hi = std::max(u, v) & kVertexMask;
  return lo << (kVertexBits + kEdgeBits) | hi << kEdgeBits | (edge & kEdgeMask);
}

// One group of edges joining the same two vertices, in ascending order of
// edge number. The pairs of faces i < j are taken as the whole-object loop
// takes them; once every edge of i in the group is taken, no later j can
// change anything for i, so the loop over j stops there (it runs at most
// twice per face).
void joinGroup(_3DQ_OBJECT& o, const uint64_t* first, const uint64_t* last) {
  const auto edge = [](const uint64_t* p) { return int32_t(*p & kEdgeMask); };
  const auto runEnd = [&](const uint64_t* p) {
    const int32_t face = edge(p) / 3;
    while (p != last && edge(p) / 3 == face) ++p;
    return p;
  };
  for (const uint64_t* i = first; i != last; i = runEnd(i)) {
    const uint64_t* iEnd = runEnd(i);
    const int32_t fi = edge(i) / 3;
    for (const uint64_t* j = iEnd; j != last; j = runEnd(j)) {
      const int32_t fj = edge(j) / 3;
      bool open = false;
      for (const uint64_t* e = i; e != iEnd; ++e) {
        if (q3dFaceNeighbour(o, fi, edge(e) % 3) != -1) continue;
        open = true;
        for (const uint64_t* g = j, *gEnd = runEnd(j); g != gEnd; ++g) {
          q3dSetFaceNeighbour(o, fi, edge(e) % 3, fj);
          q3dSetFaceNeighbour(o, fj, edge(g) % 3, fi);
        }
      }
      if (!open) break;
    }
  }
}

void faceGeometry(_3DQ_OBJECT& o) {
  for (int32_t f = 0; f < o.faceCount; ++f) {
    const _3DQ_VECTOR pa = o.vertices[q3dFaceVertex(o, f, 0)];
    const _3DQ_VECTOR pb = o.vertices[q3dFaceVertex(o, f, 1)];
    const _3DQ_VECTOR pc = o.vertices[q3dFaceVertex(o, f, 2)];
    o.faceNormals[f] = q3dVecNormalize(q3dVecCross(q3dVecSub(pa, pb), q3dVecSub(pc, pb)));
    o.centres[f] = {float((ext(pa.x) + pb.x + pc.x) / 3.0L), float((ext(pa.y) + pb.y + pc.y) / 3.0L),
                    float((ext(pa.z) + pb.z + pc.z) / 3.0L)};
  }
}

// Per-vertex tangents and binormals; the running pair carries degenerate
// axes from face to face, across objects.
void vertexTangents(_3DQ_OBJECT& o, _3DQ_VECTOR& tangent, _3DQ_VECTOR& binormal) {
  if (o.hasUVs && o.uvs) {
    for (int32_t f = 0; f < o.faceCount; ++f) {
      const int32_t a = q3dFaceVertex(o, f, 0), b = q3dFaceVertex(o, f, 1), c = q3dFaceVertex(o, f, 2);
      q3dFaceTangents(o.vertices[a], o.vertices[b], o.vertices[c], q3dUVToVector(o.uvs[a]),
                      q3dUVToVector(o.uvs[b]), q3dUVToVector(o.uvs[c]), tangent, binormal);
      o.tangents[a] = q3dVecNormalize(tangent);
      o.binormals[a] = q3dVecNormalize(binormal);
    }
  }
  for (int32_t v = 0; v < o.vertexCount; ++v) {
    o.tangents[v] = q3dVecNormalize(o.tangents[v]);
    o.binormals[v] = q3dVecNormalize(o.binormals[v]);
  }
}

// Room for three quads of four corners per face of the scene, and the two
// triangles of every quad. Index values are 32-bit unsigned as drawing reads
// them.
void volumeArrays(_3DQ_SCENE& scene, int64_t totalFaces) {
  const std::string name(q3dStrView(scene.name));
  scene.volumeVertices = computed<_3DQ_VECTOR>(12 * totalFaces, name + " shadow volume vertices");
  scene.volumeIndices = computed<_3DQ_FACE>(6 * totalFaces, name + " shadow volume indices");
  for (int64_t q = 0; q < 3 * totalFaces; ++q) {
    const auto at = [q](uint32_t k) { return static_cast<int32_t>(4 * uint32_t(q) + k); };
    scene.volumeIndices[2 * q] = {at(0), at(1), at(2)};
    scene.volumeIndices[2 * q + 1] = {at(2), at(3), at(0)};
  }
  scene.extrusion = 1000.0f;
}

}  // namespace

_3DQ_VECTOR q3dUVToVector(_3DQ_TEXTCOORD uv) { return {uv.u, uv.v, 0.0f}; }

void q3dFaceTangents(_3DQ_VECTOR pa, _3DQ_VECTOR pb, _3DQ_VECTOR pc, _3DQ_VECTOR ta, _3DQ_VECTOR tb,
                     _3DQ_VECTOR tc, _3DQ_VECTOR& tangent, _3DQ_VECTOR& binormal) {
  const auto axis = [&](float a, float b, float c, float& t, float& bn) {
    const _3DQ_VECTOR e1 = q3dVecSub({b, tb.x, tb.y}, {a, ta.x, ta.y});
    const _3DQ_VECTOR e2 = q3dVecSub({c, tc.x, tc.y}, {a, ta.x, ta.y});
    const _3DQ_VECTOR n = q3dVecCross(e1, e2);
    if (std::fabs(n.x) > 1e-5f) {
      t = -n.y / n.x;
      bn = -n.z / n.x;
    }
  };
  axis(pa.x, pb.x, pc.x, tangent.x, binormal.x);
  axis(pa.y, pb.y, pc.y, tangent.y, binormal.y);
  axis(pa.z, pb.z, pc.z, tangent.z, binormal.z);
}

void q3dBuildConnectivity(_3DQ_OBJECT& object) {
  if (object.faceCount <= 0 || !object.neighbours) return;
  allNone(object);
  if (!object.origFaces) return;
  const auto edges = size_t(object.faceCount) * 3;
  std::vector<uint64_t> keys(edges);
  for (size_t i = 0; i < edges; ++i) {
    const auto f = int32_t(i / 3), k = int32_t(i % 3);
    keys[i] = edgeKey(uint32_t(q3dFaceVertexOrig(object, f, k)), uint32_t(q3dFaceVertexOrig(object, f, k + 1)),
                      uint32_t(i));
  }
  std::sort(keys.begin(), keys.end());
  for (size_t first = 0; first < edges;) {
    size_t last = first + 1;
    while (last < edges && (keys[last] >> kEdgeBits) == (keys[first] >> kEdgeBits)) ++last;
    if (last - first > 1) joinGroup(object, keys.data() + first, keys.data() + last);
    first = last;
  }
}

namespace q3d {

void precalculateCpu(_3DQ_SCENE& scene) {
  const std::string name(q3dStrView(scene.name));
  if (scene.cameraPosKeyCount > 0 && scene.cameraTargetKeyCount > 0) {
    scene.cameraPosEase = computed<_3DQ_VECTOR>(scene.cameraPosKeyCount, name + " camera position ease");
    scene.cameraTargetEase = computed<_3DQ_VECTOR>(scene.cameraTargetKeyCount, name + " camera target ease");
    q3dBuildCameraEase(scene);
  } else {
    // Tangents of an earlier load would not match these tracks.
    scene.cameraPosEase = scene.cameraTargetEase = nullptr;
  }
  for (int32_t i = 0; scene.materials && i < scene.materialCount; ++i) scene.materials[i].bitDepth = 24;

  scene.maxPassNo = scene.maxFaces = 0;
  int64_t total = 0;
  _3DQ_VECTOR tangent = q3dVecZero(), binormal = q3dVecZero();
  const bool oldFile = scene.versionMajor == 1 && scene.versionMinor < 2;
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    _3DQ_OBJECT& o = scene.objects[i];
    const int64_t faces = o.faceCount, vertices = o.vertexCount;
    total += faces;
    scene.maxFaces = std::max(scene.maxFaces, o.faceCount);
    scene.maxPassNo = std::max(scene.maxPassNo, o.passno);
    o.angles = q3dVecZero();
    o.facePlanes = computed<_3DQ_PLANE>(faces, objectTag(scene, o, " face planes"));
    o.lightFacing = computed<uint8_t>(faces + 16, objectTag(scene, o, " light facing"));
    o.contour = computed<uint8_t>(3 * faces + 16, objectTag(scene, o, " contour"));
    o.centres = computed<_3DQ_VECTOR>(faces, objectTag(scene, o, " face centres"));
    o.faceNormals = computed<_3DQ_VECTOR>(faces, objectTag(scene, o, " face normals"));
    faceGeometry(o);
    o.tangents = computed<_3DQ_VECTOR>(vertices, objectTag(scene, o, " tangents"), true);
    o.binormals = computed<_3DQ_VECTOR>(vertices, objectTag(scene, o, " binormals"), true);
    vertexTangents(o, tangent, binormal);
    if (o.faceCount > 0 && (oldFile || !o.neighbours)) {
      const bool had = o.neighbours != nullptr;
      o.neighbours = neighbourTable(scene, o);
      if (oldFile) q3dBuildConnectivity(o);
      else if (!had) allNone(o);
    }
  }
  volumeArrays(scene, total);
}

}  // namespace q3d
