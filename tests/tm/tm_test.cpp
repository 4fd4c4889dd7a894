// The texture manager with the framework's GL set on Mesa under Xvfb:
// shared names and reference counts, bitmaps made by callers, reloads,
// unloads and binding, luminance and blue-first uploads, and the errors.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "base/testing.h"
#include "gl_window.h"
#include "tests/base/temp_folder.h"
#include "tests/tl/image_files.h"
#include "tm/tm.h"
#include "wm/gl_stub.h"
#include "wm/wm.h"

namespace {

namespace gl = wm::gl;
using tltest::Bytes;

Bytes tga(int w, int h, int bits) { return tltest::tgaFile(w, h, bits, tltest::pattern(w, h, bits / 8), true); }

// A grey or colour bitmap of w x h made by txCreateDummy-free hand, owned by
// whoever is given it.
pxBitmap bitmap(int w, int h, int bits, int subtype, uint8_t fill) {
  auto* b = static_cast<pxBitmap>(SYS_MEM_GET(sizeof(txBitmap), "test bitmap"));
  b->type = TX_TYPE_RGB;
  b->subtype = subtype;
  b->width = w;
  b->height = h;
  b->bits = bits;
  b->levels = 1;
  b->imagesize[0] = w * h * bits / 8;
  b->image[0] = SYS_MEM_GET(size_t(b->imagesize[0]), "test pixels");
  std::memset(b->image[0], fill, size_t(b->imagesize[0]));
  return b;
}

class GlTextureManager : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = gltest::openWindow(64, 64);
    if (!window_) GTEST_SKIP() << "no window (source scripts/xvfb-env for a display)";
    static const bool loaded = gl_stub() == 0 && glu_stub() == 0;
    ASSERT_TRUE(loaded);
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    tl::testing::reset();
    tl::memoryClear();
    txInit(tl::memoryFunctions());
    tmInit();
  }
  void TearDown() override {
    if (IsSkipped()) return;
    tmDone();
    tl::memoryClear();
    if (window_) wmDestroyWindow(window_);
  }
  wm_window_t* window_ = nullptr;
  static GLint boundTexture() {
    GLint id = -1;
    gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &id);
    return id;
  }
  static GLint level0(GLenum name) {
    GLint v = -1;
    gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, name, &v);
    return v;
  }
};

TEST_F(GlTextureManager, SameNameSharesOneTextureAndCountsLoads) {
  tl::memoryPut("icon.tga", tga(8, 8, 24));
  const int32_t a = tmLoad("icon.tga", 1);
  ASSERT_GT(a, 0);
  tl::memoryClear();  // a second load must not read the file again
  gl::glBindTexture(GL_TEXTURE_2D, 0);
  const int32_t b = tmLoad("icon.tga", 3);
  EXPECT_EQ(a, b);
  EXPECT_EQ(boundTexture(), a) << "the cached load binds";
  EXPECT_TRUE(gl::glIsEnabled(GL_TEXTURE_2D));
  tm_node_p node = tmFindNode("icon.tga");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->refcount, 2);
  EXPECT_EQ(node->mode, 1) << "the second mode is not looked at";
  EXPECT_EQ(tmGetId("icon.tga"), a);
  EXPECT_EQ(texman::cache()->data, node);
  EXPECT_EQ(tmFindNode("Icon.tga"), nullptr) << "case counts";
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOTINLIST);
}

