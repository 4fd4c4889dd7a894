// The scene file: the writer against the tests' own writer, round trips,
// the reader's tolerance of rubbish and unknown chunks, and hostile input,
// each dropped or refused with the record left as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_scene_writer.h"
#include "tests/base/foundation_fixture.h"

namespace {

using q3dtest::ChunkBytes;
using q3dtest::OwnedScene;

// Logs to a file in a fresh folder, so the lines can be read back. A load
// runs no precalculation here, whichever hook an earlier test installed:
// these tests look at what the file stores.
class Q3dSceneFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Clears whatever logging state an earlier test left before this one names its file and turns
    // file output on, so log() returns only lines produced since this point.
    base::testing::logReset();
    SYS_DbgLogFile("q3d.log");
    SYS_DbgSetFlag(SYS_DBG_FILE);
    // The hook is a global shared by all tests, so its value is kept here before it is set to
    // null; TearDown puts the same pointer back, whether or not it was null.
    hook_ = q3d::precalculate;
    q3d::precalculate = nullptr;
  }
  // Runs before the members are destroyed, so the log is reset while folder_ still exists.
  void TearDown() override {
    q3d::precalculate = hook_;
    base::testing::logReset();
  }
  std::string log() const { return quelltest::readFile(folder_.path() + "/q3d.log"); }

  // Tests save under bare names such as "s.3dq" and read them back through this folder's path, so
  // the folder has to be the current directory for as long as the test runs.
  quelltest::TempFolder folder_;
  q3d::PrecalcHook hook_ = nullptr;
};

// The result is a view that owns nothing: the vector must outlive it and must not grow while it is
// in use.
std::span<const uint8_t> span(const std::vector<uint8_t>& v) { return {v.data(), v.size()}; }

// A record loaded from bytes, freed when the test ends.
struct Loaded {
  // Zeroed at the start, so a value found after read() came from the bytes, and the destructor
  // finds null pointers when nothing was loaded.
  _3DQ_SCENE scene{};
  ~Loaded() { q3dFreeScene(scene); }
  // May be called twice on one record, but a load does not free the arrays it replaces. A second
  // call should therefore carry no array chunks, or follow a release.
  int32_t read(const std::vector<uint8_t>& bytes) { return q3d::readSceneBytes(scene, span(bytes)); }
};

// Copies the record's own bytes, pointers included but not what they point to. Two equal snapshots
// mean that no field or pointer changed; a change inside an array would not show.
std::vector<uint8_t> snapshot(const _3DQ_SCENE& s) {
  std::vector<uint8_t> b(sizeof s);
  std::memcpy(b.data(), &s, sizeof s);
  return b;
}

