// The show in the test's process under Xvfb: what start-up leaves behind,
// the frame loop's timeline dispatch, state and end rule, and the debug
// overlay with its seek keys.
#include <chrono>
#include <vector>

#include "platform/posix/sanitizers.h"
#include "tests/app/main_program_fixture.h"

namespace {

namespace gl = app::gl;
using showtest::GlShow;
using showtest::pushClose;
using showtest::pushKey;

std::vector<GLint> viewport() {
  GLint v[4] = {};
  gl::glGetIntegerv(GL_VIEWPORT, v);
  return {v[0], v[1], v[2], v[3]};
}

// The first three bytes of the first noise texture, read back from GL.
std::vector<int> firstNoiseBytes() {
  std::vector<uint8_t> noise(size_t(kNoiseSide) * kNoiseSide);
  gl::glBindTexture(GL_TEXTURE_2D, noiseTextures[0]);
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, noise.data());
  return {noise[0], noise[1], noise[2]};
}

// Start-up, with an Escape that arrives while loading: loading goes on, and
// the loop draws no frame.
TEST_F(GlShow, StartUpMakesEveryAssetBehindTheLoadingBar) {
  openShow({"-default"});
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(debugMode, 0);
  pushKey(SDL_SCANCODE_ESCAPE, true);
  const auto begin = std::chrono::steady_clock::now();
  mainLoad();
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
  EXPECT_GE(ms, 560);  // 56 steps of at least 10 ms
  EXPECT_EQ(loadingStepCount, kLoadingSteps);
  EXPECT_EQ(appQuit, 1);

  // The two buffer slots: the render target and the movie texture.
  EXPECT_EQ(ifeBufferTextures[0], int32_t(renderTargetTexture));
  EXPECT_EQ(ifeBufferTextures[1], int32_t(movieTexture));
  gl::glBindTexture(GL_TEXTURE_2D, renderTargetTexture);
  GLint w = 0, h = 0, format = 0;
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
  EXPECT_EQ((std::vector<GLint>{w, h, format}), (std::vector<GLint>{512, 512, 3}));
  EXPECT_NE(movieTexture, 0u);
  EXPECT_NE(panelTextures[100], 0u);

  // The noise follows seed 0, the later draws seed 2056.
  EXPECT_EQ(firstNoiseBytes(), (std::vector<int>{139, 151, 182}));
  EXPECT_EQ((std::vector<float>{rotationTriples[0].x, rotationTriples[0].y, rotationTriples[0].z}),
            (std::vector<float>{255, 17, 96}));
  EXPECT_NE(flareTexture, 0);
  EXPECT_NE(greetsTexture, 0);
  EXPECT_EQ(gl::glIsEnabled(GL_NORMALIZE), GL_TRUE);
  EXPECT_EQ(std::string(fpsText.view()), "0");

  // Every layer file, in loading order.
  const std::string text = log();
  size_t at = 0;
  for (const char* name : {"loadbar.ife", "atmegy.ife", "atmegy2.ife", "atmegy3.ife", "atmegy4.ife", "v_blur.ife",
                           "h_blur.ife", "fade.ife", "fade2.ife", "zoom.ife", "kilenc.ife", "tizenhat.ife",
                           "interlace.ife", "kicsi.ife", "tarlo.ife", "vendix.ife", "yimo.ife", "krumbel.ife",
                           "wafflet.ife", "vege1.ife", "vege2.ife"}) {
    const size_t found = text.find(std::string("[ife] load: ") + name + "\n", at);
    ASSERT_NE(found, std::string::npos) << name;
    at = found;
  }

  EXPECT_EQ(mainLoop(), 0);
}

