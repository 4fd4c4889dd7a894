// Shader programs on Mesa under Xvfb: the log lines of a clean pair, a
// warning, a compile error and a link error; a source past 64 KiB; a missing
// file; and a renderer without the entry points.
#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_fx_gl_fixture.h"
#include "tests/base/foundation_fixture.h"

namespace {

namespace gl = app::gl;

const char* kVertex = "void main() { gl_Position = ftransform(); }\n";
const char* kPixel = "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";

std::vector<std::string> gCallbackPaths;
int32_t recordCallback(int32_t, const char* path) {
  gCallbackPaths.emplace_back(path ? path : "");
  return 0;
}

class GlShaderLoad : public q3dfxtest::GlFxWindow {
 protected:
  void SetUp() override {
    GlFxWindow::SetUp();
    if (IsSkipped()) return;
    if (!gl::glCreateProgramObjectARB) GTEST_SKIP() << "no shader objects";
    base::testing::logReset();
    SYS_DbgLogFile("shader.log");
    SYS_DbgSetFlag(SYS_DBG_FILE);
  }
  void TearDown() override {
    base::testing::logReset();
    GlFxWindow::TearDown();
  }
  // Loads the pair written to v.vs and p.ps; the log's lines after loading.
  // Each source carries a comment of its own: the renderer's shader cache
  // skips the compile of a source it has seen, and with it the warnings.
  std::vector<std::string> load(const std::string& vertex, const std::string& pixel) {
    quelltest::writeFile("v.vs", unique() + vertex);
    quelltest::writeFile("p.ps", unique() + pixel);
    shaderLoad(vs_, ps_, program_, "v.vs", "p.ps");
    return lines();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::string text = quelltest::unixText(quelltest::readFile(folder_.path() + "/shader.log"));
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  static std::string unique() {
    static int n = 0;
    return "// " + std::to_string(getpid()) + "-" + std::to_string(++n) + "-" +
           std::to_string(std::time(nullptr)) + "\n";
  }
  bool linked() const {
    GLint status = GL_FALSE;
    gl::glGetObjectParameterivARB(program_, GL_OBJECT_LINK_STATUS_ARB, &status);
    return status == GL_TRUE;
  }
  GLhandleARB vs_ = 0, ps_ = 0, program_ = 0;
};

const std::string kLoading = " - loading v.vs and p.ps shader.";

TEST_F(GlShaderLoad, CleanPairLogsOnlyTheLoadingLine) {
  EXPECT_EQ(load(kVertex, kPixel), std::vector<std::string>{kLoading});
  EXPECT_NE(vs_, 0u);
  EXPECT_NE(ps_, 0u);
  EXPECT_NE(program_, 0u);
  EXPECT_TRUE(linked());
}

TEST_F(GlShaderLoad, LogLinesByOutcome) {
  struct Case {
    const char* name;
    std::string vertex, pixel;
    std::vector<std::string> after;  // the lines after the loading line
    bool links;
  };
  const std::vector<Case> cases = {
      {"warning", std::string("#extension GL_ARB_nonexistent : warn\n") + kVertex, kPixel,
       {" - unable to compile vertex shader."}, true},
      {"compile error", kVertex, "void main() { gl_FragColor = vec4(1.0 }\n",
       {" - unable to compile pixel shader.", " - unable to link shader program."}, false},
      {"link error", kVertex, "vec4 colour() { return vec4(1.0); }\n", {" - unable to link shader program."},
       false},
  };
  for (const Case& c : cases) {
    base::testing::logReset();
    std::remove((folder_.path() + "/shader.log").c_str());
    SYS_DbgLogFile("shader.log");
    SYS_DbgSetFlag(SYS_DBG_FILE);
    std::vector<std::string> want = {kLoading};
    want.insert(want.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(load(c.vertex, c.pixel), want) << c.name;
    EXPECT_EQ(linked(), c.links) << c.name;
    EXPECT_NE(program_, 0u) << c.name;  // kept whatever the outcome
  }
}

TEST_F(GlShaderLoad, SourcePast64KiBCompiles) {
  std::string vertex(70000, ' ');
  vertex.replace(0, 3, "/* ");
  vertex.replace(vertex.size() - 3, 3, "*/\n");
  vertex += kVertex;
  ASSERT_GT(vertex.size(), 70000u);
  EXPECT_EQ(load(vertex, kPixel), std::vector<std::string>{kLoading});
  EXPECT_TRUE(linked());
}

TEST_F(GlShaderLoad, MissingFileGivesAnEmptySourceAndRunsTheCallback) {
  quelltest::writeFile("p.ps", kPixel);
  gCallbackPaths.clear();
  errSetCallback(recordCallback);
  shaderLoad(vs_, ps_, program_, "missing.vs", "p.ps");
  errSetCallback(nullptr);  // the setter returns the new callback, so none is put back
  EXPECT_EQ(gCallbackPaths, std::vector<std::string>{"missing.vs"});
  const std::vector<std::string> got = lines();
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0], " - loading missing.vs and p.ps shader.");
  EXPECT_NE(program_, 0u);
}

TEST_F(GlShaderLoad, WithoutTheEntryPointsGivesZeroHandles) {
  auto saved = gl::glCreateShaderObjectARB;
  gl::glCreateShaderObjectARB = nullptr;
  vs_ = ps_ = program_ = 99;
  const std::vector<std::string> got = load(kVertex, kPixel);
  gl::glCreateShaderObjectARB = saved;
  EXPECT_EQ(vs_, 0u);
  EXPECT_EQ(ps_, 0u);
  EXPECT_EQ(program_, 0u);
  EXPECT_EQ(got, (std::vector<std::string>{kLoading, " - shader objects are not available."}));
}

}  // namespace