// Every field the file stores set to a value of its own.
void fillEverything(OwnedScene& f) {
  // The caster sample goes first because the lines below overwrite parts of its second material
  // and second object, and keep the counts it has set.
  q3dtest::sampleCaster(f);
  f.scene.reserved1 = 77;
  f.scene.distanceLimit = 12.25f;
  f.scene.sceneFactor = 0.75f;
  _3DQ_MATERIAL& m = f.materials[1];
  m.texturename = q3dtest::shortStr("wood.jpg");
  m.envmaptexture = q3dtest::shortStr("env.jpg");
  m.transparency = 0.25f;
  m.utile = 2;
  m.vtile = 3;
  m.alphatest = 0.5f;
  m.constantalpha = 0.9f;
  m.flaresize = 0.125f;
  m.envAlpha = 0.3f;
  m.envColor = {0.1f, 0.2f, 0.3f};
  m.envAlphaBlend = 1;
  m.magtype = 3;
  m.shine = 40;
  m.envmap = 1;
  m.textured = 2;  // any non-zero byte is true and is kept as it is
  m.depthtest = 1;
  m.depthFunc = 4;
  m.blend = 2;
  m.texturewrap = 1;
  m.bitDepth = 32;
  m.ambient = {0.4f, 0.5f, 0.6f};
  m.specular = {0.7f, 0.8f, 0.9f};
  _3DQ_OBJECT& o = f.objects[1];
  o.passno = 2;
  // A set flag obliges the file to carry the matching array: the reader refuses an object whose
  // colours are flagged but absent, so the flags and the two arrays below belong together.
  o.hasUVs = o.hasColors = 1;
  // The round trip compares vertexCount entries of uvs and colors and faceCount entries of
  // neighbours, so the eight and twelve used here must cover the object's counts, or the
  // comparison would run past the arrays.
  std::vector<_3DQ_TEXTCOORD> uvs(8, {0.5f, 0.25f});
  std::vector<_3DQ_RGB> colors(8, {0.5f, 0.25f, 1});
  o.uvs = f.keep(uvs);
  o.colors = f.keep(colors);
  // Uses both limits of a neighbour index: -1 is allowed, and 11 is the last of twelve faces. The
  // value 12 or -2 would make the reader refuse the scene.
  o.neighbours = f.keep(std::vector<_3DQ_FACE>(12, {-1, 0, 11}));
  // The vectors handed to keep are temporaries that die at the end of the statement, so the
  // pointers stored here rely on f holding the data. Each key count must equal the length of its
  // list.
  o.posKeys = f.keep(std::vector<_3DQ_KEYVECTOR>{{0, 1, 2, 3}, {10, 4, 5, 6}});
  o.posKeyCount = 2;
  o.rotKeys = f.keep(std::vector<_3DQ_KEYQUAT>{{5, 0, 0, 0, 1}});
  o.rotKeyCount = 1;
  o.scaleKeys = f.keep(std::vector<_3DQ_KEYVECTOR>{{7, 1, 1, 1}});
  o.scaleKeyCount = 1;
  o.sceneLit = 1;
  o.distanceMode = 1;
  o.rendermode = 1;
  o.matrix.m[3][0] = 5;
  o.scroll = {0.1f, 0.2f, 0};
  o.fogOn = 1;
  o.fogMode = 2;
  o.fogParam = {0.1f, 1, 50};
  o.fogColor = {0.2f, 0.3f, 0.4f, 1};
  o.particle.newparticle = 3;
  o.particle.power = 1;
  o.particle.deltapower = 0.1f;
  o.particle.size = 0.2f;
  o.particle.particleenabled = 1;
  o.particle.colorattrib = 5;
  o.particle.deltavector = {1, 2, 3};
  o.particle.deltavectorspread = {4, 5, 6};
  o.particle.color = {0.1f, 0.2f, 0.3f};
  o.particle.colorspread = {0.4f, 0.5f, 0.6f};
  o.particle.particletexture = q3dtest::shortStr("p.tga");
  // Each light gets its own name and its own multiple of 0.1, for example 0.3 for light 3, so a
  // light stored under the wrong index would show in the comparison.
  for (int i = 0; i < 8; ++i) {
    f.scene.lights[i].name = q3dtest::shortStr("light" + std::to_string(i));
    f.scene.lights[i].ambient = {0.1f * i, 0, 0};
    f.scene.lights[i].specular = {0, 0, 0.1f * i};
  }
  f.done();
}

// An object with its arrays cleared, to compare the rest as bytes.
_3DQ_OBJECT withoutArrays(_3DQ_OBJECT o) {
  o.strip = nullptr;
  o.faces = o.origFaces = o.neighbours = nullptr;
  o.vertices = o.normals = o.tangents = o.binormals = o.faceNormals = o.centres = nullptr;
  o.colors = nullptr;
  o.uvs = nullptr;
  o.posKeys = o.scaleKeys = nullptr;
  o.rotKeys = nullptr;
  o.facePlanes = nullptr;
  o.lightFacing = o.contour = nullptr;
  return o;
}

// A count of zero or less passes without a look at the pointers, which lets callers give 0 for an
// optional array that is absent. The ASSERT lines return from this function only, so the calling
// test goes on and reports further differences.
template <class T>
void expectArray(const T* a, const T* b, int32_t n, const char* what) {
  if (n <= 0) return;
  ASSERT_NE(a, nullptr) << what;
  ASSERT_NE(b, nullptr) << what;
  EXPECT_EQ(std::memcmp(a, b, size_t(n) * sizeof(T)), 0) << what;
}

