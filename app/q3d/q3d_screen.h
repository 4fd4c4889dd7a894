// The screen-copy and glow textures: made once by whoever needs them and
// filled from the frame buffer by copies inside the driver. Nothing in the
// show calls these, so there the names stay 0.
#pragma once

#include <cstdint>

#include "app/q3d/q3d_textures.h"

// Screen textures are this size; a depth grab copies the lower-left square.
inline constexpr int32_t Q3D_SCREEN_WIDTH = 800, Q3D_SCREEN_HEIGHT = 600;
inline constexpr int32_t Q3D_DEPTH_GRAB_SIZE = 512;

// Makes the eight 800 x 600 RGBA screen textures, zero-filled, with linear
// filters and edge clamping. A slot that already has a name keeps it and is
// specified again, so whatever resolved the name earlier draws the live
// texture.
void q3dCreateScreenTexture();
// Copies the read buffer's lower-left 800 x 600 into the slot's texture as
// RGBA (a smaller window copies what exists). A slot outside 0 to 7 does
// nothing.
void q3dGrabScreen(int32_t slot);
// Copies the depth buffer's lower-left 512 x 512 into the slot's texture as
// a depth texture, until the next screen grab into it.
void q3dGrabDepth(int32_t slot);
// Makes the q3dGlowSize-square RGBA glow texture with linear filters; a size
// below 1 or above the renderer's largest texture makes none. An existing
// name is kept, as for the screen textures.
void q3dCreateGlowTexture();
// Copies the read buffer's lower-left q3dGlowSize square into the glow
// texture as RGBA.
void q3dGrabGlow();
// The copy routines leave GL_TEXTURE_2D enabled and the copied texture bound.
