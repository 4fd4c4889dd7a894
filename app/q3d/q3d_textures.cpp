// The 3D engine's screen-copy and glow texture names (see q3d_textures.h).
#include "app/q3d/q3d_textures.h"

int32_t q3dScreenTextures[Q3D_SCREEN_TEXTURES] = {};
int32_t q3dGlowTexture = 0;