TEST_F(Q3dSceneFile, EmptySceneAndOneItemSizes) {
  _3DQ_SCENE empty{};
  const std::vector<uint8_t> bytes = q3d::writeSceneBytes(empty);
  EXPECT_EQ(bytes.size(), 4174u);
  EXPECT_EQ(bytes, q3dtest::writeScene(empty));
  int32_t chunks = 0;
  // The file header holds its chunk count as a 32-bit integer at byte 20. Even a scene without
  // items has 70 chunks, and the reader hands the same number back in chunkCount.
  std::memcpy(&chunks, bytes.data() + 20, 4);
  EXPECT_EQ(chunks, 70);
  Loaded back;
  ASSERT_EQ(back.read(bytes), 0);
  EXPECT_EQ(back.scene.chunkCount, 70);
  EXPECT_EQ(back.scene.versionMajor, 1);
  EXPECT_EQ(back.scene.versionMinor, 2);

  OwnedScene f;
  f.addMaterial("m");
  f.addObject("o", {}, {});
  // One material and one object without vertices or faces add 2918 bytes and 66 chunks, so the
  // header count rises from 70 to 136.
  const std::vector<uint8_t> more = q3d::writeSceneBytes(f.done());
  EXPECT_EQ(more.size(), 4174u + 2918u);
  std::memcpy(&chunks, more.data() + 20, 4);
  EXPECT_EQ(chunks, 136);
}

TEST_F(Q3dSceneFile, SaveMatchesTheTestWriterForEverySample) {
  for (auto sample : {q3dtest::sampleCube, q3dtest::sampleEmitter, q3dtest::sampleFlare, q3dtest::sampleCaster,
                      fillEverything}) {
    OwnedScene f;
    sample(f);
    ASSERT_EQ(q3dSaveScene(f.scene, "s.3dq"), 0);
    const std::string file = quelltest::readFile(folder_.path() + "/s.3dq");
    // The expected bytes come from the tests' own writer and not from a reload, because a mistake
    // shared by the program's writer and reader would cancel out in a round trip.
    const std::vector<uint8_t> expected = q3dtest::writeScene(f.scene);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), expected) << q3dStrView(f.scene.name);
  }
}

TEST_F(Q3dSceneFile, RoundTripKeepsEveryStoredField) {
  OwnedScene f;
  fillEverything(f);
  ASSERT_EQ(q3dSaveScene(f.scene, "full.3dq"), 0);
  Loaded l;
  ASSERT_EQ(q3dLoadScene(l.scene, "full.3dq"), 0);
  const _3DQ_SCENE& s = l.scene;
  EXPECT_EQ(q3dStrView(s.name), "caster");
  EXPECT_EQ(s.reserved1, 77);
  EXPECT_EQ(s.distanceLimit, 12.25f);
  EXPECT_EQ(s.sceneFactor, 0.75f);
  EXPECT_EQ(s.camerafov, 0.7854f);
  EXPECT_EQ(s.camerafar, 1000.0f);
  // The counts are asserted, not just expected, since the loop below indexes both arrays up to 2
  // and would read outside them if the load had brought fewer.
  ASSERT_EQ(s.materialCount, 2);
  ASSERT_EQ(s.objectCount, 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(std::memcmp(&s.materials[i], &f.materials[i], sizeof(_3DQ_MATERIAL)), 0) << "material " << i;
    // The structs are compared in two steps: first the whole object as bytes with its pointers
    // cleared, then each stored array by content, with the length taken from the source object.
    const _3DQ_OBJECT a = withoutArrays(s.objects[i]), b = withoutArrays(f.objects[i]);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "object " << i;
    const _3DQ_OBJECT &x = s.objects[i], &y = f.objects[i];
    expectArray(x.strip, y.strip, y.stripLength, "strip");
    expectArray(x.vertices, y.vertices, y.vertexCount, "vertices");
    expectArray(x.faces, y.faces, y.faceCount, "faces");
    expectArray(x.origFaces, y.origFaces, y.faceCount, "origFaces");
    expectArray(x.neighbours, y.neighbours, y.neighbours ? y.faceCount : 0, "neighbours");
    expectArray(x.colors, y.colors, y.hasColors ? y.vertexCount : 0, "colors");
    expectArray(x.uvs, y.uvs, y.hasUVs ? y.vertexCount : 0, "uvs");
    expectArray(x.normals, y.normals, y.hasNormals ? y.vertexCount : 0, "normals");
    expectArray(x.posKeys, y.posKeys, y.posKeyCount, "posKeys");
    expectArray(x.rotKeys, y.rotKeys, y.rotKeyCount, "rotKeys");
    expectArray(x.scaleKeys, y.scaleKeys, y.scaleKeyCount, "scaleKeys");
  }
  expectArray(s.cameraPosKeys, f.scene.cameraPosKeys, 2, "camera");
  expectArray(s.cameraTargetKeys, f.scene.cameraTargetKeys, 1, "target");
  for (int i = 0; i < 8; ++i) {
    // Works on copies because keys is set to null before the byte comparison. Doing that in the
    // loaded record would leave its destructor with nothing to free.
    _3DQ_LIGHT a = s.lights[i], b = f.scene.lights[i];
    expectArray(a.keys, b.keys, b.keyCount, "light keys");
    a.keys = b.keys = nullptr;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "light " << i;
  }
  // A second save of what was read is byte for byte the first.
  ASSERT_EQ(q3dSaveScene(s, "again.3dq"), 0);
  EXPECT_EQ(quelltest::readFile(folder_.path() + "/again.3dq"), quelltest::readFile(folder_.path() + "/full.3dq"));
  Loaded third;
  ASSERT_EQ(q3dLoadScene(third.scene, "again.3dq"), 0);
  // Compares the third record through its written form, which covers the arrays as well without
  // depending on addresses.
  EXPECT_EQ(q3d::writeSceneBytes(third.scene), q3d::writeSceneBytes(s));
}

