// The capability check against a scripted renderer: the extension lines and
// flags, the renderer limits on the texture size, the S3TC formats, which
// extension functions are fetched; and once for real on Mesa under Xvfb.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "base/base.h"
#include "base/testing.h"
#include "tests/base/temp_folder.h"
#include "wm/wm.h"

namespace {

// The scripted renderer.
struct Renderer {
  std::string extensions;
  std::string name = "test renderer";
  GLint maxTextureSize = 4096;
  std::vector<GLint> formats;
  GLint formatCount = -1;  // what the driver claims; -1: formats.size()
};
// Shared by the fakes below because plain function pointers carry no state; beginCase puts all
// four globals back to their starting values.
Renderer gRenderer;
std::vector<std::string> gAsked;      // names asked of wglGetProcAddress
std::vector<GLenum> gIntegersAsked;  // glGetIntegerv queries
// Starts at 4, OpenGL's own default, so finding 1 after the check proves that the check set it.
GLint gUnpackAlignment = 4;

// The returned pointer aliases the string inside gRenderer, so it holds only until that string is
// changed. Any name other than these two gets null.
const GLubyte* fakeGetString(GLenum name) {
  const std::string* s = name == GL_EXTENSIONS ? &gRenderer.extensions
                         : name == GL_RENDERER ? &gRenderer.name
                                               : nullptr;
  return s ? reinterpret_cast<const GLubyte*>(s->c_str()) : nullptr;
}

// Each query is recorded before it is answered, which lets a test assert that a query was not
// made.
void fakeGetIntegerv(GLenum name, GLint* out) {
  gIntegersAsked.push_back(name);
  switch (name) {
    case GL_MAX_TEXTURE_SIZE: *out = gRenderer.maxTextureSize; break;
    // A claimed count of zero or more wins over the list's real length, so a case can claim
    // 2147483647 formats while listing none.
    case GL_NUM_COMPRESSED_TEXTURE_FORMATS:
      *out = gRenderer.formatCount >= 0 ? gRenderer.formatCount : GLint(gRenderer.formats.size());
      break;
    case GL_COMPRESSED_TEXTURE_FORMATS:
      // Writes the whole list without looking at the claimed count. The caller can size its buffer
      // only from that count, so a case that sets formatCount must not claim fewer formats than it
      // lists.
      for (size_t i = 0; i < gRenderer.formats.size(); ++i) out[i] = gRenderer.formats[i];
      break;
    default: *out = 0;
  }
}

void fakePixelStorei(GLenum name, GLint value) {
  if (name == GL_UNPACK_ALIGNMENT) gUnpackAlignment = value;
}

void anyFunction() {}
// Gives each name the same non-null address, so a variable that is null after the check was not
// looked up, rather than looked up and refused. The address is there to be compared with null; its
// signature does not fit the variables, so tests must not call through them.
PROC fakeGetProcAddress(LPCSTR name) {
  gAsked.push_back(name);
  return &anyFunction;
}

// Swaps four production entry points for the fakes, so the check runs without a window or a
// context. Tests with a table call beginCase and endCase once per row on top of the calls in SetUp
// and TearDown, so both must bear being repeated.
class CapabilityCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    // Filled by position, so this order must match the members of saved_. It has to run before the
    // assignments below, or the fakes would be saved as the originals.
    saved_ = {app::gl::glGetString, app::gl::glGetIntegerv, app::gl::glPixelStorei,
              app::gl::wglGetProcAddress};
    app::gl::glGetString = fakeGetString;
    app::gl::glGetIntegerv = fakeGetIntegerv;
    app::gl::glPixelStorei = fakePixelStorei;
    app::gl::wglGetProcAddress = fakeGetProcAddress;
    beginCase();
  }
  void TearDown() override {
    endCase();
    app::gl::glGetString = saved_.getString;
    app::gl::glGetIntegerv = saved_.getIntegerv;
    app::gl::glPixelStorei = saved_.pixelStorei;
    app::gl::wglGetProcAddress = saved_.getProcAddress;
  }
  // A fresh scripted renderer and log, for each case of a table (the
  // fixture's SetUp saved the real entry points once).
  void beginCase() {
    // Flags and fetched functions live in globals; without this reset a row could pass on what the
    // row before it found.
    app::gl::testing::resetCapabilities();
    gRenderer = Renderer{};
    gAsked.clear();
    gIntegersAsked.clear();
    gUnpackAlignment = 4;
    std::remove(logPath_.c_str());
    SYS_DbgLogFile(logPath_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
  }
  void endCase() {
    app::gl::testing::resetCapabilities();
    base::testing::logReset();
  }
  // The log's lines, without their CR.
  std::vector<std::string> logLines() const {
    // Reads the file anew on each call, so a test sees what has been logged up to that moment. A
    // missing file gives an empty list.
    std::ifstream in(logPath_);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // getline removes only the line feed, so the carriage return would otherwise spoil the exact
      // comparisons.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  // Matches a whole line exactly, trailing spaces included; logCount below looks for a part of a
  // line instead.
  bool logHas(const std::string& line) const {
    for (const std::string& l : logLines())
      if (l == line) return true;
    return false;
  }
  // Counts lines that contain the part, not occurrences: a line holding it twice adds one.
  size_t logCount(const std::string& part) const {
    size_t n = 0;
    for (const std::string& l : logLines()) n += l.find(part) != std::string::npos;
    return n;
  }

 private:
  struct {
    decltype(app::gl::glGetString) getString;
    decltype(app::gl::glGetIntegerv) getIntegerv;
    decltype(app::gl::glPixelStorei) pixelStorei;
    decltype(app::gl::wglGetProcAddress) getProcAddress;
  } saved_{};
  // Must stay declared before logPath_, whose initializer calls it; members are initialized in
  // declaration order.
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const std::string logPath_ = folder_.file("gl_ext.log");
};

TEST_F(CapabilityCheck, ReportsEachExtensionInOrder) {
  // The offered names are in a different order from the expected lines, so the report follows the
  // check's own order and not the driver's.
  gRenderer.extensions = "GL_ARB_multitexture_plus GL_EXT_texture_cube_map GL_ARB_shading_language_100";
  EXPECT_EQ(glInitExt(), 0);
  const auto lines = logLines();
  ASSERT_GE(lines.size(), 13u);
  // The heading takes index 0, so the extension results start at index 1.
  EXPECT_EQ(lines[0], "[gl] --- check extensions:");
  EXPECT_EQ(lines[1], "[gl] - GL_EXT_compiled_vertex_array : not \tavailable");
  EXPECT_EQ(lines[2], "[gl] - GL_EXT_texture_cube_map : \tavailable");
  // A longer name that begins with the one tested counts.
  EXPECT_EQ(lines[3], "[gl] - GL_ARB_multitexture : \tavailable");
  EXPECT_EQ(lines[10], "[gl] - GL_ARB_shading_language_100 : \tavailable");
  EXPECT_EQ(lines[12], "[gl] - GL_ARB_vertex_shader : not \tavailable");
  EXPECT_TRUE(app::gl::glHasCubeMap);
  EXPECT_TRUE(app::gl::glHasMultitexture);
  EXPECT_FALSE(app::gl::glHasCompiledVertexArray);
  // Two tests write the shader flag; the fragment-shader test comes last.
  EXPECT_FALSE(app::gl::glHasShaders);
  EXPECT_EQ(lines[13], "[gl] - renderer: test renderer");
  EXPECT_EQ(lines[14], "[gl] - Maximum texture size : 4096");
}

TEST_F(CapabilityCheck, RendererLimitsOnTheTextureSize) {
  struct Case {
    const char* renderer;
    GLint reported;
    GLint expected;
    const char* line;  // the override line, or null
  };
  // An override replaces the reported size and does not merely cap it: the Radeon row goes up from
  // 512 to 1024, while the Intel rows come down from 2048 or 4096.
  const Case cases[] = {
      {"Mobile Intel 965/963 Express Chipset Family", 2048, 1024,
       "[gl]   - Intel GMA950 detected. Maximum texture size overridden to 1024."},
      {"Intel GMA 950", 2048, 1024, "[gl]   - Intel GMA950 detected. Maximum texture size overridden to 1024."},
      {"Intel GMA X3100 OpenGL Engine", 4096, 1024,
       "[gl]   - Intel GMA X3100 detected. Maximum texture size overridden to 1024."},
      {"ATI Radeon 9200 DDR x86/SSE2", 512, 1024,
       "[gl]   - ATI Radeon 9200 detected. Maximum texture size overridden to 1024."},
      {"intel gma 950", 2048, 2048, nullptr},  // the tests are case-sensitive
      {"llvmpipe (LLVM 15.0.6, 256 bits)", 8192, 8192, nullptr},
  };
  for (const Case& c : cases) {
    beginCase();
    gRenderer.name = c.renderer;
    gRenderer.maxTextureSize = c.reported;
    glInitExt();
    EXPECT_EQ(app::gl::glMaxTextureSize, c.expected) << c.renderer;
    // The size the driver reported is logged even when an override follows, so for the X3100 row
    // the log has 4096 while glMaxTextureSize ends at 1024.
    EXPECT_TRUE(logHas("[gl] - Maximum texture size : " + std::to_string(c.reported))) << c.renderer;
    EXPECT_EQ(logCount("Maximum texture size overridden"), c.line ? 1u : 0u) << c.renderer;
    if (c.line) {
      EXPECT_TRUE(logHas(c.line)) << c.renderer;
    }
    endCase();
  }
}

TEST_F(CapabilityCheck, CompressedFormats) {
  struct Case {
    const char* extensions;
    std::vector<GLint> formats;
    bool dxt1, dxt3, dxt5;
    const char* line;
  };
  // In the first row 0x83F1 is listed but sets no flag: the count is 2, yet only DXT5 is named.
  // The count is therefore the driver's total, not the number of modes recognized, as the row with
  // 5 formats and three names shows too.
  const Case cases[] = {
      {"GL_EXT_texture_compression_s3tc", {0x83F1, 0x83F3}, false, false, true,
       "[gl]   - supported DXTC modes (2): DXT5"},
      {"GL_ARB_texture_compression GL_EXT_texture_compression_s3tc", {0x83F0, 0x83F1, 0x83F2, 0x83F3, 0x8C4C},
       true, true, true, "[gl]   - supported DXTC modes (5): DXT1 DXT3 DXT5"},
      {"GL_EXT_texture_compression_s3tc", {}, false, false, false, "[gl]   - supported DXTC modes (0):"},
      // Only the generic compression extension: the query does not run.
      {"GL_ARB_texture_compression", {0x83F0}, false, false, false, "[gl] DXTC : not available."},
  };
  for (const Case& c : cases) {
    beginCase();
    gRenderer.extensions = c.extensions;
    gRenderer.formats = c.formats;
    glInitExt();
    EXPECT_EQ(app::gl::glDXT1, c.dxt1) << c.extensions;
    EXPECT_EQ(app::gl::glDXT3, c.dxt3) << c.extensions;
    EXPECT_EQ(app::gl::glDXT5, c.dxt5) << c.extensions;
    EXPECT_TRUE(logHas(c.line)) << c.extensions << " / " << c.line;
    endCase();
  }
  // A count no buffer can hold is logged and nothing is read.
  beginCase();
  gRenderer.extensions = "GL_EXT_texture_compression_s3tc";
  // The largest GLint, printed in the expected line as 2147483647.
  gRenderer.formatCount = 0x7FFFFFFF;
  glInitExt();
  EXPECT_TRUE(logHas("[gl]   - supported DXTC modes (2147483647):"));
  EXPECT_FALSE(app::gl::glDXT1 || app::gl::glDXT3 || app::gl::glDXT5);
  for (GLenum q : gIntegersAsked) EXPECT_NE(q, GLenum(GL_COMPRESSED_TEXTURE_FORMATS));
  endCase();
  // Without S3TC the driver is never asked for its formats.
  beginCase();
  // This last case has no endCase of its own; TearDown supplies it.
  gRenderer.extensions = "GL_ARB_texture_compression";
  glInitExt();
  EXPECT_TRUE(logHas("[gl] - GL_ARB_texture_compression : \tavailable"));
  EXPECT_FALSE(app::gl::glHasCompression);
  for (GLenum q : gIntegersAsked) EXPECT_NE(q, GLenum(GL_NUM_COMPRESSED_TEXTURE_FORMATS));
}

TEST_F(CapabilityCheck, FetchesFunctionsOfOfferedExtensionsOnly) {
  gRenderer.extensions = "GL_ARB_multitexture GL_ARB_shader_objects";
  glInitExt();
  EXPECT_NE(app::gl::glActiveTextureARB, nullptr);
  EXPECT_NE(app::gl::glAttachObjectARB, nullptr);
  EXPECT_NE(app::gl::glUseProgramObjectARB, nullptr);
  EXPECT_EQ(app::gl::glBindBufferARB, nullptr);
  EXPECT_EQ(app::gl::glCompressedTexImage2DARB, nullptr);
  EXPECT_EQ(app::gl::glTbufferMask3DFX, nullptr);
  // WGL names are always asked for; the window manager decides.
  EXPECT_NE(app::gl::wglSwapIntervalEXT, nullptr);
  // A set, so a name asked for more than once counts once in the comparison with the filled
  // variables.
  const std::set<std::string> asked(gAsked.begin(), gAsked.end());
  EXPECT_TRUE(asked.count("wglSwapIntervalEXT"));
  EXPECT_FALSE(asked.count("glBindBufferARB"));
  size_t offered = 0, wgl = 0;
  for (const auto& e : app::gl::extEntryPoints()) {
    const std::string n = e.name;
    wgl += n.starts_with("wgl");
    offered += e.address != nullptr;
  }
  // The fake never refuses a name, so each distinct name asked for should have filled one
  // variable.
  EXPECT_EQ(asked.size(), offered);
  // wgl counts the WGL entries whether filled or not, so a larger total proves that some OpenGL
  // functions were fetched as well.
  EXPECT_GT(offered, wgl);
  // The context uploads rows unpadded afterwards.
  EXPECT_EQ(gUnpackAlignment, 1);
}

TEST_F(CapabilityCheck, RendererWithoutStrings) {
  // Replaces the fake for this test alone; TearDown restores the real pointer whatever is stored
  // here.
  app::gl::glGetString = [](GLenum) -> const GLubyte* { return nullptr; };
  EXPECT_EQ(glInitExt(), 0);
  // The match is exact, so a null renderer string must be logged as an empty name after the
  // trailing space.
  EXPECT_TRUE(logHas("[gl] - renderer: "));
  EXPECT_TRUE(logHas("[gl] DXTC : not available."));
  EXPECT_FALSE(app::gl::glHasMultitexture);
}

// For real: a window with its context on Mesa under Xvfb.
TEST(GlCapabilityCheck, OnMesa) {
  const quelltest::TempFolder folder(quelltest::TempFolder::Cwd::keep);
  const std::string log = folder.file("gl_ext_mesa.log");
  SYS_DbgLogFile(log.c_str());
  SYS_DbgSetFlag(SYS_DBG_FILE);
  ASSERT_EQ(wmInit(), 0);
  // The window comes first because OpenGL queries need a current context, and glUnitInit must fill
  // the entry points before glInitExt calls through them.
  wm_window_t* w = wmNewWindow(0, 0, 64, 64);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(wmShowWindow(w), 0);
  glUnitInit();
  app::gl::testing::resetCapabilities();
  EXPECT_EQ(glInitExt(), 0);

  EXPECT_GE(app::gl::glMaxTextureSize, 1024);
  GLint real = 0;
  app::gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &real);
  // Holds only while the renderer's name matches none of the overrides, since an override would
  // part the two values.
  EXPECT_EQ(app::gl::glMaxTextureSize, real);
  const std::string ext = reinterpret_cast<const char*>(app::gl::glGetString(GL_EXTENSIONS));
  EXPECT_EQ(app::gl::glHasMultitexture, ext.find("GL_ARB_multitexture") != std::string::npos);
  EXPECT_EQ(app::gl::glHasCompression, ext.find("GL_EXT_texture_compression_s3tc") != std::string::npos);
  if (app::gl::glHasCompression) {
    EXPECT_TRUE(app::gl::glDXT1 || app::gl::glDXT3 || app::gl::glDXT5);
  }
  EXPECT_EQ(app::gl::glActiveTextureARB != nullptr, app::gl::glHasMultitexture);
  // Swap control only where the window system offers it; every other WGL
  // extension function stays null.
  EXPECT_EQ(app::gl::wglSwapIntervalEXT != nullptr, wglHasSwapControl() != 0);
  for (const auto& e : app::gl::extEntryPoints()) {
    const std::string n = e.name;
    // wglSwapIntervalEXT is left out here because its expected value depends on the window system
    // and is checked above.
    const bool otherWgl = n.starts_with("wgl") && n != "wglSwapIntervalEXT";
    EXPECT_TRUE(!otherWgl || e.address == nullptr) << n;
  }
  GLint align = 0;
  app::gl::glGetIntegerv(GL_UNPACK_ALIGNMENT, &align);
  EXPECT_EQ(align, 1);

  std::ifstream in(log);
  std::stringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  for (const char* part : {"[gl] --- check extensions:", "[gl] - GL_ARB_multitexture : ",
                           "[gl] - renderer: ", "[gl] - Maximum texture size : "})
    EXPECT_NE(all.find(part), std::string::npos) << part;
  EXPECT_TRUE(all.find("[gl]   - supported DXTC modes (") != std::string::npos ||
              all.find("[gl] DXTC : not available.") != std::string::npos);
  std::printf("%s", all.substr(all.find("[gl] --- check")).c_str());

  wmDestroyWindow(w);
  app::gl::testing::resetCapabilities();
  base::testing::logReset();
}

}  // namespace
