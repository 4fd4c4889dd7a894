// The show's main program (see main_program.h): start-up in its fixed order
// with a loading-bar frame after each stage, the frame loop, the debug
// overlay with its seek keys, and the end.
#include "app/main_program.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "app/debug_font.h"
#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/q3d/q3d_anim.h"
#include "app/q3d/q3d_counters.h"
#include "app/q3d/q3d_engine.h"
#include "app/q3d/q3d_scene_file.h"
#include "app/random.h"
#include "app/registry.h"
#include "app/setup.h"
#include "app/show_data.h"
#include "app/timeline/blocks.h"
#include "app/timeline/credit_bars.h"
#include "app/timeline/cube_bars.h"
#include "app/timeline/timeline.h"
#include "app/timeline/tunnel_bars.h"
#include "app/tl_binding.h"
#include "app/txm_registry.h"
#include "app/wm_binding.h"
#include "base/base.h"
#include "qss/qss.h"
#include "tiravie/tiravie.h"
#include "tl/tl.h"
#include "wm/wm.h"

namespace gl = app::gl;

namespace {

constexpr const char* kWindowTitle = "Quellory - tiravo!";

// The four images, in loading order, with the variable each goes into.
struct named_texture_t {
  const char* file;
  int32_t* texture;
};
constexpr named_texture_t kImages[] = {
    {"flare.tga", &flareTexture},
    {"antiflare.tga", &antiflareTexture},
    {"flare3.tga", &flare3Texture},
    {"greets.tga", &greetsTexture},
};

struct timeline_layer_t {
  ife_interface* layer;
  const char* file;
};
#define QL_LAYER_ENTRY(own, variable, file) {&variable, file},
const timeline_layer_t kTimelineLayers[] = {QL_TIMELINE_LAYERS(QL_LAYER_ENTRY)};
#undef QL_LAYER_ENTRY

// The seek keys of the debug overlay: a key code and what it does to the
// timer (reset, or an adjustment; a positive adjustment moves the show back).
struct seek_key_t {
  int32_t code;
  bool reset;
  int32_t adjust;
};
constexpr seek_key_t kSeekKeys[] = {
    {100, false, -1000},  // Right: one second later
    {98, false, 1000},    // Left: one second earlier
    {32, true, 0},        // Home: back to the start
    {33, false, 5000},    // Page Up: five seconds earlier
    {54, false, -5000},   // Page Down: five seconds later
};

constexpr char kMeterBar[] = "======================";
static_assert(sizeof kMeterBar - 1 == kMeterWidth);

// Ends start-up with the data error box when a check found a fault.
void stopOnDataError(const std::string& error) {
  if (!error.empty()) SYS_ErrorBox(error);
}

// What became of a pack in the program's folder.
enum class PackMount { mounted, missing, unreadable };

// Mounts a pack from the program's folder. A pack that does not mount is
// told apart by whether the file is there at all: one that is there but is
// cut short or holds other bytes is a damaged data file, not a missing one.
PackMount mountPack(const char* name) {
  char* path = SYS_PathGet(1, name);
  PackMount state = PackMount::missing;
  if (path && SYS_FilePackOpen(path) == 0)
    state = PackMount::mounted;
  else if (path && SYS_FileExist(path) == 0)
    state = PackMount::unreadable;
  SYS_MEM_FREE(path);
  return state;
}

// Linear filtering and edge clamping on the bound 2D texture.
void setLinearClamp() {
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

uint32_t newTexture() {
  GLuint name = 0;
  gl::glGenTextures(1, &name);
  return name;
}

void makeDebugFontTexture() {
  const auto texels = debugFontTexels(debugFont);
  debugFontTexture = newTexture();
  gl::glBindTexture(GL_TEXTURE_2D, debugFontTexture);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, kDebugFontSide, kDebugFontSide, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                   texels.data());
}

void makeRenderTarget() {
  gl::glEnable(GL_TEXTURE_2D);
  renderTargetTexture = newTexture();
  gl::glBindTexture(GL_TEXTURE_2D, renderTargetTexture);
  setLinearClamp();
  gl::glTexImage2D(GL_TEXTURE_2D, 0, 3, kRenderTargetSide, kRenderTargetSide, 0, GL_RGB, GL_UNSIGNED_BYTE,
                   nullptr);
  ifeBufferTextures[0] = int32_t(renderTargetTexture);
  loadingStep();
}

void makeNoiseTextures() {
  // One buffer for all ten, kept for the run.
  static std::vector<uint8_t> noise(size_t(kNoiseSide) * kNoiseSide);
  for (uint32_t& texture : noiseTextures) {
    for (uint8_t& byte : noise) byte = uint8_t(appRandom(255));
    gl::glEnable(GL_TEXTURE_2D);
    texture = newTexture();
    gl::glBindTexture(GL_TEXTURE_2D, texture);
    setLinearClamp();
    gl::glTexImage2D(GL_TEXTURE_2D, 0, 1, kNoiseSide, kNoiseSide, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                     noise.data());
    loadingStep();
  }
}

// Opens the movie pack's movie, once the main pack (and with it the message
// box's files) is there to report a fault with. Only a pack that is not
// there is a missing file (exit code 1); one that is there but does not
// mount, or mounts without a movie, is a data error (exit code 0).
void openMovie(PackMount movie) {
  if (movie == PackMount::missing) {
    appOnError(1, "vendix.dat");
    return;
  }
  if (movie == PackMount::unreadable) SYS_ErrorBox("Error in data file vendix.dat, not a pack archive.");
  if (unpack_init("vendix.dat") != 0) SYS_ErrorBox("Error in data file vendix.dat, not a movie archive.");
}

void readTunnelFile(const char* name, void* into, size_t bytes, bool step) {
  readDataFile(name, std::span(static_cast<uint8_t*>(into), bytes));
  if (step) loadingStep();
}

void loadAssets() {
  // A start after a stop loads as the first did: the bar from its first
  // step, and the generator from the word it has at load.
  loadingStepCount = 0;
  appRandSeed = 0;
  appRandReset();
  ifeLoad(loadbarLayer, "loadbar.ife", "");
  loadingStep();  // 1

  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  txOptions(TX_OPT_ORDER, 1);
  txOptions(TX_OPT_QUALITY, appTexQuality);
  txmInit();
  makeDebugFontTexture();
  makeRenderTarget();   // 2
  makeNoiseTextures();  // 3 to 12
  appRandSeed = 2056;

  for (const named_texture_t& image : kImages) {
    *image.texture = txmLoad(image.file, 3);
    loadingStep();  // 13 to 16
  }

  for (uint32_t& panel : panelTextures) panel = newTexture();
  panelFrameIndex = -1;  // the new panels hold no frame, for the fan or the credits
  loadingStep();  // 17
  movieTexture = newTexture();
  resetMovieTexture();
  ifeBufferTextures[1] = int32_t(movieTexture);

  for (const timeline_layer_t& entry : kTimelineLayers) {
    ifeLoad(*entry.layer, entry.file, "");
    loadingStep();  // 18 to 37
  }

  loadWholeFile("export.dat");  // 38
  stopOnDataError(checkExportData(exportData));
  loadingStep();  // 39
  buildRotationTriples();
  loadingStep();  // 40

  readTunnelFile("tunnel.dat", tunnelSlices, sizeof tunnelSlices, true);  // 41
  readTunnelFile("elements.dat", sliceCounts, sizeof sliceCounts, false);
  stopOnDataError(checkSliceCounts(sliceCounts));
  loadingStep();  // 42
  readTunnelFile("vonal.dat", strokeFlags, sizeof strokeFlags, false);

  for (int32_t k = 0; k < kPathPairCount; ++k) {
    buildPathPair(kPathPairSpans[k].first, kPathPairSpans[k].count, k);
    loadingStep();  // 43 to 52
  }

  gl::glBindTexture(GL_TEXTURE_2D, movieTexture);
  setLinearClamp();
  loadingStep();  // 53
  for (uint32_t panel : panelTextures) {
    gl::glBindTexture(GL_TEXTURE_2D, panel);
    setLinearClamp();
  }
  loadingStep();  // 54

  buildSliceCentres();
  loadingStep();  // 55
  buildLetterPaths();
  loadingStep();  // 56
}

void seekKeys() {
  for (const seek_key_t& key : kSeekKeys) {
    if (appLastKey != key.code) continue;
    if (key.reset)
      SYS_TimerReset();
    else
      SYS_TimerSetAdjust(key.adjust);
    const int32_t now = SYS_TimerGet();
    if (!appNoSound) QSS_SetMusicTime(appMusic, now);
    // The frame rate counts again from the new clock, so a seek back does
    // not hold the text until the clock passes the old mark.
    fpsLastTime = now;
    fpsFrameCount = 0;
    return;
  }
}

void debugOverlay() {
  gl::glColor3f(1, 1, 1);
  gl::glBindTexture(GL_TEXTURE_2D, debugFontTexture);
  gl::glEnable(GL_TEXTURE_2D);

  // Fixed buffers, so the overlay allocates nothing per frame.
  char line[256];
  const int length = std::snprintf(line, sizeof line, "%d frame : %d ", showTime, showTime / 40);
  size_t used = size_t(std::clamp(length, 0, int(sizeof line) - 1));
  const auto put = [&](std::string_view text) {
    const size_t n = std::min(text.size(), sizeof line - 1 - used);
    std::memcpy(line + used, text.data(), n);
    used += n;
  };
  put(fpsLine.view());
  char tail[64];
  const int tailLength = std::snprintf(tail, sizeof tail, " %d / %d", rowIndex, barIndex);
  put(std::string_view(tail, size_t(std::clamp(tailLength, 0, int(sizeof tail) - 1))));
  debugDrawText(std::string_view(line, used), false, 1, 1);

  gl::glEnable(GL_BLEND);
  gl::glBlendFunc(GL_ONE, GL_ONE);
  gl::glDisable(GL_LIGHTING);
  gl::glDisable(GL_DEPTH_TEST);
  for (int32_t i = 0; i < kMeterCount; ++i) {
    const int32_t n = meterCharCount(meterValues[i]);
    if (n > 0) debugDrawText(std::string_view(kMeterBar, size_t(n)), false, 1, float(i + 3));
  }
  seekKeys();
}

void updateFrameRate() {
  ++fpsFrameCount;
  if (showTime - fpsLastTime >= 200) {
    fpsText.assignCut(fpsTextFor(fpsFrameCount, showTime - fpsLastTime));
    fpsLastTime = showTime;
    fpsFrameCount = 0;
  }
  // "FPS : [" text "]" and a character of code 0, in place.
  constexpr std::string_view kHead = "FPS : [";
  const size_t n = std::min(fpsText.view().size(), txmString::kMax - kHead.size() - 2);
  std::memcpy(fpsLine.text, kHead.data(), kHead.size());
  std::memcpy(fpsLine.text + kHead.size(), fpsText.text, n);
  fpsLine.text[kHead.size() + n] = ']';
  fpsLine.text[kHead.size() + n + 1] = '\0';
  fpsLine.length = uint8_t(kHead.size() + n + 2);
}

}  // namespace