TEST_F(Q3dSceneFile, LogLinesAndAMissingFile) {
  _3DQ_SCENE s{};
  s.camerafov = 3;
  // Taken after camerafov is set to 3, so a load that cleared the record before finding the file
  // missing would be noticed.
  const auto before = snapshot(s);
  EXPECT_EQ(q3dLoadScene(s, "no such.3dq"), -1);
  EXPECT_EQ(snapshot(s), before);
  ChunkBytes w;
  // The declared size disagrees with one four-byte element, which logs a line but does not stop
  // the load. The first four bytes, 00 00 80 3f, are 1.0 in little-endian order, and that is what
  // camerafov holds afterwards.
  w.raw(4, 7, 1, 8, 0, 0, "\0\0\x80\x3f\0\0\0\0", 8);  // one Single declared with eight bytes
  // 2^24 ShortStrings wrap to 0 bytes in 32 bits; the check multiplies in 64.
  w.raw(8, 3, 1 << 24, 0, 0, 0, nullptr, 0);
  quelltest::writeFile("bad.3dq", std::string(w.bytes.begin(), w.bytes.end()));
  EXPECT_EQ(q3dLoadScene(s, "bad.3dq"), 0);
  EXPECT_EQ(s.camerafov, 1.0f);
  q3dFreeScene(s);
  // Two corruption lines are expected, one for each chunk. With a 32-bit product, 2^24 times 256
  // would be 0 and match the declared size of 0, and the second line would be missing.
  EXPECT_EQ(quelltest::unixText(log()),
            "[3dq] load: no such.3dq\nFile (no such.3dq) not found.\n"
            "[3dq] load: bad.3dq\nChunk size corruption !\nChunk size corruption !\n");
}

// One file of chunks, and what the record holds after reading it.
struct ReaderCase {
  const char* name;
  std::function<void(ChunkBytes&)> build;
  // Chunk id 7 stores camerafov and id 8 stores cameranear. An expected 9 therefore means that the
  // chunk was skipped or never reached.
  float fov, nearPlane;  // expected camerafov and cameranear (both 9 before)
};

