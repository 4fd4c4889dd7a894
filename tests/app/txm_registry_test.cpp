// The texture registry: sharing by name and mode, references and release,
// the shrink to the renderer's largest texture, mipmapped, compressed and
// luminance uploads (for real on Mesa under Xvfb, images served from
// memory), and the fatal paths (headless: they end before any GL).

#include <fstream>
#include <sstream>
#include <string>

#include "app/txm_registry.h"
#include "tests/base/temp_folder.h"
#include "tests/tl/image_files.h"
#include "tl/tl.h"
#include "txm_gl_fixture.h"

namespace {

using tltest::Bytes;

// Puts the bytes in the loader's memory store under this name. The fixtures point the loader at
// that store, so txmLoad finds the image without a disk file.
void serve(const std::string& name, const Bytes& bytes) { tl::memoryPut(name, bytes); }

// Pattern bytes go in at bits / 8 per pixel: 24 bits give 3 bytes, 8 bits give 1.
Bytes tga(int w, int h, int bits) { return tltest::tgaFile(w, h, bits, tltest::pattern(w, h, bits / 8), true); }

class GlRegistry : public txmtest::GlWindow {
 protected:
  void SetUp() override {
    GlWindow::SetUp();
    // A skip in the base SetUp only returns from that function, so it is tested again here;
    // without a window there is no context for the registry to use.
    if (IsSkipped()) return;
    tl::testing::reset();
    tl::memoryClear();
    txInit(tl::memoryFunctions());
    txmInit();
    SYS_DbgLogFile(log_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
  }
  void TearDown() override {
    // Textures are released first, while the window and its context still exist; the base TearDown
    // destroys them.
    txmFreeAll();
    tl::memoryClear();
    SYS_DbgSetFlag(0);
    GlWindow::TearDown();
  }
  // Reads the whole file afresh on each call, so a test sees what has been logged up to that
  // moment.
  std::string log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Finds the entry in use that holds this texture id, or null. The pointer leads into the live
  // table, so later loads and releases show through it.
  static const txNode* entryOf(int32_t id) {
    for (const txNode& e : txmNodes)
      if (!e.free && e.id == id) return &e;
    return nullptr;
  }
  // Must stay declared before log_, whose initialiser asks this folder for a path; members are
  // built in the order of declaration.
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const std::string log_ = folder_.file("txm.log");
};

TEST_F(GlRegistry, SharesByNameAndModeAndCountsReferences) {
  serve("flare.tga", tga(16, 16, 24));
  serve("Flare.tga", tga(16, 16, 24));
  const int32_t a = txmLoad("flare.tga", 3);
  const int32_t b = txmLoad("flare.tga", 3);
  EXPECT_NE(a, 0);
  EXPECT_EQ(a, b);
  ASSERT_NE(entryOf(a), nullptr);
  EXPECT_EQ(entryOf(a)->refs, 2);
  EXPECT_EQ(txmBitDepth(a), 24);
  const int32_t c = txmLoad("flare.tga", 1);
  EXPECT_NE(c, a) << "another mode is another texture";
  const int32_t d = txmLoad("Flare.tga", 3);
  EXPECT_NE(d, a) << "case counts";

  txmRelease(a);
  // Two loads left refs at 2, so the first release only takes one reference away and the texture
  // lives on.
  EXPECT_TRUE(app::gl::glIsTexture(GLuint(a)));
  txmRelease(a);
  EXPECT_FALSE(app::gl::glIsTexture(GLuint(a))) << "the second release deletes it";
  EXPECT_EQ(txmBitDepth(a), 0);
  txmRelease(a);  // a third release matches nothing
  EXPECT_TRUE(app::gl::glIsTexture(GLuint(c)));
  // The freed entry is taken again first.
  EXPECT_TRUE(txmNodes[0].free);
  // The first load after txmInit took entry 0. The free flag, not the name, tells that the entry
  // is available, so a match by name alone would find a deleted texture.
  EXPECT_EQ(txmNodes[0].name.view(), "flare.tga") << "a released entry keeps its name";
  txmLoad("flare.tga", 3);
  EXPECT_FALSE(txmNodes[0].free);
}

TEST_F(GlRegistry, ShrinksToTheLargestTextureTheRendererTakes) {
  // Lowering the limit brings on the shrink with a small image; TearDown puts the saved value
  // back.
  app::gl::glMaxTextureSize = 64;
  serve("wide.tga", tga(128, 32, 24));
  const int32_t id = txmLoad("wide.tga", 1);
  app::gl::glBindTexture(GL_TEXTURE_2D, GLuint(id));
  // Each side is limited by itself: 128 comes down to 64, while 32 already fits and stays, so the
  // proportions change.
  EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 64);
  EXPECT_EQ(levelParameter(0, GL_TEXTURE_HEIGHT), 32);
  const std::string text = log();
  const size_t at = text.find(" - scaling down wide.tga");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_NE(text.find("   - 128x32 -> 64x32", at), std::string::npos) << text;

