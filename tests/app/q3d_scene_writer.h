// The tests' scene writer: raw chunks with any header values, written without
// the engine's writer, a full scene written in the file's chunk order, and
// sample scenes (a cube on a camera path, an emitter, a flare, a shadow
// caster over a floor) that own their arrays.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "app/q3d/q3d_types.h"

namespace q3dtest {

// Gives the bytes that one element of a chunk type takes, with the type byte as index: type 6
// takes 12 (three floats), type 8 takes 256 (a short string), type 12 takes 64 (a matrix). A type
// above 13 gives 0, so chunk() then writes a header with size 0 and no data.
inline int32_t elementSize(uint8_t type) {
  static const int32_t sizes[14] = {1, 1, 2, 4, 4, 8, 12, 16, 256, 12, 16, 20, 64, 1};
  return type < 14 ? sizes[type] : 0;
}

// Builds a byte stream one chunk after another. chunk(), array(), value() and text() all go
// through raw(), the one place that writes a header and counts it, so chunks stays equal to the
// headers written.
class ChunkBytes {
 public:
  std::vector<uint8_t> bytes;
  int32_t chunks = 0;

  // Any header at all, followed by n data bytes.
  void raw(uint8_t type, uint8_t id, int32_t count, int32_t size, int32_t packed, int32_t item,
           const void* data, size_t n, const char* magic = "Q!") {
    // The header is 20 bytes: two of magic, the type, the id, then four 32-bit integers. Nothing
    // ties count or size to n, which lets a test write a header that disagrees with its data.
    bytes.push_back(uint8_t(magic[0]));
    bytes.push_back(uint8_t(magic[1]));
    bytes.push_back(type);
    bytes.push_back(id);
    for (int32_t v : {count, size, packed, item}) i32(v);
    const auto* p = static_cast<const uint8_t*>(data);
    // With n at 0 the data pointer may be null, as for an empty array, and is left alone.
    if (n) bytes.insert(bytes.end(), p, p + n);
    ++chunks;
  }
  // A well-formed chunk of count elements.
  void chunk(uint8_t type, uint8_t id, int32_t item, int32_t count, const void* data) {
    // The byte count comes from the type alone, so data must hold count elements of that width:
    // three elements of type 6 read 36 bytes.
    const size_t n = size_t(count) * size_t(elementSize(type));
    raw(type, id, count, int32_t(n), 0, item, data, n);
  }
  // An array chunk; one absent with a count above 0 is left out.
  void array(uint8_t type, uint8_t id, int32_t item, int32_t count, const void* data) {
    // A count of 0 needs no pointer and still writes an empty chunk; a negative count writes
    // nothing.
    if (count >= 0 && (count == 0 || data)) chunk(type, id, item, count, data);
  }
  template <class T>
  void value(uint8_t type, uint8_t id, int32_t item, const T& v) {
    // The bytes copied follow type, not T, so sizeof(T) has to agree with elementSize(type), as a
    // float does under type 4.
    chunk(type, id, item, 1, &v);
  }
  void text(uint8_t id, int32_t item, std::string_view s) {
    q3dShortString t{};
    t.length = uint8_t(s.size());
    std::memcpy(t.text, s.data(), s.size());
    value(8, id, item, t);
  }
  // Adds stray bytes without touching chunks, so a count taken from it still means headers only.
  void rubbish(size_t n, uint8_t byte = 0x55) { bytes.insert(bytes.end(), n, byte); }
  void i32(int32_t v) {
    // Lowest byte first whatever the host's order; the unsigned cast makes the shift work on the
    // bit pattern of a negative value. 300 gives 2C 01 00 00.
    for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(uint32_t(v) >> (8 * i)));
  }
};

