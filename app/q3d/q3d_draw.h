// The 3D engine's object drawers: the standard drawer every scene pass uses,
// the per-vertex-colour drawer of the eye-light pass, an edge drawer for
// debugging and the flat black drawer of the flare test's occluder pass.
//
// Each draws one object of a loaded scene (its buffer objects uploaded) by
// index. An index outside 0 to objectCount - 1, or an object whose material
// lies outside the scene's materials, draws nothing and touches no GL state
// (the edge drawer sets its line width and depth function first). Otherwise
// the drawer returns with the modelview matrix selected and as it found it.
#pragma once

#include <cstdint>

#include "app/q3d/q3d_types.h"

// Fog, transform (animated translation, pivot rotation, global offset,
// q3dScale), distance rule, culling, lighting, texture, material colours,
// texture matrix with scroll, the face list from the buffers (cut by
// q3dFaceFraction) and the environment pass.
void q3dDrawObject(const _3DQ_SCENE& scene, int32_t index, float time);
// As q3dDrawObject without fog, offset, scale, anisotropy, scroll, face
// fraction or environment pass; colours per vertex, or the diffuse colour
// scaled by the scene's sceneFactor for a sceneLit object.
void q3dDrawObjectColors(const _3DQ_SCENE& scene, int32_t index, float time);
// Every face edge as a 2-pixel line of one grey level, at the animated
// position.
void q3dDrawObjectEdges(const _3DQ_SCENE& scene, int32_t index, float time, float grey);
// The object in flat black from client memory (the strip when rendermode is
// 1, else the face list), at the animated position.
void q3dDrawObjectBlack(const _3DQ_SCENE& scene, int32_t index, float time);

namespace q3d {

// The object at index whose material is within the scene; null otherwise.
const _3DQ_OBJECT* drawable(const _3DQ_SCENE& scene, int32_t index);
// The number of indices the standard drawer draws for faceCount faces at
// the fraction: all of them below 0.0, else Trunc(fraction x faceCount)
// faces clamped to 0 .. faceCount (NaN draws none), times 3.
int64_t fractionIndices(float fraction, int32_t faceCount);
// The object's position for flares and drawing: pivot plus the animated
// translation when it has position keys.
_3DQ_VECTOR animatedPivot(const _3DQ_SCENE& scene, int32_t index, float time);

}  // namespace q3d
