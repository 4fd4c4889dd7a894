// The submit step of the cube bars: each cube's colour and matrix calls,
// then the cube from -1 to 1 with its face normals, either from one client
// array (the show) or as its own begin and end (the comparison).
#include "app/gl_unit.h"
#include "app/timeline/cube_bars.h"

namespace {

namespace gl = app::gl;

// The six faces in drawing order, each its normal and four corners.
struct cube_face_t {
  float normal[3];
  float corners[4][3];
};
constexpr cube_face_t kCubeFaces[6] = {
    {{0, 0, 1}, {{1, 1, 1}, {-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}}},
    {{0, 0, -1}, {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}}},
    {{0, 1, 0}, {{1, 1, 1}, {-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}}},
    {{0, -1, 0}, {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}}},
    {{1, 0, 0}, {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}}},
    {{-1, 0, 0}, {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}}},
};

// The same cube as arrays: a normal per corner.
struct cube_arrays_t {
  float vertices[24][3];
  float normals[24][3];
};
constexpr cube_arrays_t makeCubeArrays() {
  cube_arrays_t arrays{};
  for (int f = 0; f < 6; ++f)
    for (int v = 0; v < 4; ++v)
      for (int k = 0; k < 3; ++k) {
        arrays.vertices[f * 4 + v][k] = kCubeFaces[f].corners[v][k];
        arrays.normals[f * 4 + v][k] = kCubeFaces[f].normal[k];
      }
  return arrays;
}
constexpr cube_arrays_t kCubeArrays = makeCubeArrays();

void immediateCube() {
  gl::glBegin(GL_QUADS);
  for (const cube_face_t& face : kCubeFaces) {
    gl::glNormal3f(face.normal[0], face.normal[1], face.normal[2]);
    for (const auto& c : face.corners) gl::glVertex3f(c[0], c[1], c[2]);
  }
  gl::glEnd();
}

}  // namespace

void submitCubes(std::span<const cube_draw_t> cubes, bool immediate) {
  if (!immediate) {
    gl::glVertexPointer(3, GL_FLOAT, 0, kCubeArrays.vertices);
    gl::glNormalPointer(GL_FLOAT, 0, kCubeArrays.normals);
    gl::glEnableClientState(GL_VERTEX_ARRAY);
    gl::glEnableClientState(GL_NORMAL_ARRAY);
  }
  for (const cube_draw_t& cube : cubes) {
    if (cube.setColour) gl::glColor3f(cube.r, cube.g, cube.b);
    gl::glPushMatrix();
    gl::glTranslatef(cube.translate.x, cube.translate.y, cube.translate.z);
    gl::glScalef(cube.scale, cube.scale, cube.scale);
    for (int32_t i = 0; i < cube.rotationCount; ++i) {
      const cube_rotation_t& r = cube.rotations[i];
      gl::glRotatef(r.angle, r.x, r.y, r.z);
    }
    if (immediate)
      immediateCube();
    else
      gl::glDrawArrays(GL_QUADS, 0, 24);
    gl::glPopMatrix();
  }
  if (!immediate) {
    gl::glDisableClientState(GL_NORMAL_ARRAY);
    gl::glDisableClientState(GL_VERTEX_ARRAY);
    // The last face's normal stays current, as after the immediate cube.
    gl::glNormal3f(-1, 0, 0);
  }
}
