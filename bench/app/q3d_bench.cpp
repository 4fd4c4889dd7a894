// The 3D engine's readers. A 500,000-face scene read from memory is quoted
// against a memcpy of its bytes; the configuration text of 8,001 objects
// against that of 800 (a linear read gives about 10). The neighbour table of
// a 200,000-face mesh against a std::sort of its 600,000 edge keys (goal: at
// most 3 times).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_scene_writer.h"

namespace {

// Builds the serialized scene once, on the first call, and hands out the same bytes afterwards.
// Both scene benchmarks call it before their timed loop, so the building is never measured and
// they work on identical input.
const std::vector<uint8_t>& bigScene() {
  static const std::vector<uint8_t> bytes = [] {
    q3dtest::OwnedScene f;
    q3dtest::baseScene(f, "big");
    f.addMaterial("m");
    // The strip needs kFaces / 2 + 2 vertices because the last face, 499,999, uses indices 249,999
    // to 250,001, and 250,001 is the last of the 250,002 vertices.
    constexpr int32_t kFaces = 500000, kVertices = kFaces / 2 + 2;
    std::vector<_3DQ_VECTOR> v(kVertices);
    for (int32_t i = 0; i < kVertices; ++i) v[i] = {float(i % 500), float(i / 500), float(i % 7)};
    std::vector<_3DQ_FACE> faces(kFaces);
    for (int32_t i = 0; i < kFaces; ++i) faces[i] = {i / 2, i / 2 + 1, i / 2 + 2};
    _3DQ_OBJECT& o = f.addObject("mesh", v, faces);
    // The positions serve as normals too: the reader gets a full-size normal array, though its
    // vectors are not unit length.
    o.normals = f.keep(v);
    o.hasNormals = 1;
    f.done();
    return q3dtest::writeScene(f.scene);
  }();
  return bytes;
}

void BM_SceneBytesMemcpy(benchmark::State& state) {
  const std::vector<uint8_t>& src = bigScene();
  std::vector<uint8_t> dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_SceneBytesMemcpy);

void BM_SceneRead(benchmark::State& state) {
  const std::vector<uint8_t>& src = bigScene();
  for (auto _ : state) {
    // Each pass starts from a zeroed scene and frees it before the next, so the measured time
    // includes the release as well as the read.
    _3DQ_SCENE scene{};
    if (q3d::readSceneBytes(scene, src) != 0) {
      state.SkipWithError("scene refused");
      break;
    }
    benchmark::DoNotOptimize(scene.objects);
    q3dFreeScene(scene);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_SceneRead);

void BM_ConfigRead(benchmark::State& state) {
  const auto n = int32_t(state.range(0));
  q3dtest::OwnedScene f;
  for (int32_t i = 0; i < n; ++i) {
    f.addMaterial("material" + std::to_string(i));
    f.addObject("object" + std::to_string(i), {}, {}).material = i;
  }
  f.done();
  // The text is generated from the same scene it is read back into, before timing starts.
  const std::string text = q3d::configText(f.scene);
  for (auto _ : state) {
    q3d::readConfigText(f.scene, text);
    benchmark::DoNotOptimize(f.scene.maxPassNo);
  }
}
BENCHMARK(BM_ConfigRead)->Arg(800)->Arg(8001);

// A grid of 100,000 quads as 200,000 triangles in shuffled order.
struct GridMesh {
  std::vector<_3DQ_FACE> faces, neighbours;
  std::vector<uint64_t> edgeKeys;
  GridMesh() {
    constexpr int32_t kColumns = 400, kRows = 250;
    // Rows are kColumns + 1 = 401 vertices apart, so at(0, 1) is 401.
    const auto at = [](int32_t x, int32_t y) { return y * (kColumns + 1) + x; };
    for (int32_t y = 0; y < kRows; ++y)
      for (int32_t x = 0; x < kColumns; ++x) {
        faces.push_back({at(x, y), at(x + 1, y), at(x, y + 1)});
        faces.push_back({at(x, y + 1), at(x + 1, y), at(x + 1, y + 1)});
      }
    std::shuffle(faces.begin(), faces.end(), std::mt19937(24));
    neighbours.resize(faces.size());
    // Each key holds the smaller index in the high half, so the two triangles on an edge give
    // equal keys whichever way they run along it. In the first square the diagonal is 1 to 401 in
    // one and 401 to 1 in the other; both yield 1 << 32 | 401.
    for (const _3DQ_FACE& f : faces)
      for (auto [u, v] : {std::pair{f.a, f.b}, {f.b, f.c}, {f.c, f.a}})
        edgeKeys.push_back(uint64_t(std::min(u, v)) << 32 | uint64_t(std::max(u, v)));
  }
};

const GridMesh& gridMesh() {
  static const GridMesh mesh;
  return mesh;
}

void BM_EdgeKeySort(benchmark::State& state) {
  const GridMesh& mesh = gridMesh();
  std::vector<uint64_t> keys;
  for (auto _ : state) {
    // Restores the shuffled order, since the previous pass left the keys sorted; this copy is part
    // of the measured time.
    keys = mesh.edgeKeys;
    std::sort(keys.begin(), keys.end());
    benchmark::DoNotOptimize(keys.data());
  }
}
BENCHMARK(BM_EdgeKeySort)->Unit(benchmark::kMillisecond);

void BM_Connectivity(benchmark::State& state) {
  // A private copy, because the shared mesh is const while the object takes writable pointers into
  // these vectors; the copy must outlive the object.
  GridMesh mesh = gridMesh();
  _3DQ_OBJECT o{};
  o.faceCount = int32_t(mesh.faces.size());
  // One more than kColumns by one more than kRows in GridMesh, 100,651 vertices; it has to change
  // along with them.
  o.vertexCount = 401 * 251;
  o.origFaces = mesh.faces.data();
  o.neighbours = mesh.neighbours.data();
  for (auto _ : state) {
    q3dBuildConnectivity(o);
    benchmark::DoNotOptimize(o.neighbours);
  }
}
BENCHMARK(BM_Connectivity)->Unit(benchmark::kMillisecond);

}  // namespace
