// The production's texture-loader binding: slot 4 of the registry, and
// loading by a length-prefixed name.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/registry.h"
#include "app/tl_binding.h"
#include "base/base.h"

namespace {

TEST(TlBinding, SetupRegistersSlotFour) {
  app::testing::registryReset();
  tlUnitSetup();
  EXPECT_EQ(app::initProc(4).active, 1);
  EXPECT_EQ(app::initProc(4).name, "Texture loader ...");
  EXPECT_EQ(app::initProc(4).proc, tlUnitInit);
  EXPECT_EQ(app::exitProc(4).active, 1);
  EXPECT_EQ(app::exitProc(4).name, "Uninit texture loader ...");
  EXPECT_EQ(app::exitProc(4).proc, tlUnitDone);
  app::testing::registryReset();
}

TEST(TlBinding, LoadsByNameThatIsNotNullTerminated) {
  tl::testing::reset();
  // A 1x1 grey TGA, top first.
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 3;
  tga[12] = 1;
  tga[14] = 1;
  tga[16] = 8;
  tga[17] = 0x20;
  tga.push_back(99);
  tl::memoryPut("pic.tga", tga);
  txInit(tl::memoryFunctions());
  const std::string longer = "pic.tga and more";
  pxBitmap bm = txLoadFile(std::string_view(longer).substr(0, 7));
  ASSERT_NE(bm, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(bm->image[0])[0], 99);
  txFree(&bm);
  tl::memoryClear();

  // The start procedure puts the file layer's callbacks back: a missing
  // file fails with error 1.
  tlUnitInit();
  EXPECT_EQ(txLoadFile("/nonexistent/pic.tga"), nullptr);
  EXPECT_EQ(errGetLastError(), 1);
  tl::testing::reset();
}

}  // namespace
