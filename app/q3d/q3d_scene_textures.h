// The textures a scene's materials and emitters name, taken from and given
// back to the texture registry.
#pragma once

#include <string_view>

#include "app/q3d/q3d_types.h"

// The texture name that stands for screen-texture slot 0.
inline constexpr std::string_view Q3D_FRAMEBUFFER_TEXTURE = "$framebuffer$.jpg";

// Loads every texture the scene names from folder: each textured material's
// texture (with its filter mode; "$framebuffer$.jpg" takes
// q3dScreenTextures[0] and loads nothing), each envmap material's
// environment map, each emitting object's particle texture. A file that
// cannot be loaded ends the program (the registry's rule).
void q3dLoadSceneTextures(_3DQ_SCENE& scene, std::string_view folder);
// Releases exactly the references q3dLoadSceneTextures took (the screen
// texture was not one of them).
void q3dReleaseSceneTextures(_3DQ_SCENE& scene);
