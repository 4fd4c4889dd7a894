// The GL half of a scene's precalculation: the buffer objects that drawing
// and the shadow volumes read. Needs a current context with the
// buffer-object entry points fetched (glInitExt).
#pragma once

#include <cstdint>

#include "app/q3d/q3d_types.h"

namespace q3d {

// Faces of the whole scene, in 64 bits.
int64_t sceneFaceTotal(const _3DQ_SCENE& scene);

// Generates volumeIndexBuffer and uploads 72 x total bytes of volumeIndices
// (when present) for dynamic drawing, generates volumeVertexBuffer without
// data, then per object generates and fills (static drawing) vertexBuffer,
// faceBuffer, normalBuffer (with normals) and uvBuffer (with uvs and a
// textured material). Every name is generated even when no data goes into
// it; the last buffers stay bound. Without the buffer-object entry points
// (glInitExt not run) nothing is made.
void uploadScene(_3DQ_SCENE& scene);

}  // namespace q3d

namespace q3d {

// The precalculation that ends a load from a file (the loader's hook): the
// processor's step, then the upload.
void precalculateScene(_3DQ_SCENE& scene);

}  // namespace q3d
