// The 3D engine's readers. A 500,000-face scene read from memory is quoted
// against a memcpy of its bytes; the configuration text of 8,001 objects
// against that of 800 (a linear read gives about 10).
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_scene_writer.h"

namespace {

const std::vector<uint8_t>& bigScene() {
  static const std::vector<uint8_t> bytes = [] {
    q3dtest::OwnedScene f;
    q3dtest::baseScene(f, "big");
    f.addMaterial("m");
    constexpr int32_t kFaces = 500000, kVertices = kFaces / 2 + 2;
    std::vector<_3DQ_VECTOR> v(kVertices);
    for (int32_t i = 0; i < kVertices; ++i) v[i] = {float(i % 500), float(i / 500), float(i % 7)};
    std::vector<_3DQ_FACE> faces(kFaces);
    for (int32_t i = 0; i < kFaces; ++i) faces[i] = {i / 2, i / 2 + 1, i / 2 + 2};
    _3DQ_OBJECT& o = f.addObject("mesh", v, faces);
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
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(src.size()));
}
BENCHMARK(BM_SceneBytesMemcpy);

void BM_SceneRead(benchmark::State& state) {
  const std::vector<uint8_t>& src = bigScene();
  for (auto _ : state) {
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
  const std::string text = q3d::configText(f.scene);
  for (auto _ : state) {
    q3d::readConfigText(f.scene, text);
    benchmark::DoNotOptimize(f.scene.maxPassNo);
  }
}
BENCHMARK(BM_ConfigRead)->Arg(800)->Arg(8001);

}  // namespace
