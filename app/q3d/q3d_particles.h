// Particles: a scene's one pool shared by every emitter object. One update
// per frame emits, draws (additive textured quads facing the camera of the
// last scene pass) and then ages and moves every live particle. Motion is per
// update, not per unit of time. Main thread only.
//
// The pool is allocated through tagged memory and belongs to whoever called
// q3dAllocParticles; scene records copied from one another share it.
#pragma once

#include <cstdint>
#include <vector>

#include "app/q3d/q3d_types.h"

// Allocates a pool of count free particles (tag: the scene's name followed by
// " particle info ") and sets particleCount to count; a count below 1
// allocates nothing. When memory runs out the process ends with code 1.
void q3dAllocParticles(_3DQ_SCENE& scene, int32_t count);
// Frees the pool; particles becomes null and particleCount keeps its value.
void q3dFreeParticles(_3DQ_SCENE& scene);
// Emits, draws, ages and moves, with the camera in q3dEye and q3dTarget and
// the caller's matrices; adds the particles drawn to q3dParticlesDrawn. Depth
// writes are on afterwards on every path.
void q3dUpdateParticles(_3DQ_SCENE& scene, float time);

// One particle's quad as drawn: texture (0, 0), (1, 0), (0, 1), (1, 1) at the
// four corners in strip order.
struct q3dParticleQuad {
  int32_t texture;
  _3DQ_RGB color;
  _3DQ_VECTOR corners[4];
};

namespace q3d {

// The update's work without OpenGL: emission, the quads of every live
// particle in pool order (appended to quads), then ageing and motion. False
// (and nothing done) when the view runs along the y axis.
bool stepParticles(_3DQ_SCENE& scene, float time, _3DQ_VECTOR eye, _3DQ_VECTOR target,
                   std::vector<q3dParticleQuad>& quads);
// The emission alone: every enabled emitter's new particles into the pool,
// in object order (nothing without a pool), at most the pool's size plus
// one from an emitter (the rest would overwrite the last slot again).
void emitParticles(_3DQ_SCENE& scene, float time);
// A new particle's velocity component: base + (R - Round(s x 5000)) / 10000,
// R drawn below Round(s x 10000) from two generator outputs.
float spreadComponent(float base, float spread);
// Round half to even of x, saturated to the 64-bit range (NaN gives 0).
int64_t roundSaturated(double x);

}  // namespace q3d