TEST_F(Q3dSceneFile, ReaderPassesOverRubbishUnknownAndPackedChunks) {
  // Using 1 for the first field and 2 for the second shows which chunk was stored. A case with 9
  // and 2 proves that reading went on after a chunk that was passed over, while 9 and 9 after a
  // negative size proves that it stopped.
  const float one = 1, two = 2;
  // Four or eight stray bytes are skipped, but two put both following chunks out of reach. In the
  // oversized case the data is 1.0 then 2.0, and only the first four bytes reach the field. In the
  // short case two zero bytes go over the start of 9.0, stored as 00 00 10 41, whose first two
  // bytes are zero already: the value stays 9, where clearing the rest of the field would have
  // given 0.
  const std::vector<ReaderCase> cases = {
      {"4 bytes of rubbish", [&](ChunkBytes& w) { w.rubbish(4); w.value(4, 7, 0, one); }, 1, 9},
      {"8 bytes of rubbish", [&](ChunkBytes& w) { w.rubbish(8); w.value(4, 7, 0, one); }, 1, 9},
      {"2 bytes hide the rest", [&](ChunkBytes& w) { w.rubbish(2); w.value(4, 7, 0, one); w.value(4, 8, 0, two); }, 9, 9},
      {"id 85 between two chunks",
       [&](ChunkBytes& w) { w.value(4, 7, 0, one); w.value(4, 85, 0, two); w.value(4, 8, 0, two); }, 1, 2},
      {"packed chunk stores nothing",
       [&](ChunkBytes& w) { w.raw(4, 7, 1, 4, 3, 0, "abc", 3); w.value(4, 8, 0, two); }, 9, 2},
      {"element type 14 passed over",
       [&](ChunkBytes& w) { w.raw(14, 7, 1, 4, 0, 0, &one, 4); w.value(4, 8, 0, two); }, 9, 2},
      {"empty file", [&](ChunkBytes&) {}, 9, 9},
      {"a file ending in a header", [&](ChunkBytes& w) { w.value(4, 7, 0, one); w.bytes.insert(w.bytes.end(), {'Q', '!', 4, 8, 1, 0}); }, 1, 9},
      {"data past the end", [&](ChunkBytes& w) { w.value(4, 7, 0, one); w.raw(4, 8, 1, 4, 0, 0, &two, 2); }, 1, 9},
      {"negative size ends reading", [&](ChunkBytes& w) { w.raw(4, 7, 1, -4, 0, 0, &one, 4); w.value(4, 8, 0, two); }, 9, 9},
      {"negative packed size ends reading", [&](ChunkBytes& w) { w.raw(4, 7, 1, 4, -1, 0, &one, 4); w.value(4, 8, 0, two); }, 9, 9},
      {"a field gets no more than it holds",
       [&](ChunkBytes& w) { w.raw(4, 7, 2, 8, 0, 0, "\0\0\x80\x3f\0\0\0\x40", 8); }, 1, 9},
      {"a short field keeps its other bytes", [&](ChunkBytes& w) { w.raw(4, 7, 1, 2, 0, 0, "\0\0", 2); }, 9, 9},
  };
  for (const ReaderCase& c : cases) {
    ChunkBytes w;
    c.build(w);
    _3DQ_SCENE s{};
    // The start value differs from the 1 and 2 in the chunks and from zero, so a field that was
    // wrongly cleared is told apart from one left alone.
    s.camerafov = s.cameranear = 9;
    EXPECT_EQ(q3d::readSceneBytes(s, span(w.bytes)), 0) << c.name;
    EXPECT_EQ(s.camerafov, c.fov) << c.name;
    EXPECT_EQ(s.cameranear, c.nearPlane) << c.name;
  }
}

TEST_F(Q3dSceneFile, AbsentChunksKeepTheRecordsValues) {
  Loaded l;
  OwnedScene f;
  q3dtest::sampleCube(f);
  ASSERT_EQ(l.read(q3dtest::writeScene(f.scene)), 0);
  // The pointer is kept to show that the second read leaves the object array in place and does not
  // build an equal one elsewhere.
  const _3DQ_OBJECT* objects = l.scene.objects;
  ChunkBytes w;
  w.text(3, 0, "renamed");
  const float fov = 0.5f;
  w.value(4, 7, 0, fov);
  // Reads into the record that is already loaded. This loses no memory because the bytes hold only
  // a name and a single value, so no array is replaced.
  ASSERT_EQ(l.read(w.bytes), 0);
  EXPECT_EQ(q3dStrView(l.scene.name), "renamed");
  EXPECT_EQ(l.scene.camerafov, 0.5f);
  EXPECT_EQ(l.scene.camerafar, 1000.0f);
  EXPECT_EQ(l.scene.objects, objects);
  EXPECT_EQ(l.scene.cameraPosKeyCount, 4);
}

// A sound one-object scene to break: material 0, object 0 with three
// vertices, one face, a strip and one light key.
struct Hostile {
  const char* name;
  std::function<void(ChunkBytes&)> build;
  // Expected return value: 0 when the scene is accepted, even with chunks dropped, and -1 when it
  // is refused. It also decides whether the test starts from a loaded or an empty record.
  int32_t result;
};

