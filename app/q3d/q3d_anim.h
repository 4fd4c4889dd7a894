// Key tracks: the camera's two tracks follow a cubic curve through their keys
// with tangents prepared at load; object and light keys are linear.
#pragma once

#include <cstdint>

#include "app/q3d/q3d_types.h"

// (b - a) / 6 of the two keys' vectors.
_3DQ_VECTOR q3dEaseTangent(const _3DQ_KEYVECTOR& a, const _3DQ_KEYVECTOR& b);
// Fills cameraPosEase and cameraTargetEase, each already one vector per key;
// a track whose ease array is absent is left alone.
void q3dBuildCameraEase(_3DQ_SCENE& scene);
// Eye and target at the time. A track without keys gives (0, 0, 0), a track
// without tangents is evaluated with zero tangents, and a NaN time gives the
// first key.
void q3dCameraAt(const _3DQ_SCENE& scene, float time, _3DQ_VECTOR& eye, _3DQ_VECTOR& target);
// The position track of an object or a light at the time; (0, 0, 0) for an
// index outside the scene or a track without keys.
_3DQ_VECTOR q3dObjectPositionAt(const _3DQ_SCENE& scene, int32_t object, float time);
_3DQ_VECTOR q3dLightPositionAt(const _3DQ_SCENE& scene, int32_t light, float time);
// The unit's set-up: there is nothing to set.
void q3dAnimUnitSetup();
