// The 3D engine's per-frame processor work for its effects, each against a
// reference measured in the same run: emitting 5,000 particles into a full
// pool against computing their random velocities alone; the processor side
// of a 100,000-face shadow caster (light test, contour, extrusion) against
// its light test alone. On a busy machine
// run with --benchmark_enable_random_interleaving and several repetitions,
// and compare the fastest runs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/app.h"
#include "app/random.h"

namespace {

constexpr int32_t kParticles = 5000;

// One emitter throwing the whole pool's worth per call into a pool that is
// already full, so every particle after the search lands in the last slot.
struct FullPool {
  FullPool() {
    object.particle.particleenabled = 1;
    object.particle.newparticle = kParticles;
    object.particle.deltavector = {0, 0.05f, 0};
    object.particle.deltavectorspread = {0.02f, 0.02f, 0.02f};
    object.particle.power = 1;
    object.particle.deltapower = 0.01f;
    pool.resize(kParticles);
    for (_3DQ_PARTICLE& p : pool) p.free = 0;
    scene.objects = &object;
    scene.objectCount = 1;
    scene.particles = pool.data();
    scene.particleCount = kParticles;
  }
  _3DQ_OBJECT object{};
  _3DQ_SCENE scene{};
  std::vector<_3DQ_PARTICLE> pool;
};

void BM_ParticleVelocitiesAlone(benchmark::State& state) {
  appRandSeed = 2056;
  appRandReset();
  std::vector<_3DQ_VECTOR> velocities(kParticles);
  for (auto _ : state) {
    for (_3DQ_VECTOR& v : velocities) {
      v.x = q3d::spreadComponent(0, 0.02f);
      v.y = q3d::spreadComponent(0.05f, 0.02f);
      v.z = q3d::spreadComponent(0, 0.02f);
    }
    benchmark::DoNotOptimize(velocities.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_ParticleVelocitiesAlone)->Unit(benchmark::kMicrosecond);

void BM_EmitIntoFullPool(benchmark::State& state) {
  appRandSeed = 2056;
  appRandReset();
  FullPool f;
  for (auto _ : state) {
    q3d::emitParticles(f.scene, 0);
    benchmark::DoNotOptimize(f.pool.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}
BENCHMARK(BM_EmitIntoFullPool)->Unit(benchmark::kMicrosecond);

// A rippled grid of 250 x 200 squares (100,000 faces) under a point light
// close above it, so that many faces turn away from the light and the
// contour runs along every ripple.
struct RippledCaster {
  static constexpr int kW = 250, kH = 200;
  RippledCaster() {
    for (int y = 0; y <= kH; ++y)
      for (int x = 0; x <= kW; ++x)
        vertices.push_back({float(x) * 0.1f, float(y) * 0.1f, 0.3f * std::sin(float(x) * 0.7f) * std::cos(float(y) * 0.5f)});
    auto at = [](int x, int y) { return int32_t(y * (kW + 1) + x); };
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        faces.push_back({at(x, y), at(x + 1, y), at(x + 1, y + 1)});
        faces.push_back({at(x, y), at(x + 1, y + 1), at(x, y + 1)});
      }
    for (const _3DQ_FACE& f : faces) {
      const _3DQ_VECTOR a = vertices[size_t(f.a)], b = vertices[size_t(f.b)], c = vertices[size_t(f.c)];
      normals.push_back(q3dVecNormalize(q3dVecCross(q3dVecSub(b, a), q3dVecSub(c, a))));
      centres.push_back(q3dVecScale(q3dVecAdd(q3dVecAdd(a, b), c), 1.0f / 3.0f));
    }
    const size_t n = faces.size();
    neighbours.resize(n);
    facing.resize(n);
    contour.resize(3 * n);
    volume.resize(12 * n);
    object.vertexCount = int32_t(vertices.size());
    object.faceCount = int32_t(n);
    object.vertices = vertices.data();
    object.faces = faces.data();
    object.origFaces = faces.data();
    object.faceNormals = normals.data();
    object.centres = centres.data();
    object.neighbours = neighbours.data();
    object.lightFacing = facing.data();
    object.contour = contour.data();
    q3dBuildConnectivity(object);
    scene.objects = &object;
    scene.objectCount = 1;
    scene.volumeVertices = volume.data();
    q3dExtrusion = 1000.0f;
  }
  std::vector<_3DQ_VECTOR> vertices, normals, centres, volume;
  std::vector<_3DQ_FACE> faces, neighbours;
  std::vector<uint8_t> facing, contour;
  _3DQ_OBJECT object{};
  _3DQ_SCENE scene{};
  _3DQ_VECTOR light = {12.5f, 10.0f, 1.5f};
};

void BM_ShadowLightTestAlone(benchmark::State& state) {
  RippledCaster c;
  for (auto _ : state) {
    q3dLightFacing(c.object, c.light, {0, 0, 0});
    benchmark::DoNotOptimize(c.facing.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * c.object.faceCount);
}
BENCHMARK(BM_ShadowLightTestAlone)->Unit(benchmark::kMicrosecond);

void BM_ShadowCasterCpuSide(benchmark::State& state) {
  RippledCaster c;
  for (auto _ : state) {
    c.scene.volumeQuadCount = 0;
    q3dLightFacing(c.object, c.light, {0, 0, 0});
    q3dFindContour(c.object);
    q3dBuildShadowVolume(c.scene, c.object, c.light, {0, 0, 0});
    benchmark::DoNotOptimize(c.volume.data());
    benchmark::ClobberMemory();
  }
  state.counters["quads"] = double(c.scene.volumeQuadCount);
  state.SetItemsProcessed(int64_t(state.iterations()) * c.object.faceCount);
}
BENCHMARK(BM_ShadowCasterCpuSide)->Unit(benchmark::kMicrosecond);

}  // namespace
