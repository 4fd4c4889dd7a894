// The scene file's reader and writer (see q3d_scene_file.h). A load reads the
// file whole, parses it into a copy of the record and commits the copy only
// when it meets the records' invariants, so a refused file leaves the record
// as it was and frees what it allocated.
#include "app/q3d/q3d_scene_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>

#include "app/q3d/q3d_chunks.h"
#include "app/q3d/q3d_text.h"
#include "app/q3d/q3d_upload.h"
#include "app/registry.h"
#include "platform/posix/fs.h"

namespace {

// Reads and writes a scene as a run of chunks: a mark with type and id, a 16-byte header, then the
// data. The slots table, built from the field and array lists, maps a chunk id to its place in a
// record and serves both directions. A load runs from q3dLoadScene through readSceneBytes and
// q3dReadChunk to the Checker, then to the precalculation hook. ChunkReader's fresh map holds the
// blocks this load allocated and tells them from arrays the caller's record brought along. Chunks
// of materials and objects count only after the chunk that creates their array.
constexpr std::array<int32_t, Q3D_ELEMENT_TYPES> kChunkSizes = {1, 1,  2,  4,  4,  8,  12,
                                                                16, 256, 12, 16, 20, 64, 1};
// Version 1.2, saved as chunks 1 and 2.
constexpr uint8_t kVersion[2] = {1, 2};
constexpr size_t kPathMax = 255;

// none is what a default Slot holds, so an id in no list is recognised by it and passed over.
enum class Kind : uint8_t { none, scene, material, object, light };

// Where a chunk id stores: a field (offset, size) of one kind of record, or an
// array (pointer offset, count offset, tag text).
struct Slot {
  Kind kind = Kind::none;
  bool array = false;
  uint8_t type = 0;
  // From the start of the record; for an array it is where the record keeps the pointer, not the
  // data.
  size_t offset = 0;
  size_t size = 0;
  // Used by the writer. Reading an array does not set its count, which arrives in a chunk of its
  // own.
  size_t countOffset = 0;
  const char* tag = "";
};

#define Q3D_MEMBER_SIZE(T, member) sizeof(static_cast<T*>(nullptr)->member)

// Built on the first call and constant afterwards; ids are one byte, so 256 entries cover them
// without a range check.
const std::array<Slot, 256>& slots() {
  static const std::array<Slot, 256> table = [] {
    std::array<Slot, 256> t{};
#define FIELD(T, K)                                                                     \
  [&](int id, int type, size_t offset, size_t size) {                                   \
    t[id] = Slot{K, false, static_cast<uint8_t>(type), offset, size, 0, ""};             \
  }
    auto sceneField = FIELD(_3DQ_SCENE, Kind::scene);
    auto materialField = FIELD(_3DQ_MATERIAL, Kind::material);
    auto objectField = FIELD(_3DQ_OBJECT, Kind::object);
    auto lightField = FIELD(_3DQ_LIGHT, Kind::light);
#undef FIELD
#define SCENE_X(id, type, f) sceneField(id, type, offsetof(_3DQ_SCENE, f), Q3D_MEMBER_SIZE(_3DQ_SCENE, f));
#define MATERIAL_X(id, type, f) \
  materialField(id, type, offsetof(_3DQ_MATERIAL, f), Q3D_MEMBER_SIZE(_3DQ_MATERIAL, f));
#define OBJECT_X(id, type, f) \
  objectField(id, type, offsetof(_3DQ_OBJECT, f), Q3D_MEMBER_SIZE(_3DQ_OBJECT, f));
#define LIGHT_X(id, type, f) lightField(id, type, offsetof(_3DQ_LIGHT, f), Q3D_MEMBER_SIZE(_3DQ_LIGHT, f));
    // The array lists are entered after the field lists, so an id in both would end up as an
    // array.
    Q3D_SCENE_FIELDS(SCENE_X)
    Q3D_MATERIAL_FIELDS(MATERIAL_X)
    Q3D_OBJECT_FIELDS(OBJECT_X)
    Q3D_LIGHT_FIELDS(LIGHT_X)
#undef SCENE_X
#undef MATERIAL_X
#undef OBJECT_X
#undef LIGHT_X
#define ARRAY_A(T, K)                                                                  \
  [&](int id, int type, size_t offset, size_t countOffset, const char* tag) {          \
    t[id] = Slot{K, true, static_cast<uint8_t>(type), offset, sizeof(void*), countOffset, tag}; \
  }
    auto sceneArray = ARRAY_A(_3DQ_SCENE, Kind::scene);
    auto objectArray = ARRAY_A(_3DQ_OBJECT, Kind::object);
    auto lightArray = ARRAY_A(_3DQ_LIGHT, Kind::light);
#undef ARRAY_A
#define SCENE_A(id, type, p, n, tag) sceneArray(id, type, offsetof(_3DQ_SCENE, p), offsetof(_3DQ_SCENE, n), tag);
#define OBJECT_A(id, type, p, n, tag) \
  objectArray(id, type, offsetof(_3DQ_OBJECT, p), offsetof(_3DQ_OBJECT, n), tag);
#define LIGHT_A(id, type, p, n, tag) lightArray(id, type, offsetof(_3DQ_LIGHT, p), offsetof(_3DQ_LIGHT, n), tag);
    Q3D_SCENE_ARRAYS(SCENE_A)
    Q3D_OBJECT_ARRAYS(OBJECT_A)
    Q3D_LIGHT_ARRAYS(LIGHT_A)
#undef SCENE_A
#undef OBJECT_A
#undef LIGHT_A
    return t;
  }();
  return table;
}

// Every field's size must be its element type's size: the writer stores a
// field as one element and the reader copies at most the field.
#define STATIC_SIZE(T, id, type, f) \
  static_assert(Q3D_MEMBER_SIZE(T, f) == static_cast<size_t>(kChunkSizes[type]), #f);
#define SCENE_S(id, type, f) STATIC_SIZE(_3DQ_SCENE, id, type, f)
#define MATERIAL_S(id, type, f) STATIC_SIZE(_3DQ_MATERIAL, id, type, f)
#define OBJECT_S(id, type, f) STATIC_SIZE(_3DQ_OBJECT, id, type, f)
#define LIGHT_S(id, type, f) STATIC_SIZE(_3DQ_LIGHT, id, type, f)
Q3D_SCENE_FIELDS(SCENE_S)
Q3D_MATERIAL_FIELDS(MATERIAL_S)
Q3D_OBJECT_FIELDS(OBJECT_S)
Q3D_LIGHT_FIELDS(LIGHT_S)
#undef SCENE_S
#undef MATERIAL_S
#undef OBJECT_S
#undef LIGHT_S
#undef STATIC_SIZE

int32_t readI32(const uint8_t* p) {
  // Little-endian whatever the host, and fit for unaligned data: 2C 01 00 00 gives 300 and FF FF
  // FF FF gives -1. The shifts are done unsigned so the top byte cannot overflow a signed value.
  uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return static_cast<int32_t>(v);
}

// The reverse of readI32: 300 is stored as 2C 01 00 00. Four writable bytes are needed at the
// target.
void putI32(uint8_t* at, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Longer paths are cut, not refused: of 300 characters the first 255 are opened.
std::string_view cutPath(std::string_view path) { return path.substr(0, kPathMax); }

// The offset must come from the Slot of this very kind of record, since nothing here checks what
// lies there.
template <class P>
P& pointerAt(void* record, size_t offset) {
  return *reinterpret_cast<P*>(static_cast<uint8_t*>(record) + offset);
}

void freeFresh(q3d::ChunkReader& in, void* block) {
  auto it = in.fresh.find(block);
  // A null pointer or an array carried over from the caller's record is not in the map and stays
  // untouched; the caller still needs it if the file is refused.
  if (it == in.fresh.end()) return;
  in.fresh.erase(it);
  // Works on a local copy of the pointer, so the record's field still holds the old address and
  // the caller has to overwrite it.
  app::memFree(&block);
}

// A zero-filled tagged block of this load; null for 0 bytes. The production's
// allocator keeps the tag whole in the block's info, so a leak report names
// the array ("s materials").
void* allocFresh(q3d::ChunkReader& in, size_t bytes, const std::string& tag) {
  if (bytes == 0) return nullptr;
  void* block = app::memGet(bytes, tag.c_str());
  // The size is kept because the Checker works out from it how many elements the block can hold.
  if (block) in.fresh.emplace(block, bytes);
  return block;
}

// Frees the arrays this load made for the items of a materials or objects
// array that this load also made, before it is replaced.
void freeFreshObjects(q3d::ChunkReader& in, _3DQ_OBJECT* objects, int32_t count) {
  // The items of an array from the caller's record own arrays that the record still uses, so those
  // are left alone.
  if (!objects || !in.fresh.count(objects)) return;
  for (int32_t i = 0; i < count; ++i) {
#define FREE_A(id, type, p, n, tag) freeFresh(in, objects[i].p);
    Q3D_OBJECT_ARRAYS(FREE_A)
#undef FREE_A
  }
}

std::string dropped(uint8_t id, std::string_view why) {
  return "Chunk " + std::to_string(id) + " dropped: " + std::string(why);
}

// The record a chunk of this kind and item stores into, or null (logged).
void* target(_3DQ_SCENE& scene, Kind kind, uint8_t id, int32_t item, q3d::ChunkReader& in) {
  const auto outside = [&](int32_t count) {
    q3dLoaderMessage(dropped(id, "item " + std::to_string(item) + " outside 0 to " +
                                     std::to_string(count - 1)));
    return nullptr;
  };
  switch (kind) {
    case Kind::scene:
      return &scene;
    case Kind::material:
      // The working copy is shallow, so until this load has made its own array the items are the
      // caller's. Storing into them would alter the record even if the file is refused later. The
      // objects follow the same rule.
      if (!in.materialsRead) return q3dLoaderMessage(dropped(id, "before the materials")), nullptr;
      if (item < 0 || item >= scene.materialCount || !scene.materials) return outside(scene.materialCount);
      return &scene.materials[item];
    case Kind::object:
      if (!in.objectsRead) return q3dLoaderMessage(dropped(id, "before the objects")), nullptr;
      if (item < 0 || item >= scene.objectCount || !scene.objects) return outside(scene.objectCount);
      return &scene.objects[item];
    case Kind::light:
      // Lights are held in the scene record itself, so they need no earlier chunk.
      if (item < 0 || item >= Q3D_LIGHTS) return outside(Q3D_LIGHTS);
      return &scene.lights[item];
    case Kind::none:
      break;
  }
  return nullptr;
}

// Chunks 5 and 6: the count, then a fresh zero-filled item array.
void storeItems(_3DQ_SCENE& scene, uint8_t id, std::span<const uint8_t> data, q3d::ChunkReader& in) {
  const bool materials = id == 5;
  // Starts from the present count because a chunk shorter than four bytes replaces just the
  // leading bytes.
  int32_t count = materials ? scene.materialCount : scene.objectCount;
  std::memcpy(&count, data.data(), std::min(data.size(), sizeof count));
  const int32_t bound = materials ? Q3D_MAX_MATERIALS : Q3D_MAX_OBJECTS;
  // Comes before the allocation, so a negative or huge count cannot reach the size calculation. A
  // refused chunk leaves the present array in place.
  if (count < 0 || count > bound) {
    q3dLoaderMessage(dropped(id, "count " + std::to_string(count) + " outside 0 to " +
                                     std::to_string(bound)));
    return;
  }
  const std::string name(q3dStrView(scene.name));
  if (materials) {
    freeFresh(in, scene.materials);
    scene.materials = static_cast<_3DQ_MATERIAL*>(
        allocFresh(in, size_t(count) * sizeof(_3DQ_MATERIAL), name + " materials"));
    // A count of 0 and a failed allocation both end as a null array with count 0, so later item
    // chunks are turned away as outside.
    scene.materialCount = scene.materials ? count : 0;
    in.materialsRead = true;
  } else {
    // Must precede the release of the objects array, which holds the pointers to these blocks, and
    // needs the old count.
    freeFreshObjects(in, scene.objects, scene.objectCount);
    freeFresh(in, scene.objects);
    scene.objects = static_cast<_3DQ_OBJECT*>(
        allocFresh(in, size_t(count) * sizeof(_3DQ_OBJECT), name + " objects"));
    scene.objectCount = scene.objects ? count : 0;
    in.objectsRead = true;
  }
}

// Uses the names as read so far: a scene s with an object o gives "s o" followed by the tag, and a
// name chunk that comes later does not change a tag already given.
std::string arrayTag(const _3DQ_SCENE& scene, Kind kind, const void* record, const char* tag) {
  std::string text(q3dStrView(scene.name));
  if (kind == Kind::object) (text += ' ') += q3dStrView(static_cast<const _3DQ_OBJECT*>(record)->name);
  if (kind == Kind::light) (text += ' ') += q3dStrView(static_cast<const _3DQ_LIGHT*>(record)->name);
  return text + tag;
}

// --- The invariants a load must leave ---------------------------------------

struct Checker {
  // The record as it was before the load; its counts tell how long the carried arrays are.
  const _3DQ_SCENE& before;
  const q3d::ChunkReader& in;
  // What the first failed check found, for the log line.
  std::string fault;

  // Elements the array holds: its allocated bytes when this load made it,
  // else the count the record had for it.
  int64_t held(const void* p, int type, int64_t carried) const {
    if (!p) return 0;
    // Rounds down: a block of 40 bytes holds 3 elements of type 6 (12 bytes), so a count of 3
    // passes and 4 is refused.
    auto it = in.fresh.find(p);
    return it == in.fresh.end() ? carried : int64_t(it->second / size_t(kChunkSizes[type]));
  }

  // A count must lie in range even when the array is absent. With required false an absent array
  // then passes; with required true it passes just for a count of 0.
  bool need(const std::string& what, int32_t count, const void* p, int type, int64_t carried,
            bool required) {
    if (count < 0 || count > Q3D_MAX_ELEMENTS) return fail(what + " count " + std::to_string(count));
    if (!p && !required) return true;
    if (count > 0 && held(p, type, carried) < count) return fail(what + " shorter than its count");
    return true;
  }

  bool fail(std::string text) {
    fault = std::move(text);
    return false;
  }

  // Every entry below `below` (and -1 too in a neighbour list). A single
  // unsigned compare per entry keeps the pass over large lists cheap: with
  // neighbours, v + 1 maps -1 to 0 and everything negative beyond it high.
  bool faces(const std::string& what, const _3DQ_FACE* f, int32_t n, int32_t below, bool neighbours) {
    // need has already shown that n faces are there, so the pass below stays within the block.
    if (!f || n <= 0) return true;
    const auto* v = reinterpret_cast<const int32_t*>(f);
    const size_t entries = size_t(n) * 3;
    const uint32_t shift = neighbours ? 1u : 0u;
    const uint32_t limit = uint32_t(below) + shift;
    bool bad = false;
    // With below 10 and neighbours the limit is 11: -1 becomes 0 and 9 becomes 10, both good,
    // while 10 becomes 11 and -2 wraps to 4294967295, both bad.
    for (size_t i = 0; i < entries; ++i) bad |= uint32_t(v[i]) + shift >= limit;
    if (!bad) return true;
    // Runs just when a bad entry is known to exist, so the search needs no end test. The message
    // gives the face, i / 3, and the value found.
    size_t i = 0;
    while (uint32_t(v[i]) + shift < limit) ++i;
    return fail(what + " entry " + std::to_string(i / 3) + " names " + std::to_string(v[i]));
  }

  bool object(const _3DQ_OBJECT& o, bool carried) {
    const std::string name = "object " + std::string(q3dStrView(o.name)) + ",";
    // In a carried object no chunk of this load can have changed the counts, so they describe its
    // arrays. Objects made by this load started zero-filled and can claim nothing beyond their
    // fresh blocks.
    const auto c = [&](int32_t n) { return carried ? int64_t(n) : int64_t(0); };
    // The lengths must hold before the index checks further down, which read the arrays up to
    // these counts.
    if (!need(name + " strip", o.stripLength, o.strip, 2, c(o.stripLength), true) ||
        !need(name + " vertices", o.vertexCount, o.vertices, 6, c(o.vertexCount), true) ||
        !need(name + " faces", o.faceCount, o.faces, 9, c(o.faceCount), true) ||
        !need(name + " original faces", o.faceCount, o.origFaces, 9, c(o.faceCount), false) ||
        !need(name + " neighbours", o.faceCount, o.neighbours, 9, c(o.faceCount), false) ||
        !need(name + " position keys", o.posKeyCount, o.posKeys, 10, c(o.posKeyCount), true) ||
        !need(name + " rotation keys", o.rotKeyCount, o.rotKeys, 11, c(o.rotKeyCount), true) ||
        !need(name + " scale keys", o.scaleKeyCount, o.scaleKeys, 10, c(o.scaleKeyCount), true))
      return false;
    // The flags decide: a set flag demands a full array, while without it the array is not looked
    // at.
    if ((o.hasColors && !need(name + " colours", o.vertexCount, o.colors, 6, c(o.vertexCount), true)) ||
        (o.hasUVs && !need(name + " UVs", o.vertexCount, o.uvs, 5, c(o.vertexCount), true)) ||
        (o.hasNormals && !need(name + " normals", o.vertexCount, o.normals, 6, c(o.vertexCount), true)))
      return false;
    // Faces name vertices, neighbours name faces, hence the different bounds.
    if (!faces(name + " faces", o.faces, o.faceCount, o.vertexCount, false) ||
        !faces(name + " original faces", o.origFaces, o.faceCount, o.vertexCount, false) ||
        !faces(name + " neighbours", o.neighbours, o.faceCount, o.faceCount, true))
      return false;
    for (int32_t i = 0; o.strip && i < o.stripLength; ++i)
      if (o.strip[i] >= o.vertexCount)
        return fail(name + " strip entry " + std::to_string(i) + " names " + std::to_string(o.strip[i]));
    return true;
  }

  bool scene(const _3DQ_SCENE& s) {
    if (s.materialCount < 0 || s.materialCount > Q3D_MAX_MATERIALS || (s.materialCount > 0 && !s.materials))
      return fail("materials");
    if (s.objectCount < 0 || s.objectCount > Q3D_MAX_OBJECTS || (s.objectCount > 0 && !s.objects))
      return fail("objects");
    // A file may change a count without sending the array. With 5 keys in the record before, a new
    // count of 8 and no key chunk is refused, because the carried array holds just 5.
    if (!need("camera positions", s.cameraPosKeyCount, s.cameraPosKeys, 10, before.cameraPosKeyCount, true) ||
        !need("camera target positions", s.cameraTargetKeyCount, s.cameraTargetKeys, 10,
              before.cameraTargetKeyCount, true))
      return false;
    for (int i = 0; i < Q3D_LIGHTS; ++i)
      if (!need("light " + std::to_string(i) + " positions", s.lights[i].keyCount, s.lights[i].keys, 10,
                before.lights[i].keyCount, true))
        return false;
    // One answer for the whole array: either this load made it, or its items are unchanged from
    // before.
    const bool carried = !in.fresh.count(s.objects);
    for (int32_t i = 0; i < s.objectCount; ++i)
      if (!object(s.objects[i], carried)) return false;
    return true;
  }
};

}  // namespace

// The writable table that q3dReadChunk and q3dPutChunk use; the Checker goes by the constant one.
// q3dChunkSizesInit sets it back.
int32_t q3dChunkSizes[Q3D_ELEMENT_TYPES] = {1, 1, 2, 4, 4, 8, 12, 16, 256, 12, 16, 20, 64, 1};
// What a save writes as chunks 1 and 2; q3dLoaderUnitSetup sets it back.
uint8_t q3dFileVersion[2] = {kVersion[0], kVersion[1]};

namespace q3d {

// Null until q3dLoaderUnitSetup installs it; a load before that skips the precalculation.
PrecalcHook precalculate = nullptr;

int32_t readSceneBytes(_3DQ_SCENE& scene, std::span<const uint8_t> bytes) {
  ChunkReader in;
  in.bytes = bytes;
  // A shallow copy: its pointers are the caller's arrays until chunks replace them.
  _3DQ_SCENE copy = scene;
  while (bytes.size() - in.pos >= 4) {
    const uint8_t* p = bytes.data() + in.pos;
    in.pos += 4;
    // Without the mark the search moves on by four bytes, so a later chunk is found only at a
    // multiple of four from here.
    if (p[0] != 'Q' || p[1] != '!') continue;
    // A chunk that runs past the end stops the reading, but what came before it is kept and still
    // goes to the check.
    if (q3dReadChunk(copy, p[2], p[3], in) < 0) break;
  }
  Checker check{scene, in, {}};
  if (!check.scene(copy)) {
    // The blocks go one at a time from the front, because freeFresh erases the entry it frees.
    q3dLoaderMessage("Scene refused: " + check.fault);
    while (!in.fresh.empty()) freeFresh(in, const_cast<void*>(in.fresh.begin()->first));
    return -1;
  }
  // From here the fresh blocks belong to the caller's record.
  scene = copy;
  return 0;
}

std::vector<uint8_t> writeSceneBytes(const _3DQ_SCENE& scene) {
  ChunkWriter out;
  const auto& table = slots();
  const auto field = [&](uint8_t id, const void* record, int32_t item) {
    const Slot& s = table[id];
    q3dPutChunk(out, s.type, id, static_cast<const uint8_t*>(record) + s.offset, item, 1);
  };
  // An array is written with its count; an absent one with a count above 0,
  // or a negative count, would have no bytes to give and is left out.
  const auto array = [&](uint8_t id, const void* record, int32_t item, bool when) {
    const Slot& s = table[id];
    const auto* base = static_cast<const uint8_t*>(record);
    const int32_t count = *reinterpret_cast<const int32_t*>(base + s.countOffset);
    const void* data = *reinterpret_cast<const void* const*>(base + s.offset);
    if (!when || count < 0 || (count > 0 && !data)) return;
    q3dPutChunk(out, s.type, id, data, item, count);
  };

  // Written first so that its value lies at a known place when the total is filled in.
  const int32_t zero = 0;
  q3dPutChunk(out, 3, 87, &zero, 0, 1);  // the chunk count, filled in at the end
  q3dPutChunk(out, 1, 1, &q3dFileVersion[0], 0, 1);
  q3dPutChunk(out, 1, 2, &q3dFileVersion[1], 0, 1);
// The three ids already written are skipped. The scene's fields go out ahead of the materials and
// objects because the reader drops an item's chunk until its array exists.
#define SCENE_W(id, type, f) \
  if (id != 87 && id != 1 && id != 2) field(id, &scene, 0);
  Q3D_SCENE_FIELDS(SCENE_W)
#undef SCENE_W
  for (int32_t i = 0; scene.materials && i < scene.materialCount; ++i) {
#define MATERIAL_W(id, type, f) field(id, &scene.materials[i], i);
    Q3D_MATERIAL_FIELDS(MATERIAL_W)
#undef MATERIAL_W
  }
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    const _3DQ_OBJECT& o = scene.objects[i];
// Chunks 80 and 81 are left out of a saved object.
#define OBJECT_W(id, type, f) \
  if (id != 80 && id != 81) field(id, &o, i);
    Q3D_OBJECT_FIELDS(OBJECT_W)
#undef OBJECT_W
    for (uint8_t id : {50, 51, 52, 99, 86}) array(id, &o, i, true);
    // Follows the flags just as the Checker does, so an array left out here is one a load does not
    // demand.
    array(53, &o, i, o.hasColors);
    array(54, &o, i, o.hasUVs);
    array(55, &o, i, o.hasNormals);
    array(56, &o, i, o.posKeyCount > 0);
    array(57, &o, i, o.rotKeyCount > 0);
    array(58, &o, i, o.scaleKeyCount > 0);
  }
  array(70, &scene, 0, scene.cameraPosKeyCount > 0);
  array(71, &scene, 0, scene.cameraTargetKeyCount > 0);
  for (int32_t i = 0; i < Q3D_LIGHTS; ++i) {
#define LIGHT_W(id, type, f) field(id, &scene.lights[i], i);
    Q3D_LIGHT_FIELDS(LIGHT_W)
#undef LIGHT_W
    array(79, &scene.lights[i], i, scene.lights[i].keyCount > 0);
  }
  // The total includes the count chunk itself. Its value starts right after the first chunk's
  // header and is overwritten in little-endian order.
  const auto count = static_cast<uint32_t>(out.chunks);
  for (int i = 0; i < 4; ++i) out.bytes[Q3D_CHUNK_HEADER + i] = static_cast<uint8_t>(count >> (8 * i));
  return std::move(out.bytes);
}

}  // namespace q3d

// The caller has consumed the four mark bytes. Returns -1 when the header or data does not fit in
// the bytes left or a size is negative; a chunk merely dropped gives 0, so reading goes on.
int32_t q3dReadChunk(_3DQ_SCENE& scene, uint8_t type, uint8_t id, q3d::ChunkReader& in) {
  if (in.bytes.size() - in.pos < 16) return -1;
  const uint8_t* h = in.bytes.data() + in.pos;
  const int32_t count = readI32(h), size = readI32(h + 4), packed = readI32(h + 8), item = readI32(h + 12);
  if (size < 0 || packed < 0) return -1;
  // A packed chunk takes up its packed size in the file, and that is the length to step over.
  const size_t length = packed ? size_t(packed) : size_t(size);
  if (in.bytes.size() - in.pos - 16 < length) return -1;
  // Moved before the chunk is judged, so each return of 0 below leaves the position at the next
  // chunk.
  in.pos += 16 + length;
  if (type >= Q3D_ELEMENT_TYPES) return 0;  // no such element type: passed over
  // Multiplied in 64 bits so a large count cannot overflow. A mismatch is only logged; storing
  // goes by the size in the header, not the count.
  if (int64_t(count) * q3dChunkSizes[type] != size) q3dLoaderMessage("Chunk size corruption !");
  if (packed) return 0;  // no unpacking exists: the chunk stores nothing
  const std::span<const uint8_t> data(h + 16, length);

  const Slot& slot = slots()[id];
  if (slot.kind == Kind::none) return 0;
  void* record = target(scene, slot.kind, id, item, in);
  if (!record) return 0;
  // These two bring a count but create an array, so they are taken out before the plain field
  // copy.
  if (id == 5 || id == 6) {
    storeItems(scene, id, data, in);
  } else if (!slot.array) {
    // Bounded by both sides: surplus data is ignored, and a short chunk leaves the field's
    // remaining bytes as they were.
    std::memcpy(static_cast<uint8_t*>(record) + slot.offset, data.data(), std::min(data.size(), slot.size));
  } else {
    void*& field = pointerAt<void*>(record, slot.offset);
    // A second chunk for the same array replaces the first and frees it, while an array from the
    // caller's record survives this.
    freeFresh(in, field);
    field = allocFresh(in, data.size(), arrayTag(scene, slot.kind, record, slot.tag));
    if (field) std::memcpy(field, data.data(), data.size());
  }
  return 0;
}

void q3dPutChunk(q3d::ChunkWriter& out, uint8_t type, uint8_t id, const void* data, int32_t item,
                 int32_t count) {
  // An unknown type has no element size and is written as a header without data.
  const int64_t size = type < Q3D_ELEMENT_TYPES ? int64_t(count) * q3dChunkSizes[type] : 0;
  std::array<uint8_t, 20> header{'Q', '!', type, id};
  // Count, size, packed size, item, in the order q3dReadChunk takes them. Three elements of type 6
  // give a size of 36 and a chunk of 56 bytes.
  putI32(&header[4], count);
  putI32(&header[8], static_cast<int32_t>(size));
  putI32(&header[12], 0);
  putI32(&header[16], item);
  // Room for the whole chunk at once, growing by at least half so a scene of
  // many small chunks is not copied over and over.
  auto& b = out.bytes;
  const size_t need = b.size() + header.size() + static_cast<size_t>(std::max<int64_t>(size, 0));
  if (need > b.capacity()) b.reserve(std::max(need, b.capacity() + b.capacity() / 2));
  b.insert(b.end(), header.begin(), header.end());
  // data may be null when there are no elements, so it is not touched then.
  if (size > 0) {
    const auto* p = static_cast<const uint8_t*>(data);
    b.insert(b.end(), p, p + size);
  }
  ++out.chunks;
}

int32_t q3dLoadScene(_3DQ_SCENE& scene, std::string_view path) {
  path = cutPath(path);
  q3dLoaderMessage("[3dq] load: " + std::string(path));
  FILE* f = plat::openStream(path, "rb");
  if (!f) {
    q3dLoaderMessage("File (" + std::string(path) + ") not found.");
    return -1;
  }
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  // A refused file ends here, before the precalculation, with the record unchanged.
  if (q3d::readSceneBytes(scene, bytes) < 0) return -1;
  // The precalculation that drawing needs ends every load from a file.
  if (q3d::precalculate) q3d::precalculate(scene);
  return 0;
}

int32_t q3dSaveScene(const _3DQ_SCENE& scene, std::string_view path) {
  const std::vector<uint8_t> bytes = q3d::writeSceneBytes(scene);
  return q3d::writeFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void q3dFreeScene(_3DQ_SCENE& scene) {
  // Records copied from one another may share arrays, so each address is released once and later
  // fields that hold it are just set to null.
  std::unordered_set<void*> freed;
  // Tagged arrays read from the file (and neighbours, whoever built them).
  const auto tagged = [&](auto*& p) {
    if (p && freed.insert(p).second) {
      void* block = p;
      app::memFree(&block);
    }
    p = nullptr;
  };
  // Arrays the precalculation computed.
  const auto heap = [&](auto*& p) {
    // Kept apart from the tagged arrays because these blocks come from q3dAlloc and must go back
    // through q3dRelease.
    if (p && freed.insert(p).second) q3dRelease(p);
    p = nullptr;
  };
  for (_3DQ_LIGHT& light : scene.lights) {
    tagged(light.keys);
    light.keyCount = 0;
  }
  // The arrays of the objects go first, since their pointers are stored in the objects array
  // released further down.
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    _3DQ_OBJECT& o = scene.objects[i];
#define FREE_A(id, type, p, n, tag) tagged(o.p);
    Q3D_OBJECT_ARRAYS(FREE_A)
#undef FREE_A
    heap(o.centres);
    heap(o.facePlanes);
    heap(o.lightFacing);
    heap(o.contour);
    heap(o.faceNormals);
    heap(o.tangents);
    heap(o.binormals);
  }
  tagged(scene.cameraPosKeys);
  tagged(scene.cameraTargetKeys);
  heap(scene.cameraPosEase);
  heap(scene.cameraTargetEase);
  tagged(scene.materials);
  tagged(scene.objects);
  heap(scene.volumeVertices);
  heap(scene.volumeIndices);
  // With null pointers and zero counts the record can be freed again or loaded into without harm.
  scene.materialCount = scene.objectCount = 0;
  scene.cameraPosKeyCount = scene.cameraTargetKeyCount = 0;
  scene.maxFaces = scene.volumeQuadCount = 0;
}

// malloc may return null for 0 bytes, which a caller would take for a failure, so at least one
// byte is asked for. The block is not cleared.
void* q3dAlloc(size_t bytes, std::string_view) { return std::malloc(bytes ? bytes : 1); }

void q3dRelease(void* block) { std::free(block); }

void q3dLoaderMessage(std::string_view text) { SYS_LogLn(text); }

void q3dChunkSizesInit() { std::copy(kChunkSizes.begin(), kChunkSizes.end(), q3dChunkSizes); }

// Has to run before the first load, or the scene arrives without the precalculation that drawing
// needs.
void q3dLoaderUnitSetup() {
  q3dFileVersion[0] = kVersion[0];
  q3dFileVersion[1] = kVersion[1];
  q3d::precalculate = q3d::precalculateScene;
}
