// The processor's part of the precalculation that ends a scene load: camera
// tangents, per-material and per-object resets, pass and face maxima, face
// normals and centres, per-vertex tangents and binormals, the neighbour table
// of files before 1.2, and the scene's shadow-volume arrays with the quad
// indices filled and the extrusion set. Buffer objects are not made here.
//
// Arrays it computes come from q3dAlloc (tangents and binormals zero-filled;
// the rest written before they are read, facePlanes never). A neighbour table
// it builds is tagged memory like the one a file supplies, and an object with
// faces but no table after loading gets one of -1, since the contour reads
// it. A record loaded into again without q3dFreeScene keeps its previous
// computed arrays unreleased, as the loader does with arrays a file replaces:
// copies of a record may still share them.
//
// An allocation that fails ends the process with exit code 1 after a log line.
#pragma once

#include <cstdint>

#include "app/q3d/q3d_types.h"

// The vector (u, v, 0).
_3DQ_VECTOR q3dUVToVector(_3DQ_TEXTCOORD uv);

// The tangent and binormal of the triangle Pa, Pb, Pc with texture vectors
// ta, tb, tc, one axis at a time. On entry the pair holds the previous face's
// result: an axis whose system is degenerate (|n.x| at most 1e-5) keeps it.
void q3dFaceTangents(_3DQ_VECTOR pa, _3DQ_VECTOR pb, _3DQ_VECTOR pc, _3DQ_VECTOR ta, _3DQ_VECTOR tb,
                     _3DQ_VECTOR tc, _3DQ_VECTOR& tangent, _3DQ_VECTOR& binormal);

// Fills the object's neighbours (faceCount faces) from origFaces: two faces
// are neighbours across edges that join the same two vertices. With several
// candidates the result is that of taking every pair of faces i < j in
// ascending order, each edge of i still open against each edge of j. Without
// origFaces every neighbour is -1. The object meets the records' invariants.
void q3dBuildConnectivity(_3DQ_OBJECT& object);

namespace q3d {

// The processor's step of the precalculation (q3dLoadScene's hook).
void precalculateCpu(_3DQ_SCENE& scene);

}  // namespace q3d