// A stop and a new start in one process: the loading bar counts its steps
// from the first again, and the generator follows seed 0 then 2056 again.
TEST_F(GlShow, ASecondStartLoadsAsTheFirstDid) {
  struct Start {
    int32_t steps;
    std::vector<int> noise;
    std::vector<float> triple;
  };
  const auto take = [] {
    return Start{loadingStepCount, firstNoiseBytes(),
                 {rotationTriples[0].x, rotationTriples[0].y, rotationTriples[0].z}};
  };
  startShow({"-default"});
  ASSERT_FALSE(HasFatalFailure());
  const Start first = take();
  mainShutdown();
  base::testing::cfgReset();
  startShow({"-default"});
  ASSERT_FALSE(HasFatalFailure());
  const Start second = take();
  EXPECT_EQ(first.steps, kLoadingSteps);
  EXPECT_EQ(second.steps, kLoadingSteps);
  EXPECT_EQ(second.noise, first.noise);
  EXPECT_EQ(second.triple, first.triple);
}

// What the timeline entries see and how often they run.
struct Seen {
  int32_t entry, bar;
  std::vector<GLint> viewport;
  bool lighting, texturing;
  float colour[4];
  int32_t counters;
};
std::vector<Seen> gSeen;
int32_t gSwaps = 0, gSwapArgument = -1;
int32_t gEndAt = -1;  // the frame in which an end event is pushed
bool gEndByClose = false;

template <int I>
void record() {
  Seen s{I, barIndex, viewport(), gl::glIsEnabled(GL_LIGHTING) == GL_TRUE,
         gl::glIsEnabled(GL_TEXTURE_2D) == GL_TRUE, {}, q3dFacesDrawn + q3dObjectsDrawn + q3dParticlesDrawn};
  gl::glGetFloatv(GL_CURRENT_COLOR, s.colour);
  gSeen.push_back(s);
  // Leave state behind that the frame's reset must undo.
  gl::glEnable(GL_LIGHTING);
  gl::glEnable(GL_DEPTH_TEST);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glMatrixMode(GL_PROJECTION);
  gl::glTranslatef(1, 2, 3);
  q3dFacesDrawn = 7;
  if (int32_t(gSeen.size()) == gEndAt) {
    if (gEndByClose)
      pushClose();
    else
      pushKey(SDL_SCANCODE_ESCAPE, true);
  }
}
BOOL countingSwapInterval(int interval) {
  ++gSwaps;
  gSwapArgument = interval;
  return 1;
}

template <size_t... I>
void installRecorders(std::index_sequence<I...>) {
  ((timelineParts[I].draw = &record<int(I)>), ...);
}

class GlShowFrames : public GlShow {
 protected:
  void SetUp() override {
    GlShow::SetUp();
    if (IsSkipped()) return;
    openShow({"-default"});
    if (HasFatalFailure()) return;
    appNoSound = 1;  // as if ticked in the dialog: no music thread beside the frames
    mainLoad();
    installRecorders(std::make_index_sequence<kTimelinePartCount>());
    savedSwap_ = gl::wglSwapIntervalEXT;
    gl::wglSwapIntervalEXT = &countingSwapInterval;
  }
  void TearDown() override {
    for (timeline_part_t& part : timelineParts) part.draw = nullptr;
    gl::wglSwapIntervalEXT = savedSwap_;
    GlShow::TearDown();
  }
  // A run from show time `from` with the clock stepped by `step`.
  int32_t run(uint32_t step, int32_t from = 0) {
    gSeen.clear();
    gSwaps = 0;
    appQuit = 0;
    showTime = 0;
    base::testing::timerSetStep(step);
    SYS_TimerReset();
    SYS_TimerSetAdjust(-from);
    return mainLoop();
  }
  decltype(gl::wglSwapIntervalEXT) savedSwap_ = nullptr;
};