float loadingLayerTime(int32_t step) { return float(double(step) * 18.2); }

void loadingStep() {
  ++loadingStepCount;
  setLetterboxViewport();
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  ifeDraw(loadbarLayer, loadingLayerTime(loadingStepCount));
  wmSwapBuffers(appWindow);
  appLastKey = 0;
  wmPumpMessages();
  SYS_Sleep(10);
}

bool loadWholeFile(const char* name) {
  const bool ok = loadExportData(name);
  loadingStep();
  return ok;
}

void debugDrawChar(uint8_t character, bool raw, float column, float row) {
  const debug_glyph_t q = debugCharQuad(character, raw, column, row);
  gl::glBegin(GL_QUADS);
  gl::glTexCoord2f(q.s0, q.t0);
  gl::glVertex2f(q.x0, q.y0);
  gl::glTexCoord2f(q.s1, q.t0);
  gl::glVertex2f(q.x1, q.y0);
  gl::glTexCoord2f(q.s1, q.t1);
  gl::glVertex2f(q.x1, q.y1);
  gl::glTexCoord2f(q.s0, q.t1);
  gl::glVertex2f(q.x0, q.y1);
  gl::glEnd();
}

void debugDrawText(std::string_view text, bool raw, float column, float row) {
  for (size_t k = 0; k < text.size(); ++k) {
    const float at = raw ? column + float(k) * 0.01f : column + float(k);
    debugDrawChar(uint8_t(text[k]), raw, at, row);
  }
}