// Ids 5 and 6 carry the material and object counts. They have to come before any item chunk: an
// object chunk ahead of id 6 has no object to go to and is dropped.
void header(ChunkBytes& w, int32_t materials, int32_t objects) {
  w.value(3, 5, 0, materials);
  w.value(3, 6, 0, objects);
}

// Writes only the two counts of object 0, ids 34 and 35. The arrays must follow separately, as the
// reader refuses an object whose arrays are shorter than its counts.
void triangle(ChunkBytes& w, int32_t vertices, int32_t faces) {
  w.value(3, 34, 0, vertices);
  w.value(3, 35, 0, faces);
}

TEST_F(Q3dSceneFile, HostileItemsAndArraysAreDroppedOrRefused) {
  const std::vector<_3DQ_VECTOR> v3 = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const _3DQ_FACE face = {0, 1, 2};
  const int32_t one = 1, seven = 7;
  // Most cases append to this sound scene, and a later chunk with the same id overrides the
  // earlier one. Raising the vertex count to 4 after three vectors were stored is refused, so the
  // counts must be checked against the arrays once the chunks are in, not as each arrives.
  const auto sound = [&](ChunkBytes& w) {
    header(w, 1, 1);
    triangle(w, 3, 1);
    w.chunk(6, 51, 0, 3, v3.data());
    w.chunk(9, 52, 0, 1, &face);
  };
  // A bad item index, or a bad material or object count, costs only its own chunk: after a count
  // of 5002 the scene still has one material. A bad count or index inside an object refuses the
  // whole scene. With three vertices a face may name 0 to 2, so 3 and -1 both fail; with one face
  // a neighbour may be only -1 or 0.
  const std::vector<Hostile> cases = {
      {"sound", sound, 0},
      {"material item 1 of 1 dropped", [&](ChunkBytes& w) { sound(w); w.value(3, 22, 1, seven); }, 0},
      {"object item -1 dropped", [&](ChunkBytes& w) { sound(w); w.value(3, 34, -1, seven); }, 0},
      {"light 8 dropped", [&](ChunkBytes& w) { sound(w); w.value(3, 73, 8, seven); }, 0},
      {"object chunk before chunk 6 dropped", [&](ChunkBytes& w) { w.value(3, 34, 0, seven); sound(w); }, 0},
      {"material count 5002 dropped", [&](ChunkBytes& w) { sound(w); w.value(3, 5, 0, int32_t(5002)); }, 0},
      {"object count -1 dropped", [&](ChunkBytes& w) { sound(w); w.value(3, 6, 0, int32_t(-1)); }, 0},
      {"material out of range kept", [&](ChunkBytes& w) { sound(w); w.value(3, 36, 0, seven); }, 0},
      {"vertices shorter than the count", [&](ChunkBytes& w) { sound(w); w.value(3, 34, 0, int32_t(4)); }, -1},
      {"faces missing", [&](ChunkBytes& w) { sound(w); w.value(3, 35, 0, int32_t(2)); }, -1},
      {"face names vertex 3 of 3",
       [&](ChunkBytes& w) { sound(w); const _3DQ_FACE bad{0, 1, 3}; w.chunk(9, 52, 0, 1, &bad); }, -1},
      {"face names vertex -1",
       [&](ChunkBytes& w) { sound(w); const _3DQ_FACE bad{0, -1, 2}; w.chunk(9, 52, 0, 1, &bad); }, -1},
      {"neighbour -1 allowed",
       [&](ChunkBytes& w) { sound(w); const _3DQ_FACE n{-1, 0, -1}; w.chunk(9, 86, 0, 1, &n); }, 0},
      {"neighbour -2",
       [&](ChunkBytes& w) { sound(w); const _3DQ_FACE n{-2, 0, -1}; w.chunk(9, 86, 0, 1, &n); }, -1},
      {"neighbour 1 of 1 faces",
       [&](ChunkBytes& w) { sound(w); const _3DQ_FACE n{1, 0, -1}; w.chunk(9, 86, 0, 1, &n); }, -1},
      {"empty original faces",
       [&](ChunkBytes& w) { sound(w); w.value(3, 35, 0, int32_t(1)); w.chunk(9, 99, 0, 0, nullptr); }, 0},
      {"strip names vertex 3",
       [&](ChunkBytes& w) { sound(w); const uint16_t s[2] = {0, 3}; w.value(3, 40, 0, int32_t(2)); w.chunk(2, 50, 0, 2, s); }, -1},
      {"strip shorter than its length", [&](ChunkBytes& w) { sound(w); w.value(3, 40, 0, int32_t(2)); }, -1},
      {"colours flagged but absent", [&](ChunkBytes& w) { sound(w); w.value(13, 43, 0, uint8_t(2)); }, -1},
      {"colours absent and not flagged", [&](ChunkBytes& w) { sound(w); w.value(13, 43, 0, uint8_t(0)); }, 0},
      {"normals flagged, too few",
       [&](ChunkBytes& w) { sound(w); w.value(13, 44, 0, uint8_t(1)); w.chunk(6, 55, 0, 2, v3.data()); }, -1},
      {"position keys missing", [&](ChunkBytes& w) { sound(w); w.value(3, 37, 0, one); }, -1},
      {"vertex count above the bound", [&](ChunkBytes& w) { sound(w); w.value(3, 34, 0, int32_t(500002)); }, -1},
      {"negative face count", [&](ChunkBytes& w) { sound(w); w.value(3, 35, 0, int32_t(-1)); }, -1},
      // The record holds four eye keys: five are more than it has.
      {"camera keys missing", [&](ChunkBytes& w) { sound(w); w.value(3, 10, 0, int32_t(5)); }, -1},
      {"light keys missing", [&](ChunkBytes& w) { sound(w); w.value(3, 73, 3, one); }, -1},
      {"chunk 6 twice",
       [&](ChunkBytes& w) { sound(w); header(w, 1, 2); w.chunk(6, 51, 1, 3, v3.data()); }, 0},
  };
  for (const Hostile& c : cases) {
    ChunkBytes w;
    c.build(w);
    // A refused file must leave a loaded record as it was; an accepted one
    // is read into an empty record, since a load frees nothing it replaces.
    Loaded l;
    OwnedScene f;
    q3dtest::sampleCube(f);
    if (c.result < 0) {
      ASSERT_EQ(l.read(q3dtest::writeScene(f.scene)), 0);
    }
    // Must follow the optional load above, so that for a refused case it holds the cube's pointers
    // and counts, which the failed read has to leave in place.
    const auto before = snapshot(l.scene);
    EXPECT_EQ(l.read(w.bytes), c.result) << c.name;
    if (c.result < 0) {
      EXPECT_EQ(snapshot(l.scene), before) << c.name;
    }
    if (c.result == 0) {
      EXPECT_EQ(l.scene.materialCount, 1) << c.name;
      // At least one, not exactly one, because the case that sends chunk 6 twice ends with two
      // objects.
      EXPECT_GE(l.scene.objectCount, 1) << c.name;
    }
  }
  // The gap before the comma is the object's name, which is empty because these cases write no
  // name chunk.
  EXPECT_NE(log().find("Scene refused: object , faces"), std::string::npos);
}

