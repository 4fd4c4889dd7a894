// Bars 17 to 20 drawn by the show in the test's process on the stand-in set:
// frames stepped from the section's start with the generator reseeded, the
// slow movie's frame codes in the movie texture, and the show's submit path
// against the immediate-mode calls, and golden pictures.
#include <string>
#include <vector>

#include "app/random.h"
#include "app/timeline/tunnel_bars.h"
#include "tests/app/golden.h"
#include "tests/app/main_program_fixture.h"

namespace {

class GlTunnelBars : public showtest::GlBars {
 protected:
  void SetUp() override {
    GlBars::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    timelineSetupBars17to20();
    appRandReset();
  }
};

// Inside bar 17, on the flashes of bar 18 and in bar 20.
TEST_F(GlTunnelBars, SubmitPathMatchesImmediateCalls) {
  const int32_t times[] = {1000, 8300, 29000};
  int32_t at = kBar17Start;
  for (int32_t lt : times) {
    stepFrames(at, kBar17Start + lt, 8000);
    expectPathsAgree(kBar17Start + lt);
    at = kBar17Start + lt + 1;
  }
}

// One movie frame per 55 ms from frame 3290; the frame before the section
// (bar 16's, at 40 ms a frame) is replaced on its first frame.
TEST_F(GlTunnelBars, MovieTextureRunsAtOneFramePer55ms) {
  for (int32_t lt : {0, 54, 55, 1000, 5000, 30967}) {
    frameAt(kBar17Start + lt);
    EXPECT_EQ(movieFrameIndex, lt / 55 + 3290) << "LT " << lt;
    EXPECT_EQ(textureCode(movieTexture), lt / 55 + 3290) << "LT " << lt;
  }
}

// In bar 17, and in bar 19 after the flashes have died away: the trails in
// the corner, the tunnel, the strips and the kicsi layer.
TEST_F(GlTunnelBars, GoldenPictures) {
  ASSERT_EQ(screenWidth, 1024);
  ASSERT_EQ(screenHeight, 576);
  int32_t at = kBar17Start;
  for (int32_t lt : {4000, 20000}) {
    stepFrames(at, kBar17Start + lt, 8000);
    drawAt(kBar17Start + lt);
    const std::vector<uint8_t> frame = backBuffer(GL_RGB);
    mainPresentFrame();
    golden::expectMatches("tunnel_" + std::to_string(lt), frame.data(), screenWidth, screenHeight);
    at = kBar17Start + lt + 1;
  }
}

}  // namespace
