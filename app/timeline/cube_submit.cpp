// The submit step of the cube bars: each cube's colour and matrix calls,
// then the cube from -1 to 1 with its face normals. The show sends the cube
// from one client array set up once for the whole run of cubes; the
// immediate path draws the drawing blocks' cube as its own begin and end.
#include "app/gl_unit.h"
#include "app/timeline/blocks.h"
#include "app/timeline/cube_bars.h"

namespace gl = app::gl;

void submitCubes(std::span<const cube_draw_t> cubes) {
  static const geometry_batch_t cube = [] {
    geometry_batch_t b;
    buildCube(b);
    return b;
  }();
  const bool arrays = submitPath() == SubmitPath::arrays;
  if (arrays) {
    constexpr GLsizei kStride = sizeof(batch_vertex_t);
    gl::glVertexPointer(3, GL_FLOAT, kStride, &cube.vertices[0].x);
    gl::glNormalPointer(GL_FLOAT, kStride, &cube.vertices[0].nx);
    gl::glEnableClientState(GL_VERTEX_ARRAY);
    gl::glEnableClientState(GL_NORMAL_ARRAY);
  }
  for (const cube_draw_t& c : cubes) {
    if (c.setColour) gl::glColor3f(c.r, c.g, c.b);
    gl::glPushMatrix();
    gl::glTranslatef(c.translate.x, c.translate.y, c.translate.z);
    gl::glScalef(c.scale, c.scale, c.scale);
    for (int32_t i = 0; i < c.rotationCount; ++i) {
      const cube_rotation_t& r = c.rotations[i];
      gl::glRotatef(r.angle, r.x, r.y, r.z);
    }
    if (arrays)
      gl::glDrawArrays(GL_QUADS, 0, GLsizei(cube.vertices.size()));
    else
      drawCube();
    gl::glPopMatrix();
  }
  if (arrays) {
    gl::glDisableClientState(GL_NORMAL_ARRAY);
    gl::glDisableClientState(GL_VERTEX_ARRAY);
    // The current normal after an array draw is undefined: leave the last
    // face's, as the immediate cube does.
    const batch_vertex_t& last = cube.vertices.back();
    gl::glNormal3f(last.nx, last.ny, last.nz);
  }
}
