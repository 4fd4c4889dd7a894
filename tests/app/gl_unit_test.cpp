// The production's OpenGL and GLU bindings: the sets in their order, loading
// from the system's libraries and from a library with only a few OpenGL 1.1
// functions, the WGL shims, the registry slots, and the start-up error
// boxes when a library is missing.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "../wm/fakegl/fakegl_names.h"
#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/registry.h"
#include "base/base.h"

namespace {

using wm::gl::EntryPoint;
using Runs = std::vector<std::pair<std::string, size_t>>;

// The set as consecutive runs of one group each.
Runs runsOf(const std::vector<EntryPoint>& set) {
  Runs runs;
  for (const EntryPoint& e : set) {
    if (runs.empty() || runs.back().first != e.group) runs.push_back({e.group, 0});
    ++runs.back().second;
  }
  return runs;
}

std::vector<std::string> namesOf(const std::vector<EntryPoint>& set, std::string_view group) {
  std::vector<std::string> out;
  for (const EntryPoint& e : set)
    if (group.empty() || e.group == group) out.push_back(e.name);
  return out;
}

TEST(ProductionGlLists, CoreSetIsOpenGL11To14ThenSixWglNames) {
  const auto set = app::gl::glEntryPoints();
  EXPECT_EQ(set.size(), 471u);
  EXPECT_EQ(app::gl::kGlCount, 471u);
  EXPECT_EQ(runsOf(set), (Runs{{"V1_1", 336}, {"V1_2", 38}, {"V1_3", 46}, {"V1_4", 45}, {"WGL", 6}}));
  EXPECT_EQ(namesOf(set, "WGL"),
            (std::vector<std::string>{"wglGetProcAddress", "wglCopyContext", "wglCreateContext",
                                      "wglCreateLayerContext", "wglDeleteContext", "wglMakeCurrent"}));
  const auto names = namesOf(set, "");
  const std::set<std::string> all(names.begin(), names.end());
  EXPECT_EQ(all.size(), names.size());
  for (const char* n : {"glActiveTexture", "glAlphaFunc", "glClipPlane", "glCopyTexImage2D",
                        "glDrawElements", "glFogi", "glInitNames", "glMultMatrixf", "glRasterPos3f",
                        "glReadPixels", "glRenderMode", "glSelectBuffer", "glStencilOp", "glTexGeni"})
    EXPECT_TRUE(all.count(n)) << n;
  EXPECT_FALSE(all.count("glSamplePass"));
  EXPECT_FALSE(all.count("glBindBuffer"));  // 1.5
}

TEST(ProductionGlLists, ExtensionSetFollowsTheFamilyOrder) {
  const auto set = app::gl::extEntryPoints();
  EXPECT_EQ(set.size(), 913u);
  EXPECT_EQ(app::gl::kExtCount, 913u);
  EXPECT_EQ(runsOf(set),
            (Runs{{"3DFX", 1},     {"APPLE", 20},   {"ARB", 151},   {"ATI", 88},    {"EXT", 168},
                  {"HP", 6},       {"IBM", 10},     {"INGR", 1},    {"INTEL", 4},   {"MESA", 25},
                  {"NV", 162},     {"PGI", 1},      {"SGIS", 21},   {"SGIX", 50},   {"SGI", 7},
                  {"SUNX", 1},     {"SUN", 56},     {"WGL", 15},    {"WGL_ARB", 18}, {"WGL_EXT", 17},
                  {"WGL_I3D", 30}, {"WGL_NV", 2},   {"WGL_OML", 6}, {"WIN", 2},     {"ARB_LATE", 51}}));
  EXPECT_EQ(set.front().name, std::string("glTbufferMask3DFX"));
  EXPECT_EQ(namesOf(set, "WGL"),
            (std::vector<std::string>{
                "wglDescribeLayerPlane", "wglGetCurrentContext", "wglGetCurrentDC",
                "wglGetLayerPaletteEntries", "wglRealizeLayerPalette", "wglSetLayerPaletteEntries",
                "wglShareLists", "wglSwapLayerBuffers", "wglSwapMultipleBuffers", "wglUseFontBitmapsA",
                "wglUseFontOutlinesA", "wglUseFontBitmapsW", "wglUseFontOutlinesW", "wglUseFontBitmaps",
                "wglUseFontOutlines"}));
  for (const EntryPoint& e : set) {
    const std::string_view g = e.group, n = e.name;
    if (g == "WGL") continue;
    const std::string_view suffix = g.starts_with("WGL_") ? g.substr(4) : g == "ARB_LATE" ? "ARB" : g;
    EXPECT_TRUE(n.ends_with(suffix)) << n << " in " << g;
  }
  const auto names = namesOf(set, "");
  const std::set<std::string> all(names.begin(), names.end());
  EXPECT_EQ(all.size(), names.size());
  for (const char* n : {"glAttachObjectARB", "glBindBufferARB", "glBufferDataARB", "glCompileShaderARB",
                        "glCompressedTexImage2DARB", "glCreateProgramObjectARB",
                        "glCreateShaderObjectARB", "glGenBuffersARB", "glGetInfoLogARB",
                        "glGetUniformLocationARB", "glLinkProgramARB", "glShaderSourceARB",
                        "glUniform1fARB", "glUniform1iARB", "glUseProgramObjectARB", "wglSwapIntervalEXT"})
    EXPECT_TRUE(all.count(n)) << n;
}

TEST(ProductionGlLists, GluSetInItsOrder) {
  EXPECT_EQ(app::gl::kGluCount, 44u);
  EXPECT_EQ(namesOf(app::gl::gluEntryPoints(), ""),
            (std::vector<std::string>{
                "gluLookAt", "gluOrtho2D", "gluPerspective", "gluPickMatrix", "gluProject",
                "gluUnProject", "gluErrorString", "gluScaleImage", "gluBuild1DMipmaps",
                "gluBuild2DMipmaps", "gluNewQuadric", "gluDeleteQuadric", "gluQuadricDrawStyle",
                "gluQuadricOrientation", "gluQuadricNormals", "gluQuadricTexture", "gluQuadricCallback",
                "gluCylinder", "gluSphere", "gluDisk", "gluPartialDisk", "gluNewNurbsRenderer",
                "gluDeleteNurbsRenderer", "gluLoadSamplingMatrices", "gluNurbsProperty",
                "gluGetNurbsProperty", "gluBeginCurve", "gluEndCurve", "gluNurbsCurve",
                "gluBeginSurface", "gluEndSurface", "gluNurbsSurface", "gluBeginTrim", "gluEndTrim",
                "gluPwlCurve", "gluNurbsCallback", "gluNewTess", "gluTessCallback", "gluDeleteTess",
                "gluBeginPolygon", "gluEndPolygon", "gluNextContour", "gluTessVertex", "gluGetString"}));
}

// Every OpenGL variable holds what the library gives for its own name.
int mismatches(const std::vector<EntryPoint>& set, void* lib) {
  int faults = 0;
  for (const EntryPoint& e : set) {
    if (std::string_view(e.name).starts_with("wgl")) continue;
    if (e.address != dlsym(lib, e.name)) {
      std::fprintf(stderr, "wrong: %s\n", e.name);
      ++faults;
    }
  }
  return faults;
}

TEST(ProductionGlLoad, FillsTheSetsFromTheSystemLibraries) {
  glUnitInit();
  gluUnitInit();
  void* gl = dlopen("libGL.so.1", RTLD_NOW);
  void* glu = dlopen("libGLU.so.1", RTLD_NOW);
  ASSERT_TRUE(gl && glu);
  EXPECT_EQ(mismatches(app::gl::glEntryPoints(), gl), 0);
  EXPECT_EQ(mismatches(app::gl::gluEntryPoints(), glu), 0);
  EXPECT_NE(app::gl::glBegin, nullptr);
  EXPECT_NE(app::gl::gluPerspective, nullptr);
  // The WGL names: the four shims, nothing for the two without a meaning.
  EXPECT_NE(app::gl::wglGetProcAddress, nullptr);
  EXPECT_NE(app::gl::wglCreateContext, nullptr);
  EXPECT_NE(app::gl::wglMakeCurrent, nullptr);
  EXPECT_NE(app::gl::wglDeleteContext, nullptr);
  EXPECT_EQ(app::gl::wglCopyContext, nullptr);
  EXPECT_EQ(app::gl::wglCreateLayerContext, nullptr);
  // wglGetProcAddress answers OpenGL names from the library and nothing for
  // a name the library lacks or a WGL function this platform has not.
  EXPECT_EQ(reinterpret_cast<void*>(wglGetProc("glBindBufferARB")), dlsym(gl, "glBindBufferARB"));
  EXPECT_EQ(wglGetProc("glNoSuchEntryPoint"), nullptr);
  EXPECT_EQ(wglGetProc("wglShareLists"), nullptr);
  EXPECT_EQ(app::gl::wglDeleteContext(nullptr), 0);
  EXPECT_EQ(app::gl::wglCreateContext(nullptr), nullptr);

  // A second run stores the same values.
  const auto first = app::gl::glEntryPoints();
  glUnitInit();
  const auto second = app::gl::glEntryPoints();
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].address, second[i].address) << first[i].name;
  dlclose(gl);
  dlclose(glu);
}

