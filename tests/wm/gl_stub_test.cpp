// The framework's OpenGL and GLU entry points: the sets' families and counts,
// loading from the system's libraries, a second run, and a library that
// gives only a few OpenGL 1.1 functions.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/base.h"
#include "fakegl/fakegl_names.h"
#include "wm/gl_stub.h"
#include "wm/wm.h"

namespace {

using wm::gl::EntryPoint;

// Tallies the entries by their group string. A group with no entry gets no key, so comparing the
// result with an expected map shows a missing family, an extra one and a wrong count alike.
std::map<std::string, size_t> countByGroup(const std::vector<EntryPoint>& set) {
  std::map<std::string, size_t> n;
  for (const EntryPoint& e : set) ++n[e.group];
  return n;
}

TEST(StubLists, FrameworkFamiliesHaveTheirCounts) {
  const std::map<std::string, size_t> expected = {
      {"V1_1", 336}, {"V1_2", 38},  {"V1_3", 47},  {"V1_4", 45},  {"V1_5", 19}, {"V2_0", 92},
      {"EXT", 180},  {"ARB", 157},  {"NV", 83},    {"SUN", 55},   {"SGIX", 50}, {"APPLE", 32},
      {"SGIS", 19},  {"IBM", 10},   {"SGI", 7},    {"HP", 6},     {"ATI", 5},   {"INTEL", 4},
      {"ATIX", 2},   {"MESA", 1},   {"PGI", 1},    {"SUNX", 1},   {"3DFX", 1}};
  const auto set = wm::gl::glEntryPoints();
  // The expected table adds up to this total: 577 names in the six version groups and 614 in the
  // vendor groups. A name filed under the wrong family leaves the sum as it is and shows up in the
  // map comparison instead.
  EXPECT_EQ(set.size(), 1191u);
  EXPECT_EQ(wm::gl::kGlCount, 1191u);
  EXPECT_EQ(countByGroup(set), expected);
  EXPECT_EQ(wm::gl::gluEntryPoints().size(), 56u);
  EXPECT_EQ(wm::gl::kGluCount, 56u);
}

// A vendor family is the functions whose names end in the vendor's suffix
// (and not in a longer suffix such as SGIX for SGI).
TEST(StubLists, VendorFamiliesMatchTheNameSuffix) {
  for (const EntryPoint& e : wm::gl::glEntryPoints()) {
    const std::string_view group = e.group, name = e.name;
    // The version groups, V1_1 to V2_0, are no name suffixes, so they are passed over by their
    // first letter; no vendor group in the expected table starts with V.
    if (group[0] == 'V') continue;
    ASSERT_TRUE(name.ends_with(group)) << name << " in " << group;
    for (std::string_view longer : {"SGIX", "SGIS", "SUNX", "ATIX", "NVX"}) {
      // True for SGI against SGIX or SGIS, and for NV against NVX; a group is not wider than
      // itself, so SGIX names pass.
      const bool widerFamily = longer.starts_with(group) && longer != group;
      EXPECT_FALSE(widerFamily && name.ends_with(longer)) << name;
    }
  }
}

TEST(StubLists, NamesAreUniqueAndHoldWhatTheSystemReads) {
  std::set<std::string> gl, glu;
  // insert reports false for a name already present, so a duplicate is printed by name.
  for (const EntryPoint& e : wm::gl::glEntryPoints()) EXPECT_TRUE(gl.insert(e.name).second) << e.name;
  for (const EntryPoint& e : wm::gl::gluEntryPoints()) EXPECT_TRUE(glu.insert(e.name).second) << e.name;
  for (const char* n :
       {"glBegin", "glBindTexture", "glBlendFunc", "glClear", "glClearColor", "glColor4fv",
        "glCompressedTexImage2DARB", "glDeleteTextures", "glDisable", "glEnable", "glEnd",
        "glGenTextures", "glGetError", "glHint", "glLineWidth", "glLoadIdentity", "glMatrixMode",
        "glOrtho", "glShadeModel", "glTexCoord2f", "glTexImage2D", "glTexParameteri", "glVertex2i",
        "glViewport", "glSamplePass", "glUseProgram"})
    EXPECT_TRUE(gl.count(n)) << n;
  // These names must be missing from the list itself, which differs from a listed name whose
  // address stayed null.
  EXPECT_FALSE(gl.count("glBlendEquationSeparate"));
  EXPECT_TRUE(glu.count("gluBuild2DMipmaps"));
  EXPECT_TRUE(glu.count("gluNurbsCallbackDataEXT"));
  for (const char* n : {"gluNewNurbsRenderer", "gluNewQuadric", "gluNewTess"}) EXPECT_FALSE(glu.count(n)) << n;
}

// Every variable must hold what the library gives for its own name, so a
// slot filled under another name's lookup is caught.
void expectMatchesLibrary(const std::vector<EntryPoint>& set, const char* library) {
  // Opening a library that is already loaded gives the same mapping, so the addresses can be
  // compared with those the loader stored.
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << library;
  size_t found = 0;
  for (const EntryPoint& e : set) {
    // Null on both sides counts as a match, since a library may lack a listed name. The count
    // below keeps a set of nothing but nulls from passing.
    EXPECT_EQ(e.address, dlsym(lib, e.name)) << e.name;
    found += e.address != nullptr;
  }
  EXPECT_GT(found, 0u);
  dlclose(lib);
}

TEST(StubLoad, FillsEveryNameFromTheSystemLibrary) {
  ASSERT_EQ(gl_stub(), 0);
  EXPECT_EQ(errPeekLastError(), 0);
  EXPECT_NE(wmOpenGLLib, 0u);
  EXPECT_NE(wm::gl::glBegin, nullptr);
  EXPECT_NE(wm::gl::glCompressedTexImage2DARB, nullptr);
  expectMatchesLibrary(wm::gl::glEntryPoints(), "libGL.so.1");

  ASSERT_EQ(glu_stub(), 0);
  EXPECT_NE(wm::gl::gluBuild2DMipmaps, nullptr);
  expectMatchesLibrary(wm::gl::gluEntryPoints(), "libGLU.so.1");
}

TEST(StubLoad, NamesTheLibraryLacksStayNull) {
  ASSERT_EQ(gl_stub(), 0);
  // A listed name that the library does not export keeps a null variable, and the failed lookups
  // must leave no error behind.
  EXPECT_EQ(wm::gl::glSamplePass, nullptr);
  EXPECT_EQ(wm::gl::glPNTrianglesiATIX, nullptr);
  EXPECT_EQ(SYS_DlGetProc(wmOpenGLLib, "glNoSuchEntryPoint"), nullptr);
  EXPECT_EQ(errPeekLastError(), 0);
}

TEST(StubLoad, SecondRunLeavesTheSameValues) {
  ASSERT_EQ(gl_stub(), 0);
  ASSERT_EQ(glu_stub(), 0);
  // auto takes the vectors by value, so they keep the first run's addresses while the second run
  // fills the variables again.
  const auto gl = wm::gl::glEntryPoints();
  const auto glu = wm::gl::gluEntryPoints();
  const uintptr_t handle = wmOpenGLLib;
  ASSERT_EQ(gl_stub(), 0);
  ASSERT_EQ(glu_stub(), 0);
  EXPECT_EQ(wmOpenGLLib, handle);
  const auto gl2 = wm::gl::glEntryPoints();
  const auto glu2 = wm::gl::gluEntryPoints();
  ASSERT_EQ(gl2.size(), gl.size());
  for (size_t i = 0; i < gl.size(); ++i) EXPECT_EQ(gl2[i].address, gl[i].address) << gl[i].name;
  for (size_t i = 0; i < glu.size(); ++i) EXPECT_EQ(glu2[i].address, glu[i].address) << glu[i].name;
}

// In a child process: with the stand-in library that exports a handful of
// OpenGL 1.1 functions, every other variable stays null and the load still
// succeeds. Returns the number of faults found.
int loadFromStandIn() {
  // The loader's first path is relative to the working directory, so the directory changes before
  // the loader's state is reset and the load starts. Both are process-wide, hence the child
  // process. Codes 100 to 102 tell which setup step failed.
  if (chdir(QL_FAKEGL_DIR) != 0) return 100;
  base::testing::dlReset();
  if (gl_stub() != 0) return 101;
  // RTLD_NOLOAD gives a handle only for a library already in the process, so null means that
  // gl_stub loaded some other one.
  void* fake = dlopen(QL_FAKEGL_DIR "/Modules/OpenGL32.dll-w32.so", RTLD_NOW | RTLD_NOLOAD);
  if (!fake) return 102;
  const std::set<std::string_view> exported = {
#define QL_FAKEGL_NAME(name) #name,
      QL_FAKEGL_NAMES(QL_FAKEGL_NAME)
#undef QL_FAKEGL_NAME
  };
  int faults = 0;
  size_t filled = 0;
  for (const EntryPoint& e : wm::gl::glEntryPoints()) {
    const bool want = exported.count(e.name) != 0;
    if ((e.address != nullptr) != want || (want && e.address != dlsym(fake, e.name))) {
      std::fprintf(stderr, "wrong: %s %p\n", e.name, e.address);
      ++faults;
    }
    filled += e.address != nullptr;
  }
  // Catches an exported name that the framework's list lacks, which the loop would not visit.
  if (filled != exported.size()) ++faults;
  return faults;
}

TEST(StubLoad, LibraryWithOnlyOpenGL11NamesLeavesTheRestNull) {
  // _Exit turns the result into the child's exit code without running static destructors or exit
  // handlers.
  EXPECT_EXIT(std::_Exit(loadFromStandIn()), testing::ExitedWithCode(0), "");
}

}  // namespace
