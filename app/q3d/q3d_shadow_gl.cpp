// Stencil shadows drawn (see q3d_shadow_gl.h).
#include "app/q3d/q3d_shadow_gl.h"

#include <cstdint>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_engine.h"
#include "app/q3d/q3d_shadow_cpu.h"

namespace {

namespace gl = app::gl;

// Uploads the quads just built and counts them into the stencil: front faces
// up, back faces down.
void drawVolume(const _3DQ_SCENE& scene) {
  const int32_t quads = scene.volumeQuadCount;
  if (quads <= 0 || !gl::glBindBufferARB || !gl::glBufferDataARB) return;
  gl::glBindBufferARB(GL_ARRAY_BUFFER_ARB, GLuint(scene.volumeVertexBuffer));
  // Each quad takes 4 corners of 12 bytes, so 10 quads upload 480 bytes.
  gl::glBufferDataARB(GL_ARRAY_BUFFER_ARB, GLsizeiptrARB(quads) * 4 * GLsizeiptrARB(sizeof(_3DQ_VECTOR)),
                      scene.volumeVertices, GL_DYNAMIC_DRAW_ARB);
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  // With a buffer bound, the null pointer is an offset of 0 into it, as it is for the index
  // pointer in the draws below.
  gl::glVertexPointer(3, GL_FLOAT, sizeof(_3DQ_VECTOR), nullptr);
  gl::glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, GLuint(scene.volumeIndexBuffer));
  const GLsizei indices = GLsizei(quads) * 6;
  // Increments must precede decrements: GL_DECR stops at 0, so a pixel covered by one front and
  // one back face would end at 1 instead of 0 if the back face were drawn first.
  gl::glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
  gl::glCullFace(GL_BACK);
  gl::glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
  gl::glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
  gl::glCullFace(GL_FRONT);
  gl::glDrawElements(GL_TRIANGLES, indices, GL_UNSIGNED_INT, nullptr);
  gl::glDisableClientState(GL_VERTEX_ARRAY);
}

}  // namespace

void q3dRenderShadowVolumes(_3DQ_SCENE& scene, _3DQ_VECTOR light, float time) {
  // q3dBuildShadowVolume reads this global, so it has to be set before the loop.
  q3dExtrusion = scene.extrusion;
  gl::glEnable(GL_CULL_FACE);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glEnable(GL_STENCIL_TEST);
  gl::glDepthMask(GL_FALSE);
  gl::glDepthFunc(GL_LEQUAL);
  gl::glDisable(GL_LIGHTING);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glDisable(GL_BLEND);
  // The stencil test always passes, so the depth test alone decides whether a volume pixel is
  // counted. The counts add to whatever the stencil already holds, since nothing here clears it.
  gl::glStencilFunc(GL_ALWAYS, 0, ~0u);
  gl::glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  scene.volumeQuadCount = 0;
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    _3DQ_OBJECT& o = scene.objects[i];
    if (!o.visible || !o.castsShadow) continue;
    // Each caster reuses the vertex array from its start, because drawVolume uploads from quad 0
    // and would otherwise count earlier casters again.
    scene.volumeQuadCount = 0;
    // Only the animated translation moves a volume: no pivot rotation,
    // global offset or scale.
    const _3DQ_VECTOR offset = o.posKeyCount != 0 ? q3dObjectPositionAt(scene, i, time) : q3dVecZero();
    // Each step reads what the one before it stored: the flags, then the contour, then the quads.
    q3dLightFacing(o, light, offset);
    q3dFindContour(o);
    q3dBuildShadowVolume(scene, o, light, offset);
    drawVolume(scene);
  }
  gl::glCullFace(GL_BACK);
  gl::glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  gl::glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  gl::glDepthMask(GL_TRUE);
  gl::glEnable(GL_TEXTURE_2D);
}
