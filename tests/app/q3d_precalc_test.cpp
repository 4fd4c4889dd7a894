// The precalculation's processor step: face normals and centres, tangents,
// the neighbour table (against the whole-object pairwise loop), which file
// versions get one, the maxima, camera tangents and the volume arrays.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_scene_writer.h"
#include "tests/base/foundation_fixture.h"

namespace {

using q3dtest::OwnedScene;

// A scene read from its file bytes (stamped with the version given) and
// precalculated, freed when the test ends.
struct Precalculated {
  // Starts zeroed, so a field the file does not supply stays zero or null until the step fills it.
  _3DQ_SCENE scene{};
  ~Precalculated() { q3dFreeScene(scene); }
  // The default version, 1.2, is one whose supplied neighbour table the step keeps. The hook runs
  // after reading and before the step, for state that a file does not carry.
  Precalculated(const _3DQ_SCENE& source, uint8_t major = 1, uint8_t minor = 2,
                const std::function<void(_3DQ_SCENE&)>& beforeStep = {}) {
    // Two version chunks are appended after the complete scene file. The order matters: put in
    // front, they would be overwritten by the stamp the writer puts into the file itself.
    q3dtest::ChunkBytes w;
    w.bytes = q3dtest::writeScene(source);
    w.value(1, 1, 0, major);  // a later chunk overwrites the stamp
    w.value(1, 2, 0, minor);
    // A constructor cannot use ASSERT, which returns from the function, so a failed read is
    // recorded here and the step still runs.
    EXPECT_EQ(q3d::readSceneBytes(scene, {w.bytes.data(), w.bytes.size()}), 0);
    if (beforeStep) beforeStep(scene);
    q3d::precalculateCpu(scene);
  }
  const _3DQ_OBJECT& object(int32_t i) const { return scene.objects[i]; }
};

// Compares exactly, without a tolerance. Zero and minus zero count as equal, so the sign of a zero
// component does not matter.
void expectVector(_3DQ_VECTOR v, _3DQ_VECTOR want, const std::string& what) {
  EXPECT_EQ(v.x, want.x) << what;
  EXPECT_EQ(v.y, want.y) << what;
  EXPECT_EQ(v.z, want.z) << what;
}

void expectFace(_3DQ_FACE f, _3DQ_FACE want, const std::string& what) {
  EXPECT_EQ(f.a, want.a) << what;
  EXPECT_EQ(f.b, want.b) << what;
  EXPECT_EQ(f.c, want.c) << what;
}

// The whole-object loop over every pair of faces i < j, nine edge pairs each.
std::vector<_3DQ_FACE> pairwiseNeighbours(const std::vector<_3DQ_FACE>& faces) {
  const auto n = faces.size();
  // -1 marks an edge without a neighbour. Slot a stands for the edge a-b, slot b for b-c and slot
  // c for c-a.
  std::vector<_3DQ_FACE> out(n, {-1, -1, -1});
  // Returns a reference, so the same helper reads the vertices of a face and writes the slots of
  // its neighbour record.
  const auto at = [](auto& f, int k) -> auto& { return k == 0 ? f.a : k == 1 ? f.b : f.c; };
  for (size_t i = 0; i < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      for (int e = 0; e < 3; ++e) {
        // The first match wins. With three faces on one edge, faces 0 and 1 take each other; face
        // 0 then skips face 2, face 1 is already taken, and face 2 keeps -1. The result therefore
        // depends on face order, which the fast version has to reproduce.
        if (at(out[i], e) != -1) continue;
        const int32_t p = at(faces[i], e), q = at(faces[i], (e + 1) % 3);
        for (int g = 0; g < 3; ++g) {
          const int32_t r = at(faces[j], g), s = at(faces[j], (g + 1) % 3);
          // Ordering both ends makes the direction irrelevant: faces wound alike run along their
          // shared edge in opposite directions, such as 1-2 in one and 2-1 in the other.
          if (std::min(p, q) == std::min(r, s) && std::max(p, q) == std::max(r, s)) {
            at(out[i], e) = int32_t(j);
            at(out[j], g) = int32_t(i);
          }
        }
      }
  return out;
}

std::vector<_3DQ_FACE> connectivity(const std::vector<_3DQ_FACE>& faces) {
  // The output starts as 7 instead of -1, so an edge without a neighbour passes only if the
  // function writes -1 there itself.
  std::vector<_3DQ_FACE> orig = faces, out(faces.size(), {7, 7, 7});
  // Only the face count and two tables are set. The object borrows both vectors, so they have to
  // outlive the call.
  _3DQ_OBJECT o{};
  o.faceCount = int32_t(faces.size());
  o.origFaces = orig.data();
  o.neighbours = out.data();
  q3dBuildConnectivity(o);
  return out;
}

const std::vector<_3DQ_VECTOR> kUnitFace = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TEST(Q3dPrecalc, FaceNormalsAndCentresKeepTheirOrientation) {
  OwnedScene f;
  q3dtest::baseScene(f, "normals");
  f.addMaterial("m");
  // The second face is the first with its winding reversed, so its normal flips. The third uses
  // one vertex three times: its cross product is zero, and the normal must come out as zero
  // instead of the NaN of a division by zero length.
  f.addObject("tri", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {3, 3, 3}}, {{0, 1, 2}, {0, 2, 1}, {3, 3, 3}});
  f.done();
  Precalculated p(f.scene);
  const _3DQ_OBJECT& o = p.object(0);
  // normalize((Pa - Pb) x (Pc - Pb)): counter-clockwise seen from +z points to -z.
  expectVector(o.faceNormals[0], {0, 0, -1}, "face 0");
  expectVector(o.faceNormals[1], {0, 0, 1}, "face 1");
  expectVector(o.faceNormals[2], {0, 0, 0}, "degenerate face");
  // The mean of the corners: x is (0 + 1 + 0) / 3. The comparison is exact, so the wanted value is
  // a third rounded to float.
  expectVector(o.centres[0], {float(1.0L / 3), float(1.0L / 3), 0}, "centre 0");
  expectVector(o.centres[2], {3, 3, 3}, "centre 2");
}

TEST(Q3dPrecalc, FaceTangentsOfTheUnitFaceAndACarriedPair) {
  // The 9s show that the first call writes both results. The second call then receives that pair
  // as the previous face's.
  _3DQ_VECTOR t{9, 9, 9}, b{9, 9, 9};
  q3dFaceTangents(kUnitFace[0], kUnitFace[1], kUnitFace[2], q3dUVToVector({0, 0}), q3dUVToVector({1, 0}),
                  q3dUVToVector({0, 1}), t, b);
  expectVector(t, {1, 0, 0}, "tangent");
  expectVector(b, {0, 1, 0}, "binormal");
  // Texture coordinates of no area leave every axis as the previous face had it.
  const _3DQ_VECTOR uv = q3dUVToVector({0.5f, 0.5f});
  q3dFaceTangents({0, 0, 0}, {5, 1, 0}, {2, 7, 3}, uv, uv, uv, t, b);
  expectVector(t, {1, 0, 0}, "carried tangent");
  expectVector(b, {0, 1, 0}, "carried binormal");
  expectVector(q3dUVToVector({0.25f, -2}), {0.25f, -2, 0}, "uv vector");
}

TEST(Q3dPrecalc, TangentsGoToEachFacesFirstVertexAndCarryAcrossObjects) {
  OwnedScene f;
  q3dtest::baseScene(f, "tangents");
  f.addMaterial("m");
  _3DQ_OBJECT& a = f.addObject("scaled", {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {{0, 1, 2}});
  a.hasUVs = 1;
  a.uvs = f.keep(std::vector<_3DQ_TEXTCOORD>{{0, 0}, {1, 0}, {0, 1}});
  // The face starts at vertex 1, so its pair is expected at index 1, not at 0.
  _3DQ_OBJECT& b = f.addObject("flat uvs", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {{1, 2, 0}});
  b.hasUVs = 1;
  b.uvs = f.keep(std::vector<_3DQ_TEXTCOORD>(3, {0.5f, 0.5f}));
  // Comes last on purpose: a pair from the earlier faces is there to carry, yet an object without
  // texture coordinates must keep zeros.
  f.addObject("no uvs", kUnitFace, {{0, 1, 2}});
  f.done();
  Precalculated p(f.scene);
  // Tangent (2, 0, 0) and binormal (0, 3, 0), stored normalised at vertex 0 only.
  expectVector(p.object(0).tangents[0], {1, 0, 0}, "tangent");
  expectVector(p.object(0).binormals[0], {0, 1, 0}, "binormal");
  expectVector(p.object(0).tangents[1], {0, 0, 0}, "not a first vertex");
  // The next object's degenerate face keeps the last face's pair.
  expectVector(p.object(1).tangents[1], {1, 0, 0}, "carried tangent");
  expectVector(p.object(1).binormals[1], {0, 1, 0}, "carried binormal");
  for (int v = 0; v < 3; ++v) {
    expectVector(p.object(2).tangents[v], {0, 0, 0}, "without uvs");
    expectVector(p.object(2).binormals[v], {0, 0, 0}, "without uvs");
  }
}

TEST(Q3dPrecalc, TwoTrianglesAreNeighboursAcrossTheirSharedEdge) {
  // The shared edge is b-c of face 0 (1 to 2) and a-b of face 1 (2 to 1), so the links sit in
  // different slots: b of face 0 and a of face 1.
  const auto n = connectivity({{0, 1, 2}, {2, 1, 3}});
  expectFace(n[0], {-1, 1, -1}, "face 0");
  expectFace(n[1], {0, -1, -1}, "face 1");
}

TEST(Q3dPrecalc, ConnectivityEqualsThePairwiseLoopOnRandomMeshes) {
  // A fixed seed and plain remainders, with no library distribution, give the same meshes on each
  // run and platform.
  std::mt19937 random(24);
  for (int mesh = 0; mesh < 60; ++mesh) {
    // Few vertices for many faces: edges shared by three faces or more,
    // faces with a repeated vertex and edges from a vertex to itself.
    const int vertices = 3 + mesh % 7, faces = 1 + int(random() % 120);
    std::vector<_3DQ_FACE> list(static_cast<size_t>(faces));
    for (auto& face : list) {
      face = {int32_t(random() % vertices), int32_t(random() % vertices), int32_t(random() % vertices)};
      // With c equal to a, the edges a-b and b-c are the same and c-a runs from a vertex to
      // itself.
      if (random() % 5 == 0) face.c = face.a;
    }
    const auto got = connectivity(list), want = pairwiseNeighbours(list);
    for (size_t i = 0; i < list.size(); ++i) expectFace(got[i], want[i], "mesh " + std::to_string(mesh));
  }
}

// One object of two faces sharing edge 1-2, in a file of the given version
// that supplies the neighbour table given (or none) and origFaces (or none).
struct VersionCase {
  const char* name;
  uint8_t major, minor;
  bool table, orig;
  std::vector<_3DQ_FACE> want;
};

TEST(Q3dPrecalc, NeighboursBuiltForFilesBeforeOnePointTwoOnly) {
  // The supplied table differs from the built one in both faces, so a kept table cannot pass for a
  // computed one.
  const std::vector<_3DQ_FACE> supplied = {{1, 1, 1}, {-1, 0, -1}}, built = {{-1, 1, -1}, {0, -1, -1}},
                               none = {{-1, -1, -1}, {-1, -1, -1}};
  // Among these versions only 1.0 and 1.1 compute the table, replacing a supplied one; 0.0 behaves
  // like 1.2 and 2.0. Computing needs origFaces: without them even a supplied table gives way to
  // -1s.
  const VersionCase cases[] = {
      {"1.0 computed", 1, 0, true, true, built},   {"1.1 computed", 1, 1, true, true, built},
      {"1.1 without a table", 1, 1, false, true, built},
      {"1.1 without origFaces", 1, 1, true, false, none},
      {"1.2 kept", 1, 2, true, true, supplied},    {"2.0 kept", 2, 0, true, true, supplied},
      {"0.0 kept", 0, 0, true, true, supplied},    {"1.2 without a table", 1, 2, false, true, none},
      {"0.0 without a table", 0, 0, false, true, none},
  };
  for (const VersionCase& c : cases) {
    OwnedScene f;
    q3dtest::baseScene(f, "versions");
    f.addMaterial("m");
    _3DQ_OBJECT& o = f.addObject("pair", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}});
    if (c.table) o.neighbours = f.keep(supplied);
    if (!c.orig) o.origFaces = nullptr;
    // An object without faces gets no table at all, whatever the version.
    f.addObject("empty", {}, {});
    f.done();
    Precalculated p(f.scene, c.major, c.minor);
    ASSERT_NE(p.object(0).neighbours, nullptr) << c.name;
    for (int i = 0; i < 2; ++i) expectFace(p.object(0).neighbours[i], c.want[size_t(i)], c.name);
    EXPECT_EQ(p.object(1).neighbours, nullptr) << c.name;
  }
}

