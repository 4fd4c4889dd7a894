// The processor's side of shadow volumes: the face accessors, the light
// test, the contour and the extruded quads, on one or two triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/app.h"

namespace {

// One object of the scene with its arrays held here, prepared as the
// precalculation prepares it (normals, centres, neighbours, volume room).
struct Caster {
  // object and scene point into these vectors, and scene points at object, so a Caster must stay
  // where it was built and its vectors must keep their size; a copy would still point into the
  // original.
  std::vector<_3DQ_VECTOR> vertices, normals, centres, volume;
  std::vector<_3DQ_FACE> faces, neighbours;
  std::vector<uint8_t> facing, contour;
  _3DQ_OBJECT object{};
  _3DQ_SCENE scene{};

  Caster(std::vector<_3DQ_VECTOR> v, std::vector<_3DQ_FACE> f)
      : vertices(std::move(v)), faces(std::move(f)), neighbours(faces.size()) {
    const auto n = faces.size();
    normals.resize(n);
    centres.resize(n);
    // A flag is 0 or 1, so a 7 still standing after a run gives away an entry that was never
    // written.
    facing.assign(n + 16, 7);
    contour.assign(3 * n + 16, 7);
    // Twelve vertices a face: three edges, each able to give one quad of four corners.
    volume.assign(12 * n, {-1, -1, -1});
    object.faceCount = int32_t(n);
    object.vertexCount = int32_t(vertices.size());
    object.vertices = vertices.data();
    object.faces = object.origFaces = faces.data();
    object.neighbours = neighbours.data();
    object.faceNormals = normals.data();
    object.centres = centres.data();
    object.lightFacing = facing.data();
    object.contour = contour.data();
    q3dBuildConnectivity(object);
    for (size_t i = 0; i < n; ++i) {
      const _3DQ_VECTOR a = vertices[size_t(faces[i].a)], b = vertices[size_t(faces[i].b)],
                        c = vertices[size_t(faces[i].c)];
      // The cross product is taken at corner b. For vertices 0, 1, 2 of kQuad it is (-1, 0, 0) x
      // (-1, 1, 0) = (0, 0, -1), the direction on which the expected flags of the cases below
      // rest.
      normals[i] = q3dVecNormalize(q3dVecCross(q3dVecSub(a, b), q3dVecSub(c, b)));
      centres[i] = q3dVecScale(q3dVecAdd(q3dVecAdd(a, b), c), 1.0f / 3);
    }
    scene.objectCount = 1;
    scene.objects = &object;
    scene.volumeVertices = volume.data();
  }
  // The three steps for a caster shifted by offset; the quads built.
  int32_t build(_3DQ_VECTOR light, _3DQ_VECTOR offset, float extrusion) {
    // q3dExtrusion is global, so each run sets its own. The count returns to 0 so that the quads
    // start at volume[0]. The contour works from the facing flags and the volume from the contour,
    // which fixes the order of the calls.
    q3dExtrusion = extrusion;
    scene.volumeQuadCount = 0;
    q3dLightFacing(object, light, offset);
    q3dFindContour(object);
    q3dBuildShadowVolume(scene, object, light, offset);
    return scene.volumeQuadCount;
  }
};

// Counter-clockwise seen from +z: the normal is (0, 0, -1).
const std::vector<_3DQ_VECTOR> kQuad = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};

// A facing flag of 1 means the face is turned away from the light. The contour has three entries a
// face, for the edges ab, bc and ca. In the pair "alike" the shared edge between vertices 1 and 2
// is edge 1 of face 0 and edge 0 of face 1; both are 0, leaving four outer edges.
struct VolumeCase {
  const char* name;
  std::vector<_3DQ_FACE> faces;
  _3DQ_VECTOR light, offset;
  float extrusion;
  int32_t quads;
  std::vector<uint8_t> facing, contour;
  std::vector<_3DQ_VECTOR> firstQuad;  // A, A', B', B of quad 0 when given
};