void mainOpenWindow() {
  screenFullscreen = 0;
  screenWidth = 800;
  screenHeight = 600;
  SYS_RunInitProcs();
  const PackMount movie = mountPack("vendix.dat");
  mountPack("tiravo.dat");
  openMovie(movie);
  appCreateWindow(kWindowTitle, screenWidth, screenHeight, screenFullscreen);
  debugMode = SYS_CfgGet("debug", SYS_CFG_FLAG) != 0 ? 1 : 0;
}

void mainLoad() {
  loadAssets();
  gl::glEnable(GL_NORMALIZE);
  showTime = 0;
  fpsText.assign("0");
  if (!appNoSound) appSoundStart("demo.ogg");
  SYS_TimerReset();
}

void mainStartUp() {
  mainOpenWindow();
  mainLoad();
}

void mainDrawFrame() {
  gl::glViewport(0, 0, screenWidth, screenHeight);
  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  setLetterboxViewport();

  showTime = SYS_TimerGet();
  barIndex = clockBar(showTime);
  rowIndex = clockRow(showTime);
  clockMeterValues(showTime, meterValues);
  beatPulse = meterValues[0];
  halfBarPulse = meterValues[1];
  hitPulse = meterValues[2];

  gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  gl::glDisable(GL_LIGHTING);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glColor3f(1, 1, 1);
  q3dFacesDrawn = 0;
  q3dObjectsDrawn = 0;
  q3dParticlesDrawn = 0;

  timelineDraw(barIndex);

  updateFrameRate();
  if (gl::wglSwapIntervalEXT) gl::wglSwapIntervalEXT(appVSync ? 1 : 0);

  gl::glDisable(GL_LIGHTING);
  gl::glViewport(0, 0, screenWidth, screenHeight);
  gl::glColor3f(1, 1, 1);
  gl::glDisable(GL_TEXTURE_2D);
  gl::glMatrixMode(GL_PROJECTION);
  gl::glLoadIdentity();
  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
  gl::glDisable(GL_DEPTH_TEST);

  if (debugMode) debugOverlay();
}

