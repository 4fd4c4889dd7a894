// The processor's side of stencil shadows: the face accessors through which
// the neighbour table is built and read, the light test, the contour search
// and the extrusion of contour edges into volume quads.
//
// Edge k of a face runs from its corner k to corner (k + 1) mod 3; its
// neighbour is neighbours[f][k], -1 for none. The accessors take k as a
// non-negative edge or corner number and use it modulo 3.
#pragma once

#include <cstdint>

#include "app/q3d/q3d_types.h"

int32_t q3dFaceVertexOrig(const _3DQ_OBJECT& object, int32_t face, int32_t k);
int32_t q3dFaceVertex(const _3DQ_OBJECT& object, int32_t face, int32_t k);
int32_t q3dFaceNeighbour(const _3DQ_OBJECT& object, int32_t face, int32_t k);
void q3dSetFaceNeighbour(_3DQ_OBJECT& object, int32_t face, int32_t k, int32_t value);

// Flags every face whose normal points away from the light at L, for the
// object shifted by offset: faceNormals[f] . (centres[f] + offset - L) > 0.
void q3dLightFacing(_3DQ_OBJECT& object, _3DQ_VECTOR light, _3DQ_VECTOR offset);
// Marks the edges of flagged faces whose neighbour is missing or unflagged.
void q3dFindContour(_3DQ_OBJECT& object);
// Appends one quad per contour edge to the scene's volumeVertices, counted
// in volumeQuadCount: the edge's ends A, B (shifted by offset) and their
// extrusions away from the light by q3dExtrusion, stored A, A', B', B. Quads
// beyond the room the precalculation made (three per face of the scene) are
// not stored.
void q3dBuildShadowVolume(_3DQ_SCENE& scene, const _3DQ_OBJECT& object, _3DQ_VECTOR light,
                          _3DQ_VECTOR offset);