TEST(Q3dPrecalc, VolumeIndexQuadsOfAOneFaceScene) {
  OwnedScene f;
  q3dtest::baseScene(f, "one face");
  f.addMaterial("m");
  f.addObject("tri", kUnitFace, {{0, 1, 2}});
  f.done();
  Precalculated p(f.scene);
  // Quad k owns the vertices 4k to 4k + 3 and is split into two triangles that meet on its
  // diagonal. Quad 2 thus starts at vertex 8 and fills entries 4 and 5.
  const _3DQ_FACE* q = p.scene.volumeIndices;
  expectFace(q[0], {0, 1, 2}, "quad 0, first");
  expectFace(q[1], {2, 3, 0}, "quad 0, second");
  expectFace(q[4], {8, 9, 10}, "quad 2, first");
  expectFace(q[5], {10, 11, 8}, "quad 2, second");
  EXPECT_EQ(p.scene.extrusion, 1000.0f);
}

TEST(Q3dPrecalc, TwoFacesGiveTheirMaximaAndVolumeRoom) {
  OwnedScene f;
  q3dtest::baseScene(f, "two faces");
  _3DQ_MATERIAL& m = f.addMaterial("m");
  m.bitDepth = 32;
  // The negative pass number shows that the maximum starts from 0: the only object has -4, and
  // maxPassNo is still 0.
  f.addObject("pair", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 1, 2}, {2, 1, 3}}).passno = -4;
  f.done();
  Precalculated p(f.scene);
  EXPECT_EQ(p.scene.maxFaces, 2);
  EXPECT_EQ(p.scene.maxPassNo, 0);
  EXPECT_EQ(p.scene.materials[0].bitDepth, 24);
  // Two faces with three edges each give six quads of four vertices, 24 in total.
  for (int i = 0; i < 24; ++i) p.scene.volumeVertices[i] = {float(i), 0, 0};  // all 24 are there
  for (int t = 0; t < 12; ++t) {
    // Triangles come in pairs, so t / 2 is the quad. For t = 5 that is quad 2, q is 8, and the odd
    // triangle is 10, 11, 8.
    const int32_t q = 4 * (t / 2);
    expectFace(p.scene.volumeIndices[t], t % 2 ? _3DQ_FACE{q + 2, q + 3, q} : _3DQ_FACE{q, q + 1, q + 2},
               "triangle " + std::to_string(t));
  }
  // Every flag array has its 16 spare entries.
  std::memset(p.object(0).lightFacing, 1, 2 + 16);
  // Three contour flags per face, six here, plus the spare ones; lightFacing above has one per
  // face.
  std::memset(p.object(0).contour, 1, 6 + 16);
}