TEST_F(GlShowFrames, OneEntryPerFrameInTheLetterboxAndAResetAfterIt) {
  screenWidth = 800;
  screenHeight = 600;
  // Half a bar per frame: every bar twice, then a frame at 28 x 7742 = 216776.
  ASSERT_EQ(run(3871), 57);
  EXPECT_EQ(showTime, 216776);
  ASSERT_EQ(gSeen.size(), 56u);
  for (size_t i = 0; i < gSeen.size(); ++i) {
    const Seen& s = gSeen[i];
    const timeline_part_t& part = timelineParts[s.entry];
    EXPECT_EQ(s.bar, int32_t(i / 2)) << i;
    EXPECT_TRUE(s.bar >= part.firstBar && s.bar <= part.lastBar) << i;
    EXPECT_EQ(s.viewport, (std::vector<GLint>{0, 75, 800, 450})) << i;
    EXPECT_FALSE(s.lighting);
    EXPECT_FALSE(s.texturing);
    EXPECT_EQ((std::vector<float>{s.colour[0], s.colour[1], s.colour[2]}), (std::vector<float>{1, 1, 1}));
    EXPECT_EQ(s.counters, 0);
  }
  EXPECT_EQ(gSwaps, 57);
  EXPECT_EQ(gSwapArgument, appVSync ? 1 : 0);

  // After a frame: lighting, texturing and depth test off, the whole window,
  // identity matrices.
  gEndAt = 1;
  EXPECT_EQ(run(100), 1);
  gEndAt = -1;
  EXPECT_EQ(gl::glIsEnabled(GL_LIGHTING), GL_FALSE);
  EXPECT_EQ(gl::glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
  EXPECT_EQ(gl::glIsEnabled(GL_DEPTH_TEST), GL_FALSE);
  EXPECT_EQ(viewport(), (std::vector<GLint>{0, 0, 800, 600}));
  for (GLenum matrix : {GL_PROJECTION_MATRIX, GL_MODELVIEW_MATRIX}) {
    float m[16] = {};
    gl::glGetFloatv(matrix, m);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m[i], i % 5 == 0 ? 1.0f : 0.0f) << matrix << " " << i;
  }
}

TEST_F(GlShowFrames, TheLoopEndsAtTheFirstFrameAtOrPast215000OrOnAQuit) {
  // A small window keeps the software renderer's clears and swaps cheap over
  // the whole show's frames; the loop reads only the clock.
  SDL_SetWindowSize(reinterpret_cast<SDL_Window*>(appWindow->nativeWindow), 64, 36);
  screenWidth = 64;
  screenHeight = 36;
#if defined(QUELL_HAS_ASAN)
  // The sanitizer build runs the same rule in fewer frames.
  EXPECT_EQ(run(1000), 216);
#else
  EXPECT_EQ(run(40), 5376);
#endif
  EXPECT_EQ(showTime, 215000);
  // From 214970 in steps of 7: the frame at 215005 is the last.
  EXPECT_EQ(run(7, 214970), 6);
  EXPECT_EQ(showTime, 215005);

  for (bool close : {false, true}) {
    gEndByClose = close;
    gEndAt = 3;
    EXPECT_EQ(run(100), 3) << close;
  }
  gEndAt = -1;

  // Without "debug" the seek keys do nothing.
  appQuit = 0;
  showTime = 0;
  base::testing::timerSetStep(100);
  SYS_TimerReset();
  mainFrame();
  pushKey(SDL_SCANCODE_RIGHT, true);
  pushKey(SDL_SCANCODE_RIGHT, false);
  mainFrame();
  mainFrame();
  EXPECT_EQ(showTime, 200);
}

// Debug mode: the overlay's meters and the seek keys.
class GlShowDebug : public GlShow {
 protected:
  void SetUp() override {
    GlShow::SetUp();
    if (IsSkipped()) return;
    startShow({"-default", "-debug"});
  }
  // How many characters of text row `row` from column 1 have a lit pixel.
  static int litCharacters(int row) {
    const int w = screenWidth, h = screenHeight;
    std::vector<uint8_t> px(size_t(w) * h * 4);
    gl::glReadBuffer(GL_BACK);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    int count = 0;
    for (int column = 1; column < 60; ++column) {
      // The character's cell in window pixels (rows counted from the top).
      const int x0 = int(column * 0.01 * w / 2.0), x1 = int((column + 1) * 0.01 * w / 2.0);
      const int y0 = int(row * 0.02 * h / 2.0), y1 = int((row + 1) * 0.02 * h / 2.0);
      bool lit = false;
      for (int y = y0; y < y1 && !lit; ++y)
        for (int x = x0; x < x1 && !lit; ++x) lit = px[(size_t(h - 1 - y) * w + x) * 4] > 128;
      if (!lit) break;
      ++count;
    }
    return count;
  }
  // The stepped clock, its next reading at `from`.
  void startClockAt(int32_t from, uint32_t step = 10) {
    base::testing::timerSetStep(step);
    SYS_TimerReset();
    SYS_TimerSetAdjust(-from);
  }
};