  // A width of exactly 64 equals the limit and must pass unscaled.
  serve("small.tga", tga(64, 16, 24));
  txmLoad("small.tga", 1);
  EXPECT_EQ(log().find("scaling down small.tga"), std::string::npos);
}

TEST_F(GlRegistry, ModesSetFiltersAndMipmaps) {
  serve("pic.tga", tga(32, 16, 32));
  struct Case {
    int32_t mode;
    GLint mag, min;
    bool mipmaps;
  };
  for (const Case& c : {Case{0, GL_NEAREST, GL_NEAREST, false}, Case{1, GL_LINEAR, GL_LINEAR, false},
                        Case{2, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST, true},
                        Case{3, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, true}}) {
    // The name stays the same, but each mode is a separate texture, so no pass sees the filters of
    // the one before.
    const int32_t id = txmLoad("pic.tga", c.mode);
    app::gl::glBindTexture(GL_TEXTURE_2D, GLuint(id));
    EXPECT_EQ(parameter(GL_TEXTURE_MAG_FILTER), c.mag) << c.mode;
    EXPECT_EQ(parameter(GL_TEXTURE_MIN_FILTER), c.min) << c.mode;
    EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 32) << c.mode;
    EXPECT_EQ(levelParameter(1, GL_TEXTURE_WIDTH), c.mipmaps ? 16 : 0) << c.mode;
    // From a width of 32, level 5 is 32 >> 5 = 1, the end of the chain. A level that was never
    // uploaded reports width 0.
    EXPECT_EQ(levelParameter(5, GL_TEXTURE_WIDTH), c.mipmaps ? 1 : 0) << c.mode;
    EXPECT_EQ(txmBitDepth(id), 32);
  }
  // A mode outside 0 to 3 leaves the texture empty.
  const int32_t id = txmLoad("pic.tga", 7);
  app::gl::glBindTexture(GL_TEXTURE_2D, GLuint(id));
  EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 0);
}

TEST_F(GlRegistry, GreyImagesUploadAsLuminance) {
  serve("grey.tga", tga(8, 8, 8));
  const int32_t id = txmLoad("grey.tga", 1);
  app::gl::glBindTexture(GL_TEXTURE_2D, GLuint(id));
  EXPECT_EQ(levelParameter(0, GL_TEXTURE_LUMINANCE_SIZE), 8);
  EXPECT_EQ(levelParameter(0, GL_TEXTURE_RED_SIZE), 0);
  EXPECT_EQ(txmBitDepth(id), 8);
}

TEST_F(GlRegistry, CompressedLevelsUploadAsTheyAre) {
  if (!app::gl::glDXT1 || !app::gl::glCompressedTexImage2DARB) GTEST_SKIP() << "renderer takes no DXT1";
  // DXT1 packs 4x4 pixels into 8 bytes, so the three levels take 2048, 512 and 128 bytes.
  Bytes blocks;
  for (int s : {64, 32, 16})
    for (size_t i = 0; i < tltest::levelBytes(s, s, 8); ++i) blocks.push_back(uint8_t(i * 37));
  serve("c.dds", tltest::ddsFile(64, 64, "DXT1", 3, blocks));
  int32_t id = txmLoad("c.dds", 3);
  app::gl::glBindTexture(GL_TEXTURE_2D, GLuint(id));
  for (int l = 0; l < 3; ++l) {
    EXPECT_EQ(levelParameter(l, GL_TEXTURE_COMPRESSED), GL_TRUE) << l;
    EXPECT_EQ(levelParameter(l, GL_TEXTURE_WIDTH), 64 >> l) << l;
    EXPECT_EQ(levelParameter(l, GL_TEXTURE_HEIGHT), 64 >> l) << l;
  }
  // The chain stops at 16x16 instead of 1x1. Without this cap a mipmap filter would find the
  // texture incomplete.
  EXPECT_EQ(parameter(GL_TEXTURE_MAX_LEVEL), 2);

  // Too large for the renderer: its blocks are not scaled, the upload
  // starts at the first level that fits.
  app::gl::glMaxTextureSize = 32;
  // Mode 1 keeps this load from sharing the mode 3 texture made above. With the 64 level dropped,
  // the file's 32 and 16 levels become GL levels 0 and 1.
  id = txmLoad("c.dds", 1);
  app::gl::glBindTexture(GL_TEXTURE_2D, GLuint(id));
  EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 32);
  EXPECT_EQ(levelParameter(1, GL_TEXTURE_WIDTH), 16);
  EXPECT_EQ(parameter(GL_TEXTURE_MAX_LEVEL), 1);
  EXPECT_NE(log().find("   - 64x64 -> 32x32"), std::string::npos);
}

