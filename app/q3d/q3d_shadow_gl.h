// Stencil shadows drawn: every visible shadow caster's volume counted into
// the stencil buffer by the depth-pass method, for a later pass that draws
// only where the stencil is 0. The window needs stencil bits for the deepest
// overlap of volumes it shows (see wmStencilBits).
#pragma once

#include "app/q3d/q3d_types.h"

// Sets q3dExtrusion from the scene, then for every object that is visible
// and casts shadows, shifted by its animated position when it has position
// keys: the light test, the contour, the volume quads uploaded into
// volumeVertexBuffer and drawn twice through volumeIndexBuffer, front faces
// incrementing and back faces decrementing where the depth test passes. The
// colour and depth buffers are not written. Uses the caller's matrices.
//
// Leaves on: GL_STENCIL_TEST, GL_CULL_FACE (back faces), the GL_LEQUAL depth
// function and GL_DEPTH_TEST, with colour and depth writes, GL_TEXTURE_2D on
// and the stencil operations keeping; lighting and blending off.
void q3dRenderShadowVolumes(_3DQ_SCENE& scene, _3DQ_VECTOR light, float time);
