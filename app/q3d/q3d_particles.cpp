// Particles (see q3d_particles.h).
#include "app/q3d/q3d_particles.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "app/gl_unit.h"
#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_counters.h"
#include "app/q3d/q3d_draw.h"
#include "app/q3d/q3d_engine.h"
#include "app/random.h"
#include "app/registry.h"
#include "base/base.h"

namespace {

namespace gl = app::gl;

// Reused from frame to frame: the effect player draws up to a pool of quads.
std::vector<q3dParticleQuad> gQuads;

float scaledComponent(float v, double s) { return float(v * s); }

_3DQ_RGB scaled(_3DQ_RGB c, double s) {
  return {scaledComponent(c.r, s), scaledComponent(c.g, s), scaledComponent(c.b, s)};
}


}  // namespace

namespace q3d {

// No slot becomes free while emitting, so each search for a free slot
// resumes after the last slot taken; a full pool hands out its last slot
// again and again. An emitter's update makes at most one emission more than
// the pool holds: every further one would only overwrite the last slot once
// more, and a file asking for billions a frame would take minutes a frame.
void emitParticles(_3DQ_SCENE& scene, float time) {
  if (!scene.particles || scene.particleCount < 1) return;
  const int32_t count = scene.particleCount;
  int32_t next = 0;
  for (int32_t i = 0; i < scene.objectCount; ++i) {
    const _3DQ_OBJECT& o = scene.objects[i];
    const _3DQ_PARTICLEDATA& e = o.particle;
    if (!e.particleenabled) continue;
    _3DQ_VECTOR at = o.pivot;
    if (o.posKeyCount != 0) at = q3dVecAdd(at, q3dObjectPositionAt(scene, i, time));
    const int64_t emissions = std::min<int64_t>(e.newparticle, int64_t(count) + 1);
    for (int64_t n = 0; n < emissions; ++n) {
      while (next < count && !scene.particles[next].free) ++next;
      _3DQ_PARTICLE& p = scene.particles[next < count ? next++ : count - 1];
      p.free = 0;
      p.colorattrib = e.colorattrib;
      p.power = e.power;
      p.deltapower = e.deltapower;
      p.emitter = i;
      p.position = at;
      p.color = e.color;
      p.velocity.x = q3d::spreadComponent(e.deltavector.x, e.deltavectorspread.x);
      p.velocity.y = q3d::spreadComponent(e.deltavector.y, e.deltavectorspread.y);
      p.velocity.z = q3d::spreadComponent(e.deltavector.z, e.deltavectorspread.z);
    }
  }
}

}  // namespace q3d

namespace {

// The quad of a live particle, then its ageing and motion.
void drawAndAge(const _3DQ_SCENE& scene, _3DQ_PARTICLE& p, _3DQ_VECTOR r, _3DQ_VECTOR u,
                std::vector<q3dParticleQuad>& quads) {
  if (p.emitter < 0 || p.emitter >= scene.objectCount) {
    // An emitter that is no longer in the scene (a pool kept across a
    // reload into the record) has nothing to draw with.
    p.free = 1;
    return;
  }
  const _3DQ_PARTICLEDATA& e = scene.objects[p.emitter].particle;
  // The fraction of life left: 1 when new. An emitter of power 0 has
  // nothing to divide by; its particle is new and is freed below anyway.
  const double f = e.power == 0.0f ? 1.0 : double(p.power) / double(e.power);
  q3dParticleQuad& q = quads.emplace_back();
  q.texture = e.texture;
  q.color = p.color;
  float z = e.size;
  // Each test replaces the earlier result: fading in wins over fading out,
  // growing over shrinking.
  if (p.colorattrib & 1) q.color = scaled(p.color, f);
  if (p.colorattrib & 2) z = scaledComponent(e.size, f);
  if (p.colorattrib & 4) q.color = scaled(p.color, 1.0 - f);
  if (p.colorattrib & 8) z = scaledComponent(e.size, 1.0 - f);
  q3d::billboardCorners(p.position, r, u, z, q.corners);
  p.power -= p.deltapower;
  p.position = q3dVecAdd(p.position, p.velocity);
  if (p.power <= 0.0f) p.free = 1;
}

}  // namespace

namespace q3d {

int64_t roundSaturated(double x) {
  if (std::isnan(x)) return 0;
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (x >= kLimit) return std::numeric_limits<int64_t>::max();
  if (x < -kLimit) return std::numeric_limits<int64_t>::min();
  const double r = std::nearbyint(x);  // the default rounding: half to even
  return r >= kLimit ? std::numeric_limits<int64_t>::max() : int64_t(r);
}

float spreadComponent(float base, float spread) {
  const int64_t n = roundSaturated(double(spread) * 10000.0);
  const int64_t r = appRandom64(n);
  const int64_t half = roundSaturated(double(spread) * 5000.0);
  return float(double(base) + (double(r) - double(half)) / 10000.0);
}

bool stepParticles(_3DQ_SCENE& scene, float time, _3DQ_VECTOR eye, _3DQ_VECTOR target,
                   std::vector<q3dParticleQuad>& quads) {
  _3DQ_VECTOR r{}, u{};
  if (!billboardAxes(eye, target, r, u)) return false;
  // A scene without a pool (never allocated, freed, or of no particles)
  // emits, draws and moves nothing.
  if (!scene.particles || scene.particleCount < 1) return true;
  emitParticles(scene, time);
  for (int32_t i = 0; i < scene.particleCount; ++i) {
    _3DQ_PARTICLE& p = scene.particles[i];
    if (!p.free) drawAndAge(scene, p, r, u, quads);
  }
  return true;
}

}  // namespace q3d

void q3dAllocParticles(_3DQ_SCENE& scene, int32_t count) {
  scene.particleCount = count;
  scene.particles = nullptr;
  if (count < 1) return;
  const std::string tag = std::string(q3dStrView(scene.name)) + " particle info ";
  auto* pool = static_cast<_3DQ_PARTICLE*>(app::memGet(size_t(count) * sizeof(_3DQ_PARTICLE), tag.c_str()));
  if (!pool) SYS_Exit(1);
  for (int32_t i = 0; i < count; ++i) pool[i].free = 1;
  scene.particles = pool;
}

void q3dFreeParticles(_3DQ_SCENE& scene) {
  void* pool = scene.particles;
  if (pool) app::memFree(&pool);
  scene.particles = nullptr;
}

void q3dUpdateParticles(_3DQ_SCENE& scene, float time) {
  gl::glDisable(GL_CULL_FACE);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glDepthMask(GL_FALSE);
  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  gl::glEnable(GL_TEXTURE_2D);
  gQuads.clear();
  q3d::stepParticles(scene, time, q3dEye, q3dTarget, gQuads);
  // One bind and one strip per particle, in pool order, unsorted: with depth
  // writes off the additive quads do not hide each other.
  for (const q3dParticleQuad& q : gQuads) {
    gl::glBindTexture(GL_TEXTURE_2D, GLuint(q.texture));
    gl::glColor3f(q.color.r, q.color.g, q.color.b);
    q3d::drawBillboard(q.corners);
    ++q3dParticlesDrawn;
  }
  gl::glDepthMask(GL_TRUE);
}