// The scene in the file's chunk order, stamped 1.2, chunk 87 counting what
// is written.
inline std::vector<uint8_t> writeScene(const _3DQ_SCENE& s) {
  ChunkBytes w;
  const uint8_t major = 1, minor = 2;
  // This chunk must stay first: its data then starts at byte 20, right after its own header, where
  // the last step puts the real count over this 0.
  w.value(3, 87, 0, int32_t(0));
  w.value(1, 1, 0, major);
  w.value(1, 2, 0, minor);
  w.value(8, 3, 0, s.name);
  w.value(3, 4, 0, s.reserved1);
  w.value(3, 5, 0, s.materialCount);
  w.value(3, 6, 0, s.objectCount);
  w.value(4, 7, 0, s.camerafov);
  w.value(4, 8, 0, s.cameranear);
  w.value(4, 9, 0, s.camerafar);
  w.value(3, 10, 0, s.cameraPosKeyCount);
  w.value(3, 11, 0, s.cameraTargetKeyCount);
  w.value(4, 84, 0, s.distanceLimit);
  w.value(4, 90, 0, s.sceneFactor);
  // The item field carries the material's index. The ids do not rise steadily: 92 to 94 come
  // between 20 and 21, and 82 between 26 and 27, so sorting these lines by id would change the
  // file's order.
  for (int32_t i = 0; i < s.materialCount; ++i) {
    const _3DQ_MATERIAL& m = s.materials[i];
    w.value(8, 12, i, m.name);
    w.value(8, 13, i, m.texturename);
    w.value(8, 14, i, m.envmaptexture);
    w.value(4, 15, i, m.transparency);
    w.value(4, 16, i, m.utile);
    w.value(4, 17, i, m.vtile);
    w.value(4, 18, i, m.alphatest);
    w.value(4, 19, i, m.constantalpha);
    w.value(4, 20, i, m.flaresize);
    w.value(4, 92, i, m.envAlpha);
    w.value(6, 93, i, m.envColor);
    w.value(13, 94, i, m.envAlphaBlend);
    w.value(3, 21, i, m.magtype);
    w.value(3, 22, i, m.shine);
    w.value(13, 23, i, m.envmap);
    w.value(13, 24, i, m.receivelight);
    w.value(13, 25, i, m.textured);
    w.value(1, 26, i, m.depthtest);
    w.value(1, 82, i, m.depthFunc);
    w.value(1, 27, i, m.blend);
    w.value(1, 28, i, m.texturewrap);
    w.value(1, 29, i, m.bitDepth);
    w.value(6, 30, i, m.ambient);
    w.value(6, 31, i, m.diffuse);
    w.value(6, 32, i, m.specular);
  }
  // An object's fixed-size fields come first, its counts and flags among them, and the arrays they
  // describe follow.
  for (int32_t i = 0; i < s.objectCount; ++i) {
    const _3DQ_OBJECT& o = s.objects[i];
    w.value(8, 33, i, o.name);
    w.value(3, 34, i, o.vertexCount);
    w.value(3, 35, i, o.faceCount);
    w.value(3, 36, i, o.material);
    w.value(3, 37, i, o.posKeyCount);
    w.value(3, 38, i, o.rotKeyCount);
    w.value(3, 39, i, o.scaleKeyCount);
    w.value(3, 40, i, o.stripLength);
    w.value(3, 41, i, o.passno);
    w.value(13, 42, i, o.hasUVs);
    w.value(13, 43, i, o.hasColors);
    w.value(13, 44, i, o.hasNormals);
    w.value(13, 45, i, o.visible);
    w.value(13, 46, i, o.backfacecull);
    w.value(13, 88, i, o.castsShadow);
    w.value(13, 89, i, o.sceneLit);
    w.value(1, 83, i, o.distanceMode);
    w.value(1, 47, i, o.rendermode);
    w.value(12, 48, i, o.matrix);
    w.value(6, 49, i, o.pivot);
    w.value(6, 91, i, o.scroll);
    w.value(13, 95, i, o.fogOn);
    w.value(1, 96, i, o.fogMode);
    w.value(6, 97, i, o.fogParam);
    w.value(7, 98, i, o.fogColor);
    // The particle chunks are written for every object, emitter or not.
    const _3DQ_PARTICLEDATA& p = o.particle;
    w.value(8, 59, i, p.particletexture);
    w.value(3, 60, i, p.newparticle);
    w.value(4, 61, i, p.power);
    w.value(4, 62, i, p.deltapower);
    w.value(4, 63, i, p.size);
    w.value(13, 64, i, p.particleenabled);
    w.value(1, 65, i, p.colorattrib);
    w.value(6, 66, i, p.deltavector);
    w.value(6, 67, i, p.deltavectorspread);
    w.value(6, 68, i, p.color);
    w.value(6, 69, i, p.colorspread);
    // These arrays are offered whatever their count, so 0 gives an empty chunk. A null pointer
    // with a count above 0 leaves the array out, although its count has already been written
    // above.
    w.array(2, 50, i, o.stripLength, o.strip);
    w.array(6, 51, i, o.vertexCount, o.vertices);
    w.array(9, 52, i, o.faceCount, o.faces);
    w.array(9, 99, i, o.faceCount, o.origFaces);
    w.array(9, 86, i, o.faceCount, o.neighbours);
    // For colours, texture coordinates and normals the flag decides, not the pointer alone: an
    // array whose flag is 0 is not written.
    if (o.hasColors) w.array(6, 53, i, o.vertexCount, o.colors);
    if (o.hasUVs) w.array(5, 54, i, o.vertexCount, o.uvs);
    if (o.hasNormals) w.array(6, 55, i, o.vertexCount, o.normals);
    // Unlike the strip, a key count of 0 writes no chunk at all.
    if (o.posKeyCount > 0) w.array(10, 56, i, o.posKeyCount, o.posKeys);
    if (o.rotKeyCount > 0) w.array(11, 57, i, o.rotKeyCount, o.rotKeys);
    if (o.scaleKeyCount > 0) w.array(10, 58, i, o.scaleKeyCount, o.scaleKeys);
  }
  if (s.cameraPosKeyCount > 0) w.array(10, 70, 0, s.cameraPosKeyCount, s.cameraPosKeys);
  if (s.cameraTargetKeyCount > 0) w.array(10, 71, 0, s.cameraTargetKeyCount, s.cameraTargetKeys);
  // All eight light slots are written, disabled ones too; only the keys depend on a count.
  for (int32_t i = 0; i < 8; ++i) {
    const _3DQ_LIGHT& l = s.lights[i];
    w.value(8, 72, i, l.name);
    w.value(3, 73, i, l.keyCount);
    w.value(13, 74, i, l.enabled);
    w.value(6, 75, i, l.pos);
    w.value(6, 76, i, l.ambient);
    w.value(6, 77, i, l.diffuse);
    w.value(6, 78, i, l.specular);
    if (l.keyCount > 0) w.array(10, 79, i, l.keyCount, l.keys);
  }
  // Byte 20 is the data of chunk 87. The count includes that chunk itself, and it is final only
  // here, after the last write.
  std::memcpy(w.bytes.data() + 20, &w.chunks, 4);
  return w.bytes;
}