TEST(ProductionGlLoad, RegistersSlotsTwoAndThree) {
  app::testing::registryReset();
  glUnitSetup();
  gluUnitSetup();
  EXPECT_EQ(app::initProc(2).name, "GL unit ...");
  EXPECT_EQ(app::exitProc(2).name, "Uninit GL unit ...");
  EXPECT_EQ(app::initProc(3).name, "GLU unit ...");
  EXPECT_EQ(app::exitProc(3).name, "Uninit GLU unit ...");
  EXPECT_EQ(app::initProc(2).proc, &glUnitInit);
  EXPECT_EQ(app::exitProc(2).proc, &glUnitDone);
  EXPECT_EQ(app::initProc(3).proc, &gluUnitInit);
  EXPECT_EQ(app::exitProc(3).proc, &gluUnitDone);
  app::testing::registryReset();
}

// Unloading forgets the handle, so a second stop does nothing.
TEST(ProductionGlLoad, DoneUnloadsOnce) {
  glUnitInit();
  gluUnitInit();
  ASSERT_NE(app::gl::glLibrary, 0u);
  glUnitDone();
  gluUnitDone();
  EXPECT_EQ(app::gl::glLibrary, 0u);
  EXPECT_EQ(app::gl::gluLibrary, 0u);
  glUnitDone();
  gluUnitDone();
  EXPECT_EQ(errPeekLastError(), 0);
  // The GL tests bind the libraries once per process and look the extensions
  // up through the loaded library: loaded again for the tests after this one.
  glUnitInit();
  gluUnitInit();
}

