// Buffer objects of a loaded scene (see q3d_upload.h).
#include "app/q3d/q3d_upload.h"

#include "app/gl_ext.h"
#include "app/q3d/q3d_precalc.h"

namespace gl = app::gl;

namespace {

// A new buffer name bound to target, filled with bytes of data when there
// is any.
int32_t newBuffer(GLenum target, const void* data, int64_t bytes, GLenum usage) {
  GLuint name = 0;
  gl::glGenBuffersARB(1, &name);
  gl::glBindBufferARB(target, name);
  if (data && bytes > 0) gl::glBufferDataARB(target, GLsizeiptrARB(bytes), data, usage);
  return int32_t(name);
}

}  // namespace

namespace q3d {

int64_t sceneFaceTotal(const _3DQ_SCENE& scene) {
  int64_t total = 0;
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i)
    if (scene.objects[i].faceCount > 0) total += scene.objects[i].faceCount;
  return total;
}

void uploadScene(_3DQ_SCENE& scene) {
  // A load without the buffer-object entry points (no context, as in a
  // headless tool) keeps its CPU arrays and makes no buffers.
  if (!gl::glGenBuffersARB || !gl::glBindBufferARB || !gl::glBufferDataARB) return;
  const int64_t total = sceneFaceTotal(scene);
  scene.volumeIndexBuffer = newBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, scene.volumeIndices,
                                      int64_t(sizeof(_3DQ_FACE)) * 6 * total, GL_DYNAMIC_DRAW_ARB);
  GLuint volume = 0;
  gl::glGenBuffersARB(1, &volume);
  scene.volumeVertexBuffer = int32_t(volume);
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    _3DQ_OBJECT& o = scene.objects[i];
    const int64_t vertices = o.vertexCount > 0 ? o.vertexCount : 0;
    const int64_t faces = o.faceCount > 0 ? o.faceCount : 0;
    const bool textured = scene.materials && o.material >= 0 && o.material < scene.materialCount &&
                          scene.materials[o.material].textured;
    o.vertexBuffer = newBuffer(GL_ARRAY_BUFFER_ARB, o.vertices, 12 * vertices, GL_STATIC_DRAW_ARB);
    o.faceBuffer = newBuffer(GL_ELEMENT_ARRAY_BUFFER_ARB, o.faces, 12 * faces, GL_STATIC_DRAW_ARB);
    o.normalBuffer =
        newBuffer(GL_ARRAY_BUFFER_ARB, o.hasNormals ? o.normals : nullptr, 12 * vertices, GL_STATIC_DRAW_ARB);
    o.uvBuffer = newBuffer(GL_ARRAY_BUFFER_ARB, o.hasUVs && textured ? o.uvs : nullptr, 8 * vertices,
                           GL_STATIC_DRAW_ARB);
  }
}

}  // namespace q3d

namespace q3d {

void precalculateScene(_3DQ_SCENE& scene) {
  precalculateCpu(scene);
  uploadScene(scene);
}

}  // namespace q3d