inline q3dShortString shortStr(std::string_view s) {
  q3dShortString t{};
  q3dStrSet(t, s);
  return t;
}

// A scene record whose arrays the fixture owns.
struct OwnedScene {
  // Holds raw pointers into the members below, so it is good only while this object lives; a copy
  // of the struct would still point into the original's arrays.
  _3DQ_SCENE scene{};
  std::vector<_3DQ_MATERIAL> materials;
  std::vector<_3DQ_OBJECT> objects;
  // One block per kept array. Adding a block does not move the bytes of earlier ones, so pointers
  // from keep() stay valid as the scene grows.
  std::deque<std::vector<uint8_t>> blocks;

  template <class T>
  T* keep(const std::vector<T>& v) {
    // An empty array becomes a null pointer, which goes with a count of 0. The copy is bytewise,
    // so T must be a plain record.
    if (v.empty()) return nullptr;
    auto& b = blocks.emplace_back(v.size() * sizeof(T));
    std::memcpy(b.data(), v.data(), b.size());
    return reinterpret_cast<T*>(b.data());
  }
  _3DQ_MATERIAL& addMaterial(std::string_view name) {
    // The reference holds only until the next addMaterial(), which may move the vector's elements.
    // Fields not set here start at zero.
    _3DQ_MATERIAL& m = materials.emplace_back();
    m.name = shortStr(name);
    m.bitDepth = 24;
    m.utile = m.vtile = 1;
    m.constantalpha = 1;
    m.diffuse = {0.8f, 0.8f, 0.8f};
    m.receivelight = 1;
    return m;
  }
  _3DQ_OBJECT& addObject(std::string_view name, const std::vector<_3DQ_VECTOR>& vertices,
                         const std::vector<_3DQ_FACE>& faces) {
    // As with materials, the next addObject() may move this object, so finish with the reference
    // first. The material index starts at 0, which is the first material added.
    _3DQ_OBJECT& o = objects.emplace_back();
    o.name = shortStr(name);
    o.visible = 1;
    o.vertexCount = int32_t(vertices.size());
    o.faceCount = int32_t(faces.size());
    o.vertices = keep(vertices);
    o.faces = keep(faces);
    // A second copy, so that changing faces in place leaves origFaces as it was.
    o.origFaces = keep(faces);
    // Only the diagonal is set; the rest is already zero, which makes the matrix the identity.
    for (int i = 0; i < 4; ++i) o.matrix.m[i][i] = 1;
    return o;
  }
  // Points the record at the item arrays; call after the last add.
  _3DQ_SCENE& done() {
    scene.materialCount = int32_t(materials.size());
    scene.objectCount = int32_t(objects.size());
    // Taken this late because each add may reallocate the vectors and leave earlier data()
    // pointers dangling.
    scene.materials = materials.empty() ? nullptr : materials.data();
    scene.objects = objects.empty() ? nullptr : objects.data();
    return scene;
  }
};