// In a child: the stand-in library gives a handful of OpenGL 1.1 functions;
// every other OpenGL variable of the production's set stays null and both
// start procedures return. 42 when all of that holds.
int startWithStandIn() {
  if (chdir(QL_FAKEGL_DIR) != 0) return 1;
  base::testing::dlReset();
  glUnitInit();
  gluUnitInit();
  const std::set<std::string_view> exported = {
#define QL_FAKEGL_NAME(name) #name,
      QL_FAKEGL_NAMES(QL_FAKEGL_NAME)
#undef QL_FAKEGL_NAME
  };
  int faults = 0;
  for (const EntryPoint& e : app::gl::glEntryPoints()) {
    if (std::string_view(e.name).starts_with("wgl")) continue;
    if ((e.address != nullptr) != (exported.count(e.name) != 0)) {
      std::fprintf(stderr, "wrong: %s %p\n", e.name, e.address);
      ++faults;
    }
  }
  if (!app::gl::gluBuild2DMipmaps) ++faults;
  return faults == 0 ? 42 : 2;
}

TEST(ProductionGlLoad, LibraryWithOnlyOpenGL11NamesStillStarts) {
  EXPECT_EXIT(std::_Exit(startWithStandIn()), testing::ExitedWithCode(42), "");
}

// A missing library ends the process through the error box: caption
// "Error!", the text, exit code 0, and no waiting under the non-interactive
// switch.
TEST(ProductionGlLoad, MissingLibrariesEndThroughTheErrorBox) {
  struct Case {
    void (*init)();
    void (*rename)(const char*);
    const char* text;
  };
  const Case cases[] = {
      {glUnitInit, app::gl::testing::setGlLibraryName, "OpenGL lib not found\\."},
      {gluUnitInit, app::gl::testing::setGluLibraryName,
       "Sorry, OpenGL Utils lib not loaded\\. Please check your configuraion\\."},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          setenv("QUELL_MSGBOX", "stderr", 1);
          c.rename("no-such-library.dll");
          c.init();
          std::_Exit(3);  // not reached: the box ends the process
        },
        testing::ExitedWithCode(0), std::string("Error!(.|\n)*") + c.text);
  }
}

}  // namespace
