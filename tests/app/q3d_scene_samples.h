// Small scenes for the drawer and pass tests: a camera at (-5, 0, 0)
// looking at the origin with z up, so squares in planes x = constant face
// it; flat (unlit) materials whose ambient colour is the colour drawn.
#pragma once

#include <cmath>
#include <string_view>

#include "tests/app/q3d_render_fixture.h"

namespace q3dtest {

inline void flatCamera(OwnedScene& f, std::string_view name = "flat") {
  baseScene(f, name);
  f.scene.lights[0].enabled = 0;
  cameraPath(f, {{0, -5, 0, 0}}, {{0, 0, 0, 0}});
}

// An unlit material drawn in the colour with the alpha.
inline int32_t flatMaterial(OwnedScene& f, std::string_view name, _3DQ_RGB colour, float alpha = 1) {
  _3DQ_MATERIAL& m = f.addMaterial(name);
  m.receivelight = 0;
  m.ambient = colour;
  m.constantalpha = alpha;
  return int32_t(f.materials.size() - 1);
}

// A square of half-size h in the plane x = at, centred on (at, cy, cz),
// with texture coordinates 0 to 1 across it.
inline _3DQ_OBJECT& square(OwnedScene& f, std::string_view name, float at, float h, int32_t material,
                           float cy = 0, float cz = 0) {
  _3DQ_OBJECT& o = f.addObject(
      name, {{at, cy - h, cz - h}, {at, cy + h, cz - h}, {at, cy + h, cz + h}, {at, cy - h, cz + h}},
      {{0, 1, 2}, {0, 2, 3}});
  o.material = material;
  o.uvs = f.keep(std::vector<_3DQ_TEXTCOORD>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  o.hasUVs = 1;
  o.pivot = {at, cy, cz};
  return o;
}

// flatCamera and one unlit square of half-size 1 at the origin.
inline const OwnedScene& oneSquare(OwnedScene& f, _3DQ_RGB colour) {
  flatCamera(f);
  square(f, "a", 0, 1, flatMaterial(f, "m", colour));
  f.done();
  return f;
}

// The window position of the world point (0, y, z) seen by flatCamera in a
// w x h window (fov 0.7854, aspect 4:3).
inline void screenOf(float y, float z, int w, int h, int& px, int& py) {
  const double t = 5.0 * std::tan(0.7854 / 2);
  px = int((1.0 - y / (t * 4.0 / 3.0)) / 2.0 * w);
  py = int((1.0 + z / t) / 2.0 * h);
}

inline void expectColour(Rgba p, int r, int g, int b, const char* what = "") {
  EXPECT_NEAR(p.r, r, 3) << what;
  EXPECT_NEAR(p.g, g, 3) << what;
  EXPECT_NEAR(p.b, b, 3) << what;
}

}  // namespace q3dtest
