// Point rotation and geometry export (see q3d_export.h).
#include "app/q3d/q3d_export.h"

#include <cmath>
#include <string>

#include "app/q3d/q3d_text.h"

// Rotates a point with both turns multiplied out into one matrix, and dumps a scene's geometry as
// two parallel text files. With a and b both a quarter turn, (1, 0, 0) goes to (0, 0, -1) and then
// to (0, 1, 0).
_3DQ_VECTOR shaderRotatePoint(float x, float y, float z, float a, float b) {
  const long double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
  return {float(cb * x + sb * z), float(sa * sb * x + ca * y - sa * cb * z),
          float(-ca * sb * x + sa * y + ca * cb * z)};
}

int32_t q3dExportGeometryText(const _3DQ_SCENE& scene, std::string_view basePath) {
  // The one-letter suffix brings the longest path to 255 characters.
  basePath = basePath.substr(0, 254);
  std::string vertices, faces;
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    const _3DQ_OBJECT& o = scene.objects[i];
    // Both files get the heading, even for an object without vertices or faces, so their sections
    // stay in step.
    for (std::string* text : {&vertices, &faces}) {
      q3d::line(*text, q3dStrView(o.name));
      q3d::line(*text, " ");
    }
    for (int32_t v = 0; o.vertices && v < o.vertexCount; ++v) {
      const _3DQ_VECTOR& p = o.vertices[v];
      q3d::line(vertices, std::to_string(v) + ' ' + q3d::real4(p.x) + ' ' + q3d::real4(p.y) + ' ' +
                              q3d::real4(p.z));
    }
    for (int32_t f = 0; o.faces && f < o.faceCount; ++f) {
      const _3DQ_FACE& t = o.faces[f];
      q3d::line(faces, std::to_string(f) + ' ' + std::to_string(t.a) + ' ' + std::to_string(t.b) + ' ' +
                           std::to_string(t.c));
    }
  }
  const std::string base(basePath);
  const int32_t a = q3d::writeFile(base + "v", vertices);
  // The second file is tried even if the first failed, so -1 can still leave one of them written.
  const int32_t b = q3d::writeFile(base + "f", faces);
  return (a == 0 && b == 0) ? 0 : -1;
}