TEST(Q3dPrecalc, MaximaOverObjectsAndAnglesReset) {
  OwnedScene f;
  q3dtest::baseScene(f, "maxima");
  f.addMaterial("m");
  f.addObject("a", kUnitFace, {{0, 1, 2}}).passno = 2;
  // Both maxima belong to the middle object, so neither the first nor the last object's values can
  // pass for them.
  f.addObject("b", kUnitFace, {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}).passno = 7;
  f.addObject("c", kUnitFace, {{0, 1, 2}, {2, 1, 0}}).passno = 1;
  f.done();
  // Angles set on the record before the step (by a player of a cached
  // record, say) are zeroed.
  Precalculated p(f.scene, 1, 2, [](_3DQ_SCENE& s) { s.objects[1].angles = {10, 20, 30}; });
  EXPECT_EQ(p.scene.maxPassNo, 7);
  EXPECT_EQ(p.scene.maxFaces, 3);
  expectVector(p.object(1).angles, {0, 0, 0}, "angles");
}

TEST(Q3dPrecalc, CameraTangentsOnlyWhenBothTracksHaveKeys) {
  OwnedScene both;
  q3dtest::sampleCube(both);
  Precalculated p(both.scene);
  ASSERT_NE(p.scene.cameraPosEase, nullptr);
  ASSERT_NE(p.scene.cameraTargetEase, nullptr);
  // An inner key takes its tangent from the keys on either side, here 0 and 2. The first key has
  // none before it and uses itself and the next.
  expectVector(p.scene.cameraPosEase[1],
               q3dEaseTangent(both.scene.cameraPosKeys[0], both.scene.cameraPosKeys[2]), "eye key 1");
  expectVector(p.scene.cameraTargetEase[0],
               q3dEaseTangent(both.scene.cameraTargetKeys[0], both.scene.cameraTargetKeys[1]), "target key 0");

  OwnedScene eyeOnly;
  q3dtest::sampleCube(eyeOnly);
  // Only the count is cleared. The eye track still has its keys, but neither track gets tangents.
  eyeOnly.scene.cameraTargetKeyCount = 0;
  Precalculated q(eyeOnly.scene);
  EXPECT_EQ(q.scene.cameraPosEase, nullptr);
  EXPECT_EQ(q.scene.cameraTargetEase, nullptr);
}

TEST(Q3dPrecalc, LoadingAfterTheUnitSetUpRunsTheStep) {
  quelltest::TempFolder folder;
  // The hook is global to the process, so it is saved before the set-up and put back at the end
  // for the tests that follow.
  const q3d::PrecalcHook before = q3d::precalculate;
  q3dLoaderUnitSetup();
  OwnedScene f;
  q3dtest::sampleCaster(f);
  ASSERT_EQ(q3dSaveScene(f.scene, "caster.3dq"), 0);
  _3DQ_SCENE s{};
  ASSERT_EQ(q3dLoadScene(s, "caster.3dq"), 0);
  EXPECT_EQ(s.maxFaces, 12);
  EXPECT_EQ(s.extrusion, 1000.0f);
  ASSERT_NE(s.objects[1].faceNormals, nullptr);
  ASSERT_NE(s.volumeIndices, nullptr);
  // The cube's file has no neighbour table: it gets one of -1.
  ASSERT_NE(s.objects[1].neighbours, nullptr);
  expectFace(s.objects[1].neighbours[11], {-1, -1, -1}, "cube face 11");
  q3dFreeScene(s);
  q3d::precalculate = before;
}

}  // namespace