TEST_F(GlTextureManager, UnknownNamesAndUnreadableFiles) {
  EXPECT_EQ(tmLoad("missing.tga", 1), -1);
  EXPECT_EQ(errGetLastError(), TM_ERR_LOAD);
  EXPECT_EQ(tmFindNode("missing.tga"), nullptr);
  EXPECT_EQ(texman::cache(), nullptr);
  for (auto call : {+[] { return tmBind("x"); }, +[] { return tmUnload("x"); }, +[] { return tmReload("x"); },
                    +[] { return tmGetId("x"); }})
  {
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(errGetLastError(), SYS_ERR_NOTINLIST);
  }
  EXPECT_EQ(tmGetBitmap("x"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOTINLIST);
}

TEST_F(GlTextureManager, CallerBitmapsStayTheCallers) {
  pxBitmap mine = bitmap(4, 4, 24, TX_SUB_COLOR, 9);
  const int32_t id = tmLoadFromBitmap("drawn", mine, 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(tmGetBitmap("drawn"), mine);
  EXPECT_EQ(tmFindNode("drawn")->refcount, 1);
  // Reloading with the bitmap the node already holds must not free it.
  EXPECT_EQ(tmReloadFromBitmap("drawn", mine), 0);
  EXPECT_EQ(static_cast<uint8_t*>(mine->image[0])[0], 9);
  EXPECT_EQ(tmReload("drawn"), 0);
  EXPECT_EQ(tmBind("drawn"), 0);
  EXPECT_EQ(boundTexture(), int32_t(tmGetId("drawn")));
  EXPECT_EQ(tmUnload("drawn"), 0);
  EXPECT_EQ(tmFindNode("drawn"), nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(mine->image[0])[15], 9) << "still the caller's after the unload";
  txFree(&mine);

  // Another bitmap takes the name's place; both stay the caller's, through a
  // load and a reload alike.
  pxBitmap first = bitmap(4, 4, 24, TX_SUB_COLOR, 1);
  pxBitmap second = bitmap(2, 2, 24, TX_SUB_COLOR, 2);
  pxBitmap third = bitmap(1, 1, 24, TX_SUB_COLOR, 3);
  tmLoadFromBitmap("swap", first, 1);
  EXPECT_EQ(tmReloadFromBitmap("swap", second), 0);
  EXPECT_EQ(tmGetBitmap("swap"), second);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(tmGetId("swap")));
  EXPECT_EQ(level0(GL_TEXTURE_WIDTH), 2);
  EXPECT_GT(tmLoadFromBitmap("swap", third, 1), 0);
  EXPECT_EQ(tmGetBitmap("swap"), third);
  EXPECT_EQ(static_cast<uint8_t*>(first->image[0])[0], 1);
  EXPECT_EQ(static_cast<uint8_t*>(second->image[0])[0], 2);
  EXPECT_EQ(tmUnload("swap"), 0);
  EXPECT_EQ(tmUnload("swap"), 0);  // two loads, two references
  EXPECT_EQ(tmFindNode("swap"), nullptr);
  for (pxBitmap* b : {&first, &second, &third}) txFree(b);
}

TEST_F(GlTextureManager, ReadImagesAreTheCachesAndGoWithTheLastReference) {
  tl::memoryPut("icon.tga", tga(8, 8, 24));
  const size_t live = base::testing::memLiveCount();
  const int32_t id = tmLoad("icon.tga", 1);
  ASSERT_GT(id, 0);
  ASSERT_EQ(tmLoad("icon.tga", 1), id);
  EXPECT_EQ(tmUnload("icon.tga"), 0);  // one user left: the texture stays
  ASSERT_NE(tmFindNode("icon.tga"), nullptr);
  EXPECT_TRUE(gl::glIsTexture(GLuint(id)));
  EXPECT_EQ(tmUnload("icon.tga"), 0);
  EXPECT_EQ(tmFindNode("icon.tga"), nullptr);
  EXPECT_FALSE(gl::glIsTexture(GLuint(id)));
  EXPECT_EQ(base::testing::memLiveCount(), live) << "the image it read went with its node";

  // A caller's bitmap in place of a read image: the read one is freed.
  ASSERT_GT(tmLoad("icon.tga", 1), 0);
  pxBitmap mine = bitmap(2, 2, 24, TX_SUB_COLOR, 4);
  const size_t withMine = base::testing::memLiveCount();
  ASSERT_EQ(tmReloadFromBitmap("icon.tga", mine), 0);
  EXPECT_LT(base::testing::memLiveCount(), withMine);
  EXPECT_EQ(tmUnload("icon.tga"), 0);
  EXPECT_EQ(static_cast<uint8_t*>(mine->image[0])[0], 4);
  txFree(&mine);
  EXPECT_EQ(base::testing::memLiveCount(), live);
}

TEST_F(GlTextureManager, AnUploadThatPutsNothingFails) {
  // Three RGB pixels a row at unpack alignment 4: GL would read past the
  // 27 bytes held, so no level is put.
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  pxBitmap odd = bitmap(3, 3, 24, TX_SUB_COLOR, 6);
  EXPECT_EQ(tmLoadFromBitmap("odd", odd, 0), -1);
  EXPECT_EQ(errGetLastError(), TM_ERR_LOAD);
  EXPECT_EQ(tmFindNode("odd"), nullptr) << "the failed load holds no reference";
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const int32_t id = tmLoadFromBitmap("odd", odd, 0);
  ASSERT_GT(id, 0);
  tm_node_p node = tmFindNode("odd");
  EXPECT_EQ(node->uploaded, 1);

  // A reload that puts nothing leaves the node not uploaded, so the next
  // load tries again.
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  EXPECT_EQ(tmReload("odd"), -1);
  EXPECT_EQ(errGetLastError(), TM_ERR_LOAD);
  EXPECT_EQ(node->uploaded, 0);
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  EXPECT_GT(tmLoad("odd", 0), 0);
  EXPECT_EQ(node->uploaded, 1);
  tmUnload("odd");
  tmUnload("odd");
  txFree(&odd);
}

TEST_F(GlTextureManager, RoutineLinesOnlyWithTheSwitch) {
  const quelltest::TempFolder folder(quelltest::TempFolder::Cwd::keep);
  const std::string path = folder.file("tm_log.txt");
  SYS_DbgLogFile(path.c_str());
  SYS_DbgSetFlag(SYS_DBG_FILE);
  sysDbg.all = 1;  // the debug level on, the texture manager's switch off
  pxBitmap b = bitmap(2, 2, 24, TX_SUB_COLOR, 1);
  tmLoadFromBitmap("quiet", b, 0);
  tmUnload("quiet");
  SYS_CfgAdd("-debug-tm");
  tmInit();
  tmLoadFromBitmap("loud", b, 0);
  tmUnload("loud");
  base::testing::logReset();
  base::testing::cfgReset();
  tmInit();
  txFree(&b);
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text.find("quiet"), std::string::npos) << text;
  EXPECT_NE(text.find("New node from bitmap: loud"), std::string::npos) << text;
}

