// The 3D engine's scene file: a flat stream of chunks, each a 20-byte header
// ("Q!", element type, chunk id, count, size, packed size, item index) and its
// data, storing one field of the scene, of a material, an object or a light.
//
// Ownership: the arrays a load reads (materials, objects, every per-object,
// camera and light array, and neighbours whoever builds them) are tagged
// memory; the arrays the precalculation computes come from q3dAlloc. The
// record's caller owns the record and, through q3dFreeScene, those arrays;
// records that share arrays (copies of one loaded record) are freed at most
// once, through one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/q3d/q3d_types.h"

inline constexpr int32_t Q3D_ELEMENT_TYPES = 14;
inline constexpr size_t Q3D_CHUNK_HEADER = 20;

// Bytes of one element of each element type 0 to 13.
extern int32_t q3dChunkSizes[Q3D_ELEMENT_TYPES];
// The version stamped into every file written: 1.2.
extern uint8_t q3dFileVersion[2];

namespace q3d {

// The bytes of a scene file being read, with a read position and what this
// load has done so far: whether chunks 5 and 6 have made the item arrays that
// item chunks store into, and the blocks allocated (with their byte sizes).
struct ChunkReader {
  std::span<const uint8_t> bytes;
  size_t pos = 0;
  bool materialsRead = false;
  bool objectsRead = false;
  std::unordered_map<const void*, size_t> fresh;
};

// A scene file being written.
struct ChunkWriter {
  std::vector<uint8_t> bytes;
  int32_t chunks = 0;
};

// Reads a whole scene file from memory into the record: 0, or -1 when the
// result would break the records' invariants (the record is then as it was).
// The precalculation that ends a load from a file is not run.
int32_t readSceneBytes(_3DQ_SCENE& scene, std::span<const uint8_t> bytes);

// The scene as q3dSaveScene writes it.
std::vector<uint8_t> writeSceneBytes(const _3DQ_SCENE& scene);

// The precalculation a load from a file ends with: q3dLoaderUnitSetup sets
// it to the processor's step and the upload (q3d::precalculateScene); null
// runs none.
using PrecalcHook = void (*)(_3DQ_SCENE& scene);
extern PrecalcHook precalculate;

}  // namespace q3d

// Reads the file into the record and runs the precalculation: 0; -1 when the
// file does not open or its contents are refused (the record is untouched).
int32_t q3dLoadScene(_3DQ_SCENE& scene, std::string_view path);
// Writes the scene as a version 1.2 file: 0, or -1 when it cannot be created.
int32_t q3dSaveScene(const _3DQ_SCENE& scene, std::string_view path);
// Frees every array of the scene once by its own allocator, nulls the
// pointers and zeroes the counts. The particle pool is the particle
// system's and is left alone.
void q3dFreeScene(_3DQ_SCENE& scene);

// Reads the rest of one chunk (after magic, type and id) at the reader's
// position and stores it. 0 when reading goes on, -1 when the file ends
// inside the chunk or the header is hostile (nothing of it is stored).
int32_t q3dReadChunk(_3DQ_SCENE& scene, uint8_t type, uint8_t id, q3d::ChunkReader& in);
// Appends one chunk of count elements of the type from data.
void q3dPutChunk(q3d::ChunkWriter& out, uint8_t type, uint8_t id, const void* data,
                 int32_t item, int32_t count);

// A block of the plain heap, not zero-filled; the tag is not kept.
void* q3dAlloc(size_t bytes, std::string_view tag);
// Returns a block of q3dAlloc to the heap.
void q3dRelease(void* block);
// The text as one log line.
void q3dLoaderMessage(std::string_view text);

void q3dChunkSizesInit();
void q3dLoaderUnitSetup();