TEST(Q3dShadowCpu, LightTestContourAndQuads) {
  const std::vector<_3DQ_FACE> one = {{0, 1, 2}};
  const std::vector<_3DQ_FACE> opposed = {{0, 1, 2}, {1, 2, 3}};  // face 1 faces +z
  const std::vector<_3DQ_FACE> alike = {{0, 1, 2}, {2, 1, 3}};    // both face -z
  // The offset is added to a corner first, then A' = A + e(A - light). In the last case B is (1,
  // 0, 10), the light (0, 0, 15) and e = 2, so B' = (1, 0, 10) + 2(1, 0, -5) = (3, 0, 0). A light
  // in the triangle's own plane does not count as behind it.
  const VolumeCase cases[] = {
      {"one triangle away from the light", one, {0, 0, 5}, {0, 0, 0}, 1000, 3, {1}, {1, 1, 1}, {}},
      {"one triangle towards the light", one, {0, 0, -5}, {0, 0, 0}, 1000, 0, {0}, {0, 0, 0}, {}},
      {"edge-on light", one, {5, 5, 0}, {0, 0, 0}, 1000, 0, {0}, {0, 0, 0}, {}},
      {"two triangles, one flagged", opposed, {0, 0, 5}, {0, 0, 0}, 1000, 3, {1, 0}, {1, 1, 1, 0, 0, 0}, {}},
      {"two triangles, both flagged", alike, {0, 0, 5}, {0, 0, 0}, 1000, 4, {1, 1}, {1, 0, 1, 0, 1, 1}, {}},
      {"extrusion from distance 2 to 2002", one, {0, 0, 2}, {0, 0, 0}, 1000, 3, {1}, {1, 1, 1},
       {{0, 0, 0}, {0, 0, -2000}, {1001, 0, -2000}, {1, 0, 0}}},
      {"a shifted caster facing the light", one, {0, 0, 5}, {0, 0, 10}, 1000, 0, {0}, {0, 0, 0}, {}},
      {"a shifted caster's corners", one, {0, 0, 15}, {0, 0, 10}, 2, 3, {1}, {1, 1, 1},
       {{0, 0, 10}, {0, 0, 0}, {3, 0, 0}, {1, 0, 10}}},
  };
  for (const VolumeCase& c : cases) {
    Caster k(kQuad, c.faces);
    EXPECT_EQ(k.build(c.light, c.offset, c.extrusion), c.quads) << c.name;
    for (size_t f = 0; f < c.facing.size(); ++f) EXPECT_EQ(k.facing[f], c.facing[f]) << c.name << " face " << f;
    for (size_t e = 0; e < c.contour.size(); ++e) EXPECT_EQ(k.contour[e], c.contour[e]) << c.name << " edge " << e;
    for (size_t i = 0; i < c.firstQuad.size(); ++i) {
      EXPECT_EQ(k.volume[i].x, c.firstQuad[i].x) << c.name << " corner " << i;
      EXPECT_EQ(k.volume[i].y, c.firstQuad[i].y) << c.name << " corner " << i;
      EXPECT_EQ(k.volume[i].z, c.firstQuad[i].z) << c.name << " corner " << i;
    }
    // Nothing is written past the quads built.
    const size_t built = 4 * size_t(c.quads);
    if (built < k.volume.size()) {
      EXPECT_EQ(k.volume[built].x, -1.0f) << c.name;
    }
  }
}

TEST(Q3dShadowCpu, ExtrudedCornerLiesAtOnePlusETimesItsDistance) {
  Caster k(kQuad, {{0, 1, 2}});
  ASSERT_EQ(k.build({0, 0, 2}, {0, 0, 0}, 1000), 3);
  EXPECT_EQ(q3dVecLength(q3dVecSub(k.volume[1], {0, 0, 2})), 2002.0f);
}

// The steps are called one by one because build() would put the count back to 0. Starting from 2,
// three contour edges would reach 5 quads, past the twelve vertices of volume; one fits and two
// are dropped.
TEST(Q3dShadowCpu, QuadsStopAtTheRoomOfTheScene) {
  Caster k(kQuad, {{0, 1, 2}});
  q3dExtrusion = 1;
  k.scene.volumeQuadCount = 2;  // the scene's room is three quads
  q3dLightFacing(k.object, {0, 0, 5}, {0, 0, 0});
  q3dFindContour(k.object);
  q3dBuildShadowVolume(k.scene, k.object, {0, 0, 5}, {0, 0, 0});
  EXPECT_EQ(k.scene.volumeQuadCount, 3);
}

// Corner 4 reads as 1, 5 as 2, and 3 and 6 as 0. The original faces get numbers found nowhere
// else, so a read from the wrong array shows at once.
TEST(Q3dShadowCpu, AccessorsTakeTheCornerModuloThree) {
  Caster k(kQuad, {{0, 1, 2}, {2, 1, 3}});
  k.object.origFaces = nullptr;
  std::vector<_3DQ_FACE> orig = {{5, 6, 7}, {8, 9, 10}};
  k.object.origFaces = orig.data();
  EXPECT_EQ(q3dFaceVertex(k.object, 1, 0), 2);
  EXPECT_EQ(q3dFaceVertex(k.object, 1, 4), 1);
  EXPECT_EQ(q3dFaceVertexOrig(k.object, 1, 5), 10);
  EXPECT_EQ(q3dFaceNeighbour(k.object, 0, 1), 1);
  q3dSetFaceNeighbour(k.object, 0, 3, 1);
  EXPECT_EQ(k.neighbours[0].a, 1);
  EXPECT_EQ(q3dFaceNeighbour(k.object, 0, 6), 1);
}

}  // namespace