// Every cut of a sound file reads or is refused; a refusal leaves the record
// as it was.
TEST_F(Q3dSceneFile, EveryTruncationIsSafe) {
  OwnedScene f;
  fillEverything(f);
  const std::vector<uint8_t> full = q3dtest::writeScene(f.scene);
  // Cuts at each length up to 6000 bytes, then at every seventh (6000, 6007, 6014), which limits
  // the number of loads. The complete file is not among them, since n stays below its size.
  for (size_t n = 0; n < full.size(); n += (n < 6000 ? 1 : 7)) {
    const std::vector<uint8_t> cut(full.begin(), full.begin() + n);
    Loaded l;
    // A value other than zero, so a refusal that wiped the record would differ from the snapshot.
    l.scene.camerafov = 5;
    const auto before = snapshot(l.scene);
    // A cut that is accepted needs no further check: it has been read without a crash, and the
    // destructor of l then frees whatever arrays it brought.
    if (l.read(cut) < 0) {
      ASSERT_EQ(snapshot(l.scene), before) << n;
    }
  }
}

TEST_F(Q3dSceneFile, FreeSceneReleasesAndClears) {
  Loaded l;
  OwnedScene f;
  q3dtest::sampleCaster(f);
  ASSERT_EQ(l.read(q3dtest::writeScene(f.scene)), 0);
  // Makes sure there is something to release; without it the null checks below would also pass on
  // a light that never had keys.
  ASSERT_NE(l.scene.lights[0].keys, nullptr);
  q3dFreeScene(l.scene);
  EXPECT_EQ(l.scene.objects, nullptr);
  EXPECT_EQ(l.scene.materials, nullptr);
  EXPECT_EQ(l.scene.cameraPosKeys, nullptr);
  EXPECT_EQ(l.scene.lights[0].keys, nullptr);
  EXPECT_EQ(l.scene.objectCount, 0);
  EXPECT_EQ(l.scene.lights[0].keyCount, 0);
  q3dFreeScene(l.scene);  // a second release finds nothing to free
}

