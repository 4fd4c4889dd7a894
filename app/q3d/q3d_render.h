// The 3D engine's scene passes: the standard pass and its variants, the
// camera-only set-ups, the pick pass, the reflection pass, the flare test
// with its flares, name look-ups of objects and a full clear.
//
// The projection is gluPerspective(camerafov in degrees, 4:3, cameranear,
// camerafar) with up (0, 0, 1). Objects are drawn pass by pass: the visible
// ones whose passno lies in 0 to maxPassNo, in order of passno, then of
// index; an object whose material lies outside the scene is skipped.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "app/q3d/q3d_types.h"

// The two camera-check lines: the passes' and the camera set-ups'.
inline constexpr std::string_view Q3D_NO_CAMERA_PASS =
    "3DQUELL: Scene not renderable without camera animation target and position track";
inline constexpr std::string_view Q3D_NO_CAMERA_SETUP =
    "3DQuell: Scene not renderable without camera animation target and position track";

void q3dRenderScene(_3DQ_SCENE& scene, float time);
// The scene's lights and objects at sceneTime through the projection and the
// camera of cameraScene at cameraTime, with q3dScale after the camera.
void q3dRenderSceneMirrored(_3DQ_SCENE& scene, const _3DQ_SCENE& cameraScene, float sceneTime,
                            float cameraTime);
// The standard pass with the projection scaled by q3dProjScale, no clip
// plane and the depth function left as the caller set it.
void q3dRenderSceneScaled(_3DQ_SCENE& scene, float time);
// The projection scaled by q3dProjScale, the lights placed through the
// modelview matrix the pass found, objects by q3dDrawObjectColors.
void q3dRenderSceneEyeLights(_3DQ_SCENE& scene, float time);
// The index of the nearest object under (q3dPickX, 479 - q3dPickY); 0 when
// none.
int32_t q3dPickObjects(_3DQ_SCENE& scene, float time);
// Projection and camera, both on the projection matrix (scaled by 0.00001);
// the modelview matrix is the identity. q3dEye and q3dTarget are not written.
void q3dSetCamera(const _3DQ_SCENE& scene, float time);
void q3dSetCameraExplicit(const _3DQ_SCENE& scene, _3DQ_VECTOR eye, _3DQ_VECTOR target);
// The reflection pass: every object but k through the projection scaled by
// (sx, sy, sz), object k additively, then every object but k again with the
// projection also scaled by (1, 1, -1).
void q3dRenderSceneDouble(_3DQ_SCENE& scene, int32_t k, float time, float sx, float sy, float sz, float p);
// The flare test: hides every flare object and sets its flareColor to the
// brightest of the 3 x 3 pixels around it after the other visible objects
// were drawn black over its point.
void q3dRenderFlarePass(_3DQ_SCENE& scene, float time);
// Additive camera-facing quads of flareColor at every flare object.
void q3dDrawFlares(const _3DQ_SCENE& scene, float time);
void q3dShowObject(_3DQ_SCENE& scene, std::string_view name);
void q3dHideObject(_3DQ_SCENE& scene, std::string_view name);
// The last object of that name; 65535 when there is none.
int32_t q3dFindObject(const _3DQ_SCENE& scene, std::string_view name);
// Clear colour (0, 0, 0, 0); colour and depth buffers, then the stencil.
void q3dClear();

namespace q3d {

// The words of a selection buffer the pick pass hands to OpenGL.
inline constexpr int32_t kPickWords = 512;
// The name of the hit with the smallest minimum depth (unsigned), the first
// of equals; records are read by their own name counts and only within the
// buffer. 0 for no hit (hits 0 or negative) or a record without a name.
int32_t nearestHit(std::span<const uint32_t> buffer, int32_t hits);

}  // namespace q3d
