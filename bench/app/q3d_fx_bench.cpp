// The 3D engine's per-frame processor work for its effects, each against a
// reference measured in the same run: emitting 5,000 particles into a full
// pool against computing their random velocities alone. On a busy machine
// run with --benchmark_enable_random_interleaving and several repetitions,
// and compare the fastest runs.
#include <benchmark/benchmark.h>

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

}  // namespace