TEST_F(Q3dSceneFile, LeakReportListsSceneArraysUnderTheirTags) {
  OwnedScene f;
  q3dtest::baseScene(f, "s");
  f.addMaterial("m");
  q3dtest::cube(f, "o", 1, {0, 0, 0}, 0);
  f.done();
  Loaded l;
  ASSERT_EQ(l.read(q3dtest::writeScene(f.scene)), 0);
  // Called directly because the fixture has set the hook to null, so the load itself builds no
  // connectivity list. It has to run before the report, which looks for that list too.
  q3d::precalculateCpu(l.scene);  // the connectivity list the file lacks
  // The arrays are still held when the report is made, as a leak would be.
  ASSERT_EQ(SYS_MemInfo("leaks.txt"), 0);
  const std::string report = quelltest::unixText(quelltest::readFile(folder_.path() + "/leaks.txt"));
  const struct {
    const char* tag;
    // The cube has 8 vertices and 12 faces, so the vertex line must show 8 times 12, or 96 bytes.
    // The tags start with the scene name "s", followed for object arrays by the object name "o".
    size_t bytes;
  } arrays[] = {{"s materials", sizeof(_3DQ_MATERIAL)},
                {"s objects", sizeof(_3DQ_OBJECT)},
                {"s o vertex vectors", 8 * sizeof(_3DQ_VECTOR)},
                {"s o connectivity list", 12 * sizeof(_3DQ_FACE)}};
  for (const auto& a : arrays)
    EXPECT_NE(report.find(std::string("[[pas]:0] ") + a.tag + " -> " + std::to_string(a.bytes) + " bytes\n"),
              std::string::npos)
        << a.tag << "\n" << report;
}

TEST_F(Q3dSceneFile, WriterLeavesOutAbsentArrays) {
  OwnedScene f;
  q3dtest::sampleCube(f);
  f.objects[0].normals = nullptr;  // flagged, counted, absent
  // The pointer is cleared while its key count stays, so the writer has to go by the pointer and
  // not by the count or flag.
  f.scene.cameraTargetKeys = nullptr;
  const std::vector<uint8_t> bytes = q3d::writeSceneBytes(f.scene);
  Loaded l;
  // Without the arrays the file breaks the invariants and is refused.
  EXPECT_EQ(l.read(bytes), -1);
  int32_t chunks = 0;
  std::memcpy(&chunks, bytes.data() + 20, 4);
  // The cube has no neighbours and now no normals; the eye track only.
  EXPECT_EQ(chunks, 70 + 66 - 1 + 1);
  // A save that cannot create its file reports -1; the folder named here is never made.
  EXPECT_EQ(q3dSaveScene(f.scene, "no-such-folder/x.3dq"), -1);
}

// A plain TEST, as it needs neither the log nor the hook of the fixture. Both set-up calls must
// come before the checks, which read the globals they fill.
TEST(Q3dLoaderUnit, SetUpStoresTheConstants) {
  q3dChunkSizesInit();
  q3dLoaderUnitSetup();
  // The position is the element type used in the chunks: entry 4 is a four-byte Single and entry 8
  // a 256-byte ShortString. The last index is 13, which is why the reader test uses type 14 as one
  // to pass over.
  const int32_t sizes[14] = {1, 1, 2, 4, 4, 8, 12, 16, 256, 12, 16, 20, 64, 1};
  EXPECT_EQ(std::memcmp(q3dChunkSizes, sizes, sizeof sizes), 0);
  EXPECT_EQ(q3dFileVersion[0], 1);
  EXPECT_EQ(q3dFileVersion[1], 2);
}

}  // namespace
