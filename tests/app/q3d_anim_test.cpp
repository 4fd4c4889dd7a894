// Key tracks, the engine's settings, point rotation and geometry export.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_scene_writer.h"
#include "tests/base/foundation_fixture.h"

namespace {

using q3dtest::OwnedScene;

// A scene whose eye track is the keys given (target: one key at the origin),
// with tangents built as a load builds them.
struct CameraScene {
  OwnedScene f;
  // The scene points straight into these two arrays, one tangent for each key, so they must live
  // as long as the scene is sampled and must not be resized after the constructor.
  std::vector<_3DQ_VECTOR> eyeEase, targetEase;
  explicit CameraScene(const std::vector<_3DQ_KEYVECTOR>& eye) {
    q3dtest::cameraPath(f, eye, {{0, 0, 0, 0}});
    // The sizes are settled before data() is taken, since a later resize could move the elements
    // and leave the scene with stale pointers.
    eyeEase.resize(eye.size());
    targetEase.resize(1);
    f.scene.cameraPosEase = eyeEase.data();
    f.scene.cameraTargetEase = targetEase.data();
    q3dBuildCameraEase(f.scene);
  }
  float eyeX(float time) {
    _3DQ_VECTOR eye, target;
    q3dCameraAt(f.scene, time, eye, target);
    return eye.x;
  }
};

// An end tangent is a sixth of the step to its only neighbour, (1 - 0) / 6. The segment is a cubic
// with the control points 0, 1/6, 5/6 and 1, so a quarter of the way along x is 0.421875 / 6 +
// 0.140625 * 5 / 6 + 0.015625 = 0.203125.
TEST(Q3dAnim, CameraCurveThroughTwoKeys) {
  CameraScene c({{0, 0, 0, 0}, {100, 1, 0, 0}});
  EXPECT_EQ(c.eyeEase[0].x, float(1.0L / 6));
  EXPECT_EQ(c.eyeEase[1].x, float(1.0L / 6));
  EXPECT_EQ(c.eyeX(25), 0.203125f);
  EXPECT_EQ(c.eyeX(50), 0.5f);
  // Times outside the track hold the nearer end key. NaN compares false with everything and must
  // still come out as the first key.
  EXPECT_EQ(c.eyeX(-5), 0.0f);
  EXPECT_EQ(c.eyeX(100), 1.0f);
  EXPECT_EQ(c.eyeX(1e9f), 1.0f);
  EXPECT_EQ(c.eyeX(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

// An inner tangent is a sixth of the step between its two neighbours, here (0 - 0) / 6. Time 5 is
// halfway through the first segment: (0 + 3 * 5/3 + 3 * 10 + 10) / 8 = 5.625.
TEST(Q3dAnim, CameraTangentsOfThreeKeys) {
  CameraScene c({{0, 0, 0, 0}, {10, 10, 0, 0}, {20, 0, 0, 0}});
  EXPECT_FLOAT_EQ(c.eyeEase[0].x, 5.0f / 3);
  EXPECT_EQ(c.eyeEase[1].x, 0.0f);
  EXPECT_FLOAT_EQ(c.eyeEase[2].x, -5.0f / 3);
  EXPECT_EQ(c.eyeX(5), 5.625f);
  EXPECT_EQ(c.eyeX(10), 10.0f);  // on an inner key: the segment that starts there
}

TEST(Q3dAnim, CameraWithoutKeysOrTangents) {
  _3DQ_SCENE empty{};
  // The nines show that a track without keys writes zeros instead of leaving the outputs alone.
  _3DQ_VECTOR eye{9, 9, 9}, target{9, 9, 9};
  q3dCameraAt(empty, 3, eye, target);
  EXPECT_EQ(eye.x, 0.0f);
  EXPECT_EQ(target.z, 0.0f);
  OwnedScene f;
  q3dtest::cameraPath(f, {{0, 0, 0, 0}, {100, 1, 0, 0}}, {{5, 1, 2, 3}});
  q3dCameraAt(f.scene, 25, eye, target);  // no tangents: zero ones
  // With zero tangents the inner control points fall onto the keys: 0.140625 + 0.015625 = 0.15625,
  // against 0.203125 with built ones.
  EXPECT_EQ(eye.x, 0.15625f);
  EXPECT_EQ(target.x, 1.0f);  // one key at every time
  EXPECT_EQ(target.z, 3.0f);
}

TEST(Q3dAnim, ALongTrackThenAShortOne) {
  CameraScene longTrack({{0, 0, 0, 0}, {10, 1, 0, 0}, {20, 2, 0, 0}, {30, 3, 0, 0}, {40, 4, 0, 0}});
  EXPECT_NEAR(longTrack.eyeX(25), 2.5f, 1e-6);
  // The tangents are (4 - 2) / 6 and (4 - 3) / 6, so halfway x is (3 + 10 + 11.5 + 4) / 8 = 3.5625
  // and not 3.5.
  EXPECT_EQ(longTrack.eyeX(35), 3.5625f);  // the end tangent is one-sided
  // This track has two keys where the last one had five, so a segment index carried over from the
  // lookups above would lie past its end.
  CameraScene shortTrack({{0, 0, 0, 0}, {10, 1, 0, 0}});
  EXPECT_EQ(shortTrack.eyeX(5), 0.5f);
  EXPECT_EQ(shortTrack.eyeX(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(Q3dAnim, LinearObjectAndLightKeys) {
  OwnedScene f;
  q3dtest::sampleCaster(f);
  // Object tracks run straight between keys, without tangents: a quarter of the way from 0 to 10
  // is 2.5. The array and its count have to be changed together.
  f.objects[0].posKeys = f.keep(std::vector<_3DQ_KEYVECTOR>{{0, 0, 0, 0}, {100, 10, 0, 0}});
  f.objects[0].posKeyCount = 2;
  EXPECT_EQ(q3dObjectPositionAt(f.scene, 0, 25).x, 2.5f);
  EXPECT_EQ(q3dObjectPositionAt(f.scene, 0, -1).x, 0.0f);
  EXPECT_EQ(q3dObjectPositionAt(f.scene, 0, 100).x, 10.0f);
  EXPECT_EQ(q3dObjectPositionAt(f.scene, 0, std::numeric_limits<float>::quiet_NaN()).x, 0.0f);
  EXPECT_EQ(q3dObjectPositionAt(f.scene, 2, 25).x, 0.0f);  // no such object
  // Light 0: (3, -3, 8) at 0 to (-3, 3, 8) at 100.
  const _3DQ_VECTOR mid = q3dLightPositionAt(f.scene, 0, 50);
  EXPECT_EQ(mid.x, 0.0f);
  EXPECT_EQ(mid.z, 8.0f);
  // Frames that do not ascend still bracket the time with a positive span.
  f.objects[0].posKeys = f.keep(std::vector<_3DQ_KEYVECTOR>{{0, 0, 0, 0}, {20, 2, 0, 0}, {10, 1, 0, 0}, {30, 3, 0, 0}});
  f.objects[0].posKeyCount = 4;
  // Key 2 is 1 at frame 10 and key 3 is 3 at frame 30, so time 25 gives 1 + 15 / 20 * 2 = 2.5.
  EXPECT_EQ(q3dObjectPositionAt(f.scene, 0, 25).x, 2.5f);  // keys 2 and 3
  // With the count cut to one there is no second key to move towards, and the first key's 0 holds.
  f.objects[0].posKeyCount = 1;
  EXPECT_EQ(q3dObjectPositionAt(f.scene, 0, 25).x, 0.0f);
}

TEST(Q3dEngine, DefaultsAndSetters) {
  q3dSetGlobalOffset(1, 2, 3);
  q3dSetParamsA(4, 5, 6);
  q3dSetParamsC(7, 8, 9);
  EXPECT_EQ(q3dGlobalOffset.y, 2.0f);
  EXPECT_EQ(q3dParamsA.z, 6.0f);
  EXPECT_EQ(q3dParamsC.x, 7.0f);
  // These settings are globals, so each is moved off its default first; otherwise the checks after
  // the two set-up calls would pass without any reset.
  q3dScale = {2, 2, 2};
  q3dFaceFraction = 0.5f;
  q3dAnisotropy = 0;
  q3dClipEquation[2] = 1;
  q3dEngineUnitSetup();
  q3dAnimUnitSetup();
  EXPECT_EQ(q3dScale.x, 1.0f);
  EXPECT_EQ(q3dGlobalOffset.y, 0.0f);
  EXPECT_EQ(q3dProjScale, 1.0f);
  EXPECT_EQ(q3dPointSize, 5);
  EXPECT_EQ(q3dGlowSize, 8);
  EXPECT_EQ(q3dAnisotropy, 1);
  EXPECT_EQ(q3dFaceFraction, -1.0f);
  EXPECT_EQ(q3dClipEnabled, 0);
  EXPECT_EQ(q3dClipEquation[2], 0.0);
  EXPECT_EQ(q3dPickX, 0);
  EXPECT_EQ(q3dEye.x, 0.0f);
  EXPECT_EQ(q3dExtrusion, 0.0f);
  EXPECT_EQ(q3dParamsA.z, 1.0f);
  EXPECT_EQ(q3dParamsC.x, 1.0f);
}

TEST(Q3dExport, RotatePoint) {
  const float half = std::numbers::pi_v<float> / 2;
  // The last two arguments are angles in radians about x and then y. A quarter turn about y takes
  // +x to -z, and one about x takes +y to +z.
  const _3DQ_VECTOR a = shaderRotatePoint(1, 0, 0, 0, half);
  EXPECT_NEAR(a.x, 0, 1e-6);
  EXPECT_NEAR(a.y, 0, 1e-6);
  EXPECT_NEAR(a.z, -1, 1e-6);
  const _3DQ_VECTOR b = shaderRotatePoint(0, 1, 0, half, 0);
  EXPECT_NEAR(b.x, 0, 1e-6);
  EXPECT_NEAR(b.y, 0, 1e-6);
  EXPECT_NEAR(b.z, 1, 1e-6);
  // b about y first, then a about x.
  const _3DQ_VECTOR c = shaderRotatePoint(1, 0, 0, half, half);
  // The order shows here: +x goes to -z and then to +y, while turning about x first would leave +x
  // alone and end at -z.
  EXPECT_NEAR(c.x, 0, 1e-6);
  EXPECT_NEAR(c.y, 1, 1e-6);
  EXPECT_NEAR(c.z, 0, 1e-6);
}

// The name given is a stem: vertices go to the file with "v" added, faces to the one with "f".
// Each row starts with its index within the object, and an object without geometry still gets its
// two heading lines.
TEST(Q3dExport, GeometryText) {
  quelltest::TempFolder folder;
  OwnedScene f;
  f.addObject("two", {{0, 0, 0}, {1.5f, -2, 0.25f}}, {{0, 1, 1}});
  f.addObject("empty", {}, {});
  f.done();
  ASSERT_EQ(q3dExportGeometryText(f.scene, "geo"), 0);
  EXPECT_EQ(quelltest::readFile("geov"),
            "two\r\n \r\n0 0.0000 0.0000 0.0000\r\n1 1.5000 -2.0000 0.2500\r\nempty\r\n \r\n");
  EXPECT_EQ(quelltest::readFile("geof"), "two\r\n \r\n0 0 1 1\r\nempty\r\n \r\n");
  // A scene without objects is no error; both files are made, with nothing in them. Only a path
  // that cannot be opened answers -1.
  _3DQ_SCENE none{};
  ASSERT_EQ(q3dExportGeometryText(none, "none"), 0);
  EXPECT_EQ(quelltest::readFile("nonev"), "");
  EXPECT_TRUE(quelltest::exists("nonef"));
  EXPECT_EQ(q3dExportGeometryText(f.scene, "missing/geo"), -1);
}

}  // namespace