TEST_F(GlRegistry, UploadNeverReadsPastTheImage) {
  // A record whose stored bytes are fewer than its size asks for.
  Bytes few(10, 200);
  txBitmap b{};
  b.type = TX_TYPE_RGB;
  b.subtype = TX_SUB_COLOR;
  b.width = 16;
  b.height = 16;
  b.bits = 24;
  b.levels = 1;
  // 16x16 at 24 bits needs 768 bytes, and the record declares only 10. The vector keeps ownership
  // of them; the record just points there.
  b.imagesize[0] = int32_t(few.size());
  b.image[0] = few.data();
  GLuint id = 0;
  app::gl::glGenTextures(1, &id);
  app::gl::glBindTexture(GL_TEXTURE_2D, id);
  txmUpload(&b, true);
  EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 0);
  txmUpload(&b, false);
  EXPECT_EQ(levelParameter(0, GL_TEXTURE_WIDTH), 0);
  // Made directly with GL and unknown to the registry, so txmFreeAll would not delete it.
  app::gl::glDeleteTextures(1, &id);
}

TEST_F(GlRegistry, DumpListsTheEntriesInUse) {
  serve("a.tga", tga(4, 4, 24));
  const int32_t id = txmLoad("a.tga", 3);
  // The second load shares the entry, which is why the dump shows one line with reqs.:2.
  txmLoad("a.tga", 3);
  const std::string path = folder_.file("txm_dump.txt");
  txmDump(path);
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "Quellory texture management system\r\n \r\na.tga OpenGL ref.:" + std::to_string(id) +
                         " uploaded:TRUE type:3 reqs.:2\r\n") << "text mode ends lines with CR LF";
}

// The fatal paths end the process through the start-up error box before
// any GL is touched, so they need no display.
class RegistryFatal : public ::testing::Test {
 protected:
  void SetUp() override {
    // This style runs the test again from its start in a new process, so SetUp also prepares the
    // store and table there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Sends the error box's text to stderr, where EXPECT_EXIT looks for its pattern.
    setenv("QUELL_MSGBOX", "stderr", 1);
    tl::testing::reset();
    tl::memoryClear();
    txInit(tl::memoryFunctions());
    txmInit();
  }
  void TearDown() override {
    // Resets the table without GL; the full-table test leaves entries marked as uploaded that have
    // no texture behind them.
    txmInit();
    tl::memoryClear();
  }
};

TEST_F(RegistryFatal, MissingImageEndsWithTheLoaderErrorBox) {
  // The process ends with code 0 even on this error, so the message is what identifies the
  // failure.
  EXPECT_EXIT(txmLoad("nope.tga", 3), ::testing::ExitedWithCode(0),
              "Error occoured ! Texture Loader Error. \\( nope.tga \\)");
}

TEST_F(RegistryFatal, NameLongerThanTheFieldIsRefusedNotCut) {
  const std::string longName(256, 'a');
  serve(longName.substr(0, 255), tga(4, 4, 24));  // what a cut name would find
  EXPECT_EXIT(txmLoad(longName, 3), ::testing::ExitedWithCode(0), "Texture Loader Error");
}

TEST_F(RegistryFatal, FullTableIsRefusedNotOverrun) {
  // Fills the table by hand, with a name that matches neither load below.
  for (txNode& e : txmNodes) {
    e.free = false;
    e.uploaded = true;
    e.name.assign("other");
  }
  serve("new.tga", tga(4, 4, 24));
  EXPECT_EXIT(txmLoad("new.tga", 3), ::testing::ExitedWithCode(0), "Texture registry full. \\( new.tga \\)");
  // A shared texture is still found in a full table.
  txmNodes[1000].name.assign("last.tga");
  txmNodes[1000].mode = 1;
  txmNodes[1000].id = 42;
  // No image was served under this name, so the result can only come from the table; name and mode
  // both match entry 1000, and refs goes from 0 to 1.
  EXPECT_EQ(txmLoad("last.tga", 1), 42);
  EXPECT_EQ(txmNodes[1000].refs, 1);
}

TEST(Registry, InitResetsEveryEntryButKeepsBits) {
  // Gives the entry values unlike the reset ones, so the checks below show which fields txmInit
  // writes and that bits is left alone.
  txmNodes[5].bits = 24;
  txmNodes[5].free = false;
  txmNodes[5].refs = 3;
  txmInit();
  for (const txNode& e : txmNodes) {
    EXPECT_EQ(e.name.view(), "empty");
    EXPECT_TRUE(e.free);
    EXPECT_FALSE(e.uploaded);
    EXPECT_EQ(e.mode, 3);
    EXPECT_EQ(e.refs, 0);
    EXPECT_EQ(e.id, 0);
  }
  EXPECT_EQ(txmNodes[5].bits, 24);
  txmString s;
  // 255 characters is the longest text that fits; one more is refused whole, with false returned,
  // and never shortened.
  EXPECT_TRUE(s.assign(std::string(255, 'x')));
  EXPECT_FALSE(s.assign(std::string(256, 'y')));
  EXPECT_EQ(s.view(), std::string(255, 'x')) << "a refused text leaves the field as it was";
}

}  // namespace
