// The 3D engine's process-wide settings and per-frame results, with their
// set-up, and the engine's log line. The drawing counters live with the
// frame loop, which zeroes them before every frame.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/q3d/q3d_types.h"

extern _3DQ_VECTOR q3dScale;         // applied last to every object
extern _3DQ_VECTOR q3dGlobalOffset;  // translation of every object
extern float q3dProjScale;
extern int32_t q3dPointSize;         // flare test
extern int32_t q3dGlowSize;          // glow texture edge
extern uint8_t q3dAnisotropy;
extern float q3dFaceFraction;        // below 0: every face
extern uint8_t q3dClipEnabled;
extern double q3dClipEquation[4];
extern int32_t q3dPickX, q3dPickY;
extern _3DQ_VECTOR q3dEye, q3dTarget;  // camera of the last scene pass
extern float q3dExtrusion;
// Stored by q3dSetParamsA and q3dSetParamsC; read by nothing.
extern _3DQ_VECTOR q3dParamsA, q3dParamsC;

void q3dSetGlobalOffset(float x, float y, float z);
void q3dSetParamsA(float a, float b, float c);
void q3dSetParamsC(float a, float b, float c);
// The text (cut at 255) as one log line.
void q3dLog(std::string_view text);
// Every setting back to its default.
void q3dEngineUnitSetup();
