// The 3D engine's screen-copy and glow textures, which the interface layers
// name "RT" and "GLOW". The show never creates them, so they stay 0.
#pragma once

#include <cstdint>

inline constexpr int32_t Q3D_SCREEN_TEXTURES = 8;

extern int32_t q3dScreenTextures[Q3D_SCREEN_TEXTURES];
extern int32_t q3dGlowTexture;
