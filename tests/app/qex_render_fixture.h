// The engine's render fixture with effect projects: the player set up at the
// window size, sample scenes written into the "data" folder the projects
// name them from, a project written and loaded, and played at given times.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/qex/qex.h"
#include "app/random.h"
#include "tests/app/q3d_scene_samples.h"
#include "tests/app/qex_project_writer.h"

namespace qextest {

class ProjectFixture : public q3dtest::RenderFixture {
 protected:
  explicit ProjectFixture(int width = 160, int height = 120, int stencilBits = 0)
      : RenderFixture(width, height, stencilBits) {}

  void SetUp() override {
    RenderFixture::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directory("data");
    appRandSeed = 2056;
    appRandReset();
    qexInit(width_, height_);
  }

  // A sample scene as the data folder's file of that name.
  static void scene(const std::string& name, const q3dtest::OwnedScene& sample) {
    writeFile("data/" + name, q3dtest::writeScene(sample.scene));
  }
  void load(const Project& p) {
    writeFile("p.qex", write(p));
    qexLoadProject(project_, "p.qex");
  }
  void playAt(float time) {
    qexRender(project_, time);
    app::gl::glFinish();
  }

  QEX_Project project_{};
};

// Sample scenes: a flat orange square facing the camera, and the same
// square beside a second, blue one.
inline q3dtest::OwnedScene orangeSquare() {
  q3dtest::OwnedScene f;
  q3dtest::flatCamera(f, "orange");
  q3dtest::square(f, "square", 0, 1, q3dtest::flatMaterial(f, "orange", {1, 0.5f, 0}));
  f.done();
  return f;
}

// The emitter sample with untextured particles.
inline q3dtest::OwnedScene plainEmitter() {
  q3dtest::OwnedScene f;
  q3dtest::sampleEmitter(f);
  f.objects[0].particle.particletexture = q3dtest::shortStr("");
  return f;
}

// A floor square facing the camera, and a smaller red square between it and
// the first light (at (-4, 0, 1)) that casts a shadow of half-size 1 centred
// on (0, 0, -1) of the floor.
inline q3dtest::OwnedScene shadowScene() {
  q3dtest::OwnedScene f;
  q3dtest::flatCamera(f, "shadow");
  f.scene.lights[0].pos = {-4, 0, 1};
  q3dtest::square(f, "floor", 0, 3, q3dtest::flatMaterial(f, "grey", {0.5f, 0.5f, 0.5f}));
  _3DQ_OBJECT& caster = q3dtest::square(f, "caster", -2, 0.5f, q3dtest::flatMaterial(f, "red", {1, 0, 0}));
  // Facing away from the light, with the neighbours across the diagonal.
  caster.faces = f.keep(std::vector<_3DQ_FACE>{{0, 2, 1}, {0, 3, 2}});
  caster.origFaces = f.keep(std::vector<_3DQ_FACE>{{0, 2, 1}, {0, 3, 2}});
  caster.neighbours = f.keep(std::vector<_3DQ_FACE>{{1, -1, -1}, {-1, -1, 0}});
  caster.castsShadow = 1;
  f.done();
  return f;
}

// Sample projects over them. Every one starts each frame with a full clear.
inline Op clearAll(int32_t from, int32_t to) { return op(1000).p(3, 1).p(4, 1).hold(from, to, 1000); }

// The square scene played from 0 to 1000, its field of view widened from
// 45 to 90 degrees over 500 to 1000.
inline Project squareProject() {
  Project p;
  p.scenes = {"scenes\\orange.3dq"};
  p.ops = {clearAll(0, 1000), op(7, 0).hold(0, 499, 45), op(7, 0).key(500, 1000, 0, 45, 67, 90),
           op(1001, 0).hold(0, 1000, 0)};
  return p;
}

// A red clear fading in and out over 0 to 200, with nothing else.
inline Project fadeProject() {
  Project p;
  p.ops = {op(1000).p(0, 255).p(3, 1).p(4, 1).key(0, 200, 0, 0, 1000, 0)};
  return p;
}

// The square copied into a render texture, the screen cleared, and the copy
// drawn back at half brightness.
inline Project copyBackProject() {
  Project p;
  p.scenes = {"orange.3dq"};
  p.ops = {clearAll(0, 100), op(1001, 0).hold(0, 100, 0), op(3000).p16(4, 1024).p16(6, 768).p(8, 1).hold(0, 100, 1000),
           clearAll(0, 100), op(1005).p(0, 255).p(1, 255).p(2, 255).p(3, 1).hold(0, 100, 500)};
  return p;
}

// The emitter scene drawn from 0 to 100 with its particles (p1) on the
// first scene record and without them on the second, which shares the first
// one's pool through the cache.
inline Project emitterProject() {
  Project p;
  p.scenes = {"a\\emitter.3dq", "b\\emitter.3dq"};
  p.ops = {clearAll(0, 200), op(1001, 0).p(1, 1).hold(0, 100, 0), op(1001, 1).hold(101, 200, 0)};
  return p;
}

// The shadow scene cleared with its stencil and drawn with stencil shadows
// (p2) from 0 to 100, and without them from 101 to 200.
inline Project shadowProject() {
  Project p;
  p.scenes = {"shadow.3dq"};
  p.ops = {op(1000).p(3, 1).p(4, 1).p(6, 1).hold(0, 200, 1000), op(1001, 0).p(2, 1).hold(0, 100, 0),
           op(1001, 0).hold(101, 200, 0)};
  return p;
}

}  // namespace qextest