inline void baseScene(OwnedScene& f, std::string_view name) {
  f.scene.name = shortStr(name);
  // About a quarter of pi, that is 45 degrees in radians.
  f.scene.camerafov = 0.7854f;
  f.scene.cameranear = 1;
  f.scene.camerafar = 1000;
  f.scene.distanceLimit = 100;
  f.scene.sceneFactor = 1;
  f.scene.lights[0].name = shortStr("sun");
  f.scene.lights[0].enabled = 1;
  f.scene.lights[0].pos = {10, -10, 20};
  f.scene.lights[0].diffuse = {1, 1, 1};
}

inline void cube(OwnedScene& f, std::string_view name, float half, _3DQ_VECTOR at, int32_t material) {
  std::vector<_3DQ_VECTOR> v;
  // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z. With half 1 at (0, 0,
  // 2), corner 5 (binary 101) is (1, -1, 3). The faces and the strip below rely on this numbering.
  for (int i = 0; i < 8; ++i)
    v.push_back({at.x + (i & 1 ? half : -half), at.y + (i & 2 ? half : -half), at.z + (i & 4 ? half : -half)});
  // Two triangles a side, all wound counter-clockwise seen from outside. Culling is switched on
  // below, so a triangle wound the other way would show the wrong side.
  const std::vector<_3DQ_FACE> faces = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  _3DQ_OBJECT& o = f.addObject(name, v, faces);
  o.material = material;
  o.pivot = at;
  o.backfacecull = 1;
  std::vector<_3DQ_VECTOR> normals;
  // Each corner has one normal, shared by its three sides and pointing away from the centre along
  // the diagonal.
  for (const _3DQ_VECTOR& p : v) normals.push_back(q3dVecNormalize(q3dVecSub(p, at)));
  o.normals = f.keep(normals);
  o.hasNormals = 1;
  // Ten indices make eight triangles, a band round the bottom, the +y side, the top and the -y
  // side.
  const std::vector<uint16_t> strip = {0, 1, 2, 3, 6, 7, 4, 5, 0, 1};
  o.strip = f.keep(strip);
  o.stripLength = int32_t(strip.size());
}

inline void cameraPath(OwnedScene& f, const std::vector<_3DQ_KEYVECTOR>& eye,
                       const std::vector<_3DQ_KEYVECTOR>& target) {
  // Each key is a frame followed by a position. The arrays are copied, so callers can pass
  // temporaries.
  f.scene.cameraPosKeys = f.keep(eye);
  f.scene.cameraPosKeyCount = int32_t(eye.size());
  f.scene.cameraTargetKeys = f.keep(target);
  f.scene.cameraTargetKeyCount = int32_t(target.size());
}

