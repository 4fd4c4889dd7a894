// The desktop's RandR configuration saved and put back on a connection of
// its own, on an X server of the test's own (1280x1024, with an 800x600
// mode added) switched through the test's own connection: a put-back, a
// refused one and a forget each close that connection, and where the
// screen refuses its size even with the CRTCs off, they are lit again in
// the mode they showed rather than left dark.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/video/randr_restore.h"
#include "tests/app/child_process.h"
#include "tests/base/temp_folder.h"
#include "tests/app/randr_screen.h"

namespace vid::testing {

// Stages a saved screen size the server refuses (below its smallest).
struct RandrRestoreAccess {
  static void refuseTheSize(RandrRestore& r) { r.width_ = r.height_ = 0; }
};

}  // namespace vid::testing

namespace {

namespace fs = std::filesystem;
using quelltest::ScreenMode;

const ScreenMode kDesktop{1280, 1024, 1280, 1024};
const ScreenMode kSwitched{800, 600, 800, 600};

// The descriptors the test process has open: a connection is one of them.
size_t openDescriptors() {
  size_t n = 0;
  for (const auto& fd : fs::directory_iterator("/proc/self/fd")) {
    (void)fd;
    ++n;
  }
  return n;
}

class GlRandrRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed (run scripts/setup)";
    x_ = std::make_unique<quelltest::PrivateXServer>(folder_.path(), "1280x1024x24");
    ASSERT_FALSE(x_->display().empty());
    screen_ = std::make_unique<quelltest::RandrScreen>(x_->display());
    ASSERT_TRUE(screen_->ok()) << "no RandR 1.3 on " << x_->display();
    ASSERT_TRUE(screen_->addMode(800, 600));
    ASSERT_EQ(screen_->current(), kDesktop);
    before_ = openDescriptors();
  }

  quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  std::unique_ptr<quelltest::PrivateXServer> x_;
  std::unique_ptr<quelltest::RandrScreen> screen_;
  size_t before_ = 0;
};

TEST_F(GlRandrRestore, APutBackClosesItsConnection) {
  vid::RandrRestore desktop;
  ASSERT_TRUE(desktop.save(x_->display().c_str()));
  EXPECT_EQ(openDescriptors(), before_ + 1);
  EXPECT_GE(desktop.fd(), 0);
  EXPECT_TRUE(desktop.connected());
  ASSERT_TRUE(screen_->setMode(800, 600));
  ASSERT_EQ(screen_->current(), kSwitched);
  EXPECT_TRUE(desktop.putBack());
  EXPECT_EQ(screen_->current(), kDesktop);
  EXPECT_EQ(openDescriptors(), before_);
  EXPECT_EQ(desktop.fd(), -1);
  EXPECT_FALSE(desktop.putBack()) << "spent";
}

TEST_F(GlRandrRestore, AForgetClosesItsConnection) {
  vid::RandrRestore desktop;
  ASSERT_TRUE(desktop.save(x_->display().c_str()));
  ASSERT_TRUE(screen_->setMode(800, 600));
  desktop.forget();
  EXPECT_EQ(openDescriptors(), before_);
  EXPECT_FALSE(desktop.putBack());
  EXPECT_EQ(screen_->current(), kSwitched);
}

TEST_F(GlRandrRestore, ASizeRefusedWithTheCrtcsOffLightsThemAgain) {
  vid::RandrRestore desktop;
  ASSERT_TRUE(desktop.save(x_->display().c_str()));
  ASSERT_TRUE(screen_->setMode(800, 600));
  vid::testing::RandrRestoreAccess::refuseTheSize(desktop);
  EXPECT_FALSE(desktop.putBack());
  EXPECT_EQ(screen_->current(), kSwitched) << "dark, or changed";
  EXPECT_EQ(openDescriptors(), before_);
}

TEST_F(GlRandrRestore, TheConnectionSaysWhenTheDisplayGoes) {
  vid::RandrRestore desktop;
  ASSERT_TRUE(desktop.save(x_->display().c_str()));
  screen_.reset();
  x_->end();
  pollfd in{desktop.fd(), POLLIN, 0};
  ASSERT_EQ(poll(&in, 1, 30000), 1);
  EXPECT_FALSE(desktop.connected());
}

}  // namespace
