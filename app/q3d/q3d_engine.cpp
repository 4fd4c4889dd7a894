// The 3D engine's settings (see q3d_engine.h). Each variable starts at its
// default, and the set-up stores the same values again.
#include "app/q3d/q3d_engine.h"

#include "app/registry.h"

// Holds the engine's shared settings as plain globals, which the drawers read at the time of each
// draw, so a change shows from the next object on.
_3DQ_VECTOR q3dScale = {1.0f, 1.0f, 1.0f};
_3DQ_VECTOR q3dGlobalOffset = {0.0f, 0.0f, 0.0f};
float q3dProjScale = 1.0f;
int32_t q3dPointSize = 5;
int32_t q3dGlowSize = 8;
uint8_t q3dAnisotropy = 1;
float q3dFaceFraction = -1.0f;
uint8_t q3dClipEnabled = 0;
double q3dClipEquation[4] = {0.0, 0.0, 0.0, 0.0};
int32_t q3dPickX = 0, q3dPickY = 0;
_3DQ_VECTOR q3dEye = {0.0f, 0.0f, 0.0f}, q3dTarget = {0.0f, 0.0f, 0.0f};
float q3dExtrusion = 0.0f;
_3DQ_VECTOR q3dParamsA = {1.0f, 1.0f, 1.0f}, q3dParamsC = {1.0f, 1.0f, 1.0f};

void q3dSetGlobalOffset(float x, float y, float z) { q3dGlobalOffset = {x, y, z}; }
void q3dSetParamsA(float a, float b, float c) { q3dParamsA = {a, b, c}; }
void q3dSetParamsC(float a, float b, float c) { q3dParamsC = {a, b, c}; }

// A text shorter than 255 passes whole, and an empty one is fine, since substr starts at 0.
void q3dLog(std::string_view text) { SYS_LogLn(text.substr(0, 255)); }

// Calling this later discards settings made since start-up, the camera in q3dEye and q3dTarget
// included. A changed default must be changed here and in the definitions above.
void q3dEngineUnitSetup() {
  q3dScale = {1.0f, 1.0f, 1.0f};
  q3dGlobalOffset = {0.0f, 0.0f, 0.0f};
  q3dProjScale = 1.0f;
  q3dPointSize = 5;
  q3dGlowSize = 8;
  q3dAnisotropy = 1;
  q3dFaceFraction = -1.0f;
  q3dClipEnabled = 0;
  for (double& d : q3dClipEquation) d = 0.0;
  q3dPickX = q3dPickY = 0;
  q3dEye = q3dTarget = {0.0f, 0.0f, 0.0f};
  q3dExtrusion = 0.0f;
  q3dParamsA = q3dParamsC = {1.0f, 1.0f, 1.0f};
}