void mainPresentFrame() {
  grabFrameIfAsked(showTime);
  wmSwapBuffers(appWindow);
  appLastKey = 0;
  wmPumpMessages();
}

void mainFrame() {
  mainDrawFrame();
  mainPresentFrame();
}

int32_t mainLoop() {
  // The last loading frame's pump may have stored a key after its clear.
  appLastKey = 0;
  // QUELL_FRAME_LOG=file: one line per frame, "showTime barIndex us", the
  // frame timed from its start to the end of its swap. Unset, nothing is
  // timed or written.
  const char* logPath = std::getenv("QUELL_FRAME_LOG");
  std::FILE* frameLog = logPath && *logPath ? std::fopen(logPath, "w") : nullptr;
  if (logPath && *logPath && !frameLog) std::fprintf(stderr, "QUELL_FRAME_LOG: cannot write %s\n", logPath);
  int32_t frames = 0;
  while (appQuit == 0 && showTime < kShowEndMs) {
    if (frameLog) {
      const auto start = std::chrono::steady_clock::now();
      mainFrame();
      const auto us =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
      std::fprintf(frameLog, "%d %d %lld\n", showTime, barIndex, static_cast<long long>(us));
    } else {
      mainFrame();
    }
    ++frames;
  }
  if (frameLog) std::fclose(frameLog);
  return frames;
}

void mainShutdown() {
  if (!appNoSound) appSoundStop();
  appDestroyWindow();
}

void mainUnitSetup() {
  wmUnitSetup();
  glUnitSetup();
  gluUnitSetup();
  tlUnitSetup();
  appUnitSetup();
  txmUnitSetup();
  timelineSetupBars0to8();
  timelineSetupBars9to16();
  timelineSetupBars17to20();
  timelineSetupBars21to27();
  // The 3D engine's units start last, before the main program.
  q3dChunkSizesInit();
  q3dLoaderUnitSetup();
  q3dAnimUnitSetup();
  q3dEngineUnitSetup();
}

void mainProgram() {
  mainStartUp();
  mainLoop();
  mainShutdown();
  base::quickExit(0);
}
