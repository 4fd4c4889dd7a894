// The checking OpenGL set (tests/glcheck/glcheck.h) as the production's: every
// entry of app::gl filled, the capability check run against it, and one state
// shared with the framework's set.
#include <gtest/gtest.h>

#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "tests/glcheck/glcheck.h"
#include "wm/gl_stub.h"

namespace {

class CheckingProductionSet : public ::testing::Test {
 protected:
  void SetUp() override { glcheck::installProduction(); }
  void TearDown() override {
    // One test has already uninstalled the production set by now, and only one installs the
    // framework's, so both calls must bear having nothing to undo.
    glcheck::uninstallProduction();
    glcheck::uninstallFramework();
  }
};

TEST_F(CheckingProductionSet, FillsEveryEntryAndTheCapabilityCheckOffersEverything) {
  for (const auto& list : {app::gl::glEntryPoints(), app::gl::extEntryPoints(), app::gl::gluEntryPoints()})
    for (const auto& e : list) EXPECT_EQ(e.address, glcheck::proc(e.name)) << e.name;
  EXPECT_EQ(app::gl::glMaxTextureSize, glcheck::kMaxTextureSize);
  EXPECT_TRUE(app::gl::glDXT1 && app::gl::glDXT3 && app::gl::glDXT5);
#define QL_TEST_FLAG(flag, ext) EXPECT_TRUE(app::gl::flag) << #flag;
  // Expands QL_TEST_FLAG for the entries of the list, so an extension added there is checked here
  // without a change.
  QL_GL_EXT_TESTS(QL_TEST_FLAG)
#undef QL_TEST_FLAG
  // The check leaves the unpack alignment at 1, as in the show.
  GLint alignment = 0;
  app::gl::glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 1);
  EXPECT_EQ(reinterpret_cast<void*>(wglGetProc("glBindBufferARB")), glcheck::proc("glBindBufferARB"));
  EXPECT_EQ(wglGetProc("glNoSuchEntryPoint"), nullptr);
  EXPECT_EQ(app::gl::wglSwapIntervalEXT(1), 1);
  EXPECT_EQ(app::gl::wglGetSwapIntervalEXT(), 1);
  EXPECT_EQ(app::gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CheckingProductionSet, BothSetsActOnOneState) {
  glcheck::installFramework();  // a reset: the check's alignment goes too
  GLuint name = 0;
  app::gl::glGenTextures(1, &name);
  // A generated name becomes a texture only when it is first bound; without this glIsTexture would
  // answer false in either set.
  app::gl::glBindTexture(GL_TEXTURE_2D, name);
  EXPECT_EQ(wm::gl::glIsTexture(name), GL_TRUE);
  GLuint buffer = 0;
  app::gl::glGenBuffersARB(1, &buffer);
  app::gl::glBindBufferARB(GL_ARRAY_BUFFER, buffer);
  app::gl::glBufferDataARB(GL_ARRAY_BUFFER, 12, nullptr, GL_STATIC_DRAW);
  GLint size = 0;
  // The size is read through the buffer binding made by the other set, so 12 comes back only if
  // binding and storage are both shared.
  wm::gl::glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 12);
  // The error is raised through one set and fetched through the other. OpenGL keeps the first
  // unread error, so the calls above must not have raised a different one.
  wm::gl::glEnable(0x1234);
  EXPECT_EQ(app::gl::glGetError(), GLenum(GL_INVALID_ENUM));
}

TEST_F(CheckingProductionSet, UninstallPutsBackWhatTheInstallFound) {
  glcheck::uninstallProduction();
  // Null is what the install found only if nothing in this process, such as glUnitInit, filled the
  // production set before SetUp.
  EXPECT_EQ(app::gl::glBegin, nullptr);
  EXPECT_EQ(app::gl::glBindBufferARB, nullptr);
  EXPECT_EQ(app::gl::gluBuild2DMipmaps, nullptr);
  EXPECT_EQ(app::gl::glMaxTextureSize, 0);
  EXPECT_FALSE(app::gl::glHasMultitexture);
}

}  // namespace