TEST_F(GlShowDebug, MetersShowThePulsesAndLineOneStandsTopLeft) {
  EXPECT_EQ(debugMode, 1);
  startClockAt(484);
  mainDrawFrame();
  EXPECT_EQ(showTime, 484);
  EXPECT_EQ(litCharacters(1), 3);  // "484", then the blank of " frame : 12 ..."
  EXPECT_EQ((std::vector<int>{litCharacters(3), litCharacters(4), litCharacters(5)}), (std::vector<int>{16, 2, 0}));
  mainPresentFrame();
  startClockAt(726);
  mainDrawFrame();
  EXPECT_EQ(litCharacters(5), 16);
  mainPresentFrame();
}

// The seek keys, from pushed key events; the stepped clock adds its step to
// every reading, the seek's own included.
TEST_F(GlShowDebug, SeekKeysMoveTheClockAndTheMusic) {
  constexpr int32_t kStep = 10;
  struct Case {
    const char* what;
    int32_t from;
    SDL_Scancode key;
    int32_t want;  // the time of the frame after the seek
  };
  // Frames at from, from + step (its pump takes a press and a release), one
  // that seeks once (its own reading, then the seek's), then the one read.
  const Case cases[] = {
      {"right", 3000, SDL_SCANCODE_RIGHT, 3000 + 4 * kStep + 1000},
      {"left at 500", 500, SDL_SCANCODE_LEFT, kStep},
      {"home", 9000, SDL_SCANCODE_HOME, kStep},
      {"page up at 3000", 3000, SDL_SCANCODE_PAGEUP, kStep},
      {"page down", 3000, SDL_SCANCODE_PAGEDOWN, 3000 + 4 * kStep + 5000},
  };
  for (const Case& c : cases) {
    startClockAt(c.from, kStep);
    mainFrame();
    pushKey(c.key, true);
    pushKey(c.key, false);
    mainFrame();
    mainFrame();
    mainDrawFrame();
    EXPECT_EQ(showTime, c.want) << c.what;
    mainPresentFrame();
  }

  // Press and release in two pumps: two seeks.
  startClockAt(3000, kStep);
  pushKey(SDL_SCANCODE_RIGHT, true);
  mainFrame();  // its pump takes the press
  pushKey(SDL_SCANCODE_RIGHT, false);
  mainFrame();  // seeks, its pump takes the release
  mainFrame();  // seeks again
  mainDrawFrame();
  EXPECT_EQ(showTime, 3000 + 5 * kStep + 2000);
  mainPresentFrame();

  // With sound the music is repositioned to the new clock: it reaches the
  // five seconds within a few buffers.
  ASSERT_EQ(appNoSound, 0);
  ASSERT_NE(appMusic, nullptr);
  startClockAt(0, kStep);
  mainFrame();
  pushKey(SDL_SCANCODE_PAGEDOWN, true);
  mainFrame();
  mainFrame();  // seeks to about 5000
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int32_t music = QSS_GetMusicTime(appMusic);
  while (music < 5000 && std::chrono::steady_clock::now() < deadline) {
    mainFrame();
    music = QSS_GetMusicTime(appMusic);
  }
  EXPECT_GE(music, 5000);
  EXPECT_LT(music, 9000);
}

}  // namespace