TEST_F(GlTextureManager, GreyAndBlueFirstBitmaps) {
  // Grey: one-component luminance.
  tmLoadFromBitmap("grey", bitmap(4, 4, 8, TX_SUB_GREY, 77), 1);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(tmGetId("grey")));
  EXPECT_EQ(level0(GL_TEXTURE_LUMINANCE_SIZE), 8);
  EXPECT_EQ(level0(GL_TEXTURE_RED_SIZE), 0);

  // Subtype 1: blue first. A pixel stored (10, 20, 30) reads back with red 30.
  pxBitmap bgr = bitmap(1, 1, 24, TX_SUB_COLOR_SWAPPED, 0);
  const uint8_t px[3] = {10, 20, 30};
  std::memcpy(bgr->image[0], px, 3);
  tmLoadFromBitmap("bgr", bgr, 0);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(tmGetId("bgr")));
  uint8_t back[3] = {};
  gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, back);
  EXPECT_EQ(back[0], 30);
  EXPECT_EQ(back[1], 20);
  EXPECT_EQ(back[2], 10);

  // Mode 3 on a one-level bitmap builds the mipmaps.
  tmLoadFromBitmap("mips", bitmap(8, 8, 32, TX_SUB_ALPHA, 5), 3);
  gl::glBindTexture(GL_TEXTURE_2D, GLuint(tmGetId("mips")));
  GLint w1 = -1;
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &w1);
  EXPECT_EQ(w1, 4);
  GLint wrap = 0;
  gl::glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP);
}

}  // namespace