// A lit cube the camera circles in four keys over 300 frames.
inline void sampleCube(OwnedScene& f) {
  baseScene(f, "cube");
  f.addMaterial("grey");
  cube(f, "cube", 1, {0, 0, 0}, 0);
  // The eye keeps 6 from the z axis at height 2 and moves a quarter turn every 100 frames; the two
  // target keys are equal, so the aim stays on the centre.
  cameraPath(f, {{0, 6, 0, 2}, {100, 0, 6, 2}, {200, -6, 0, 2}, {300, 0, -6, 2}}, {{0, 0, 0, 0}, {300, 0, 0, 0}});
  f.done();
}

// One emitter object throwing particles upwards.
inline void sampleEmitter(OwnedScene& f) {
  baseScene(f, "emitter");
  f.addMaterial("spark");
  _3DQ_OBJECT& o = f.addObject("emitter", {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}}, {{0, 1, 2}});
  _3DQ_PARTICLEDATA& p = o.particle;
  p.particleenabled = 1;
  p.deltavector = {0, 0, 0.05f};
  p.deltavectorspread = {0.01f, 0.01f, 0.01f};
  p.color = {1, 0.6f, 0.2f};
  p.colorattrib = 1 | 2;
  p.power = 1;
  p.deltapower = 0.02f;
  p.newparticle = 4;
  p.particletexture = shortStr("spark.tga");
  p.size = 0.1f;
  // The particles drift along +z, so the target sits half a unit above the emitter.
  cameraPath(f, {{0, 0, -5, 1}}, {{0, 0, 0, 0.5f}});
  f.done();
}

// A flare: an additive material with a flare size on a small quad. The flare
// test draws its point in the material's ambient colour, which the flare
// then takes. The camera looks at it from above and aside: a view along the
// y axis draws no flares.
inline void sampleFlare(OwnedScene& f) {
  baseScene(f, "flare");
  _3DQ_MATERIAL& m = f.addMaterial("flare");
  m.ambient = {1, 0.75f, 0.5f};
  m.flaresize = 0.5f;
  m.blend = 1;
  m.texturename = shortStr("flare.tga");
  m.textured = 1;
  m.transparency = 0.5f;
  _3DQ_OBJECT& o = f.addObject("flare", {{-0.1f, 0, -0.1f}, {0.1f, 0, -0.1f}, {0.1f, 0, 0.1f}, {-0.1f, 0, 0.1f}},
                               {{0, 1, 2}, {0, 2, 3}});
  o.hasUVs = 1;
  o.uvs = f.keep(std::vector<_3DQ_TEXTCOORD>{{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  o.passno = 1;
  cameraPath(f, {{0, 1, -4, 1}}, {{0, 0, 0, 0}});
  f.done();
}

// A cube casting a shadow onto a floor quad under one keyed light.
inline void sampleCaster(OwnedScene& f) {
  baseScene(f, "caster");
  f.addMaterial("floor");
  f.addMaterial("caster");
  _3DQ_OBJECT& floor = f.addObject("floor", {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}}, {{0, 1, 2}, {0, 2, 3}});
  // The floor is completed before cube() is called, since adding the second object may move this
  // one and invalidate the reference.
  floor.hasColors = 1;
  floor.colors = f.keep(std::vector<_3DQ_RGB>{{1, 1, 1}, {1, 1, 1}, {0.5f, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}});
  // Centred at height 2 with half-size 1, the cube spans z 1 to 3 and clears the floor at 0.
  // Material 1 is the second one added; the floor keeps 0.
  cube(f, "caster", 1, {0, 0, 2}, 1);
  // cube() returns nothing, so the new object is reached as the last in the list.
  f.objects.back().castsShadow = 1;
  f.scene.lights[0].keys = f.keep(std::vector<_3DQ_KEYVECTOR>{{0, 3, -3, 8}, {100, -3, 3, 8}});
  f.scene.lights[0].keyCount = 2;
  cameraPath(f, {{0, 0, -10, 8}, {100, 10, 0, 8}}, {{0, 0, 0, 0}});
  f.done();
}

}  // namespace q3dtest
