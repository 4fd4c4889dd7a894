// The show's main program: start-up with its loading bar (every asset the
// timeline uses, made or loaded once and kept for the run), the frame loop
// over the 215-second show with its debug overlay and seek keys, and the
// end. Everything runs on the main thread, which owns the OpenGL context;
// the OpenGL calls go through the production's entry points (app::gl).
//
// mainProgram chains the four stages; tests run them one by one.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/ife_layers.h"
#include "app/qex/qex_blur.h"
#include "app/show_clock.h"
#include "app/txm_registry.h"

// ---- start-up -------------------------------------------------------------

extern int32_t screenWidth, screenHeight, screenFullscreen;
extern int32_t debugMode;  // 1 with the option "debug"
extern int32_t loadingStepCount;
extern ife_interface loadbarLayer;

// The timeline's layer files in loading order: (Y when the show defines the
// variable, N when another module does; the variable; the file name).
// "v_blur.ife" goes into vBlurInterface, which the effect player defines.
#define QL_TIMELINE_LAYERS(X)            \
  X(Y, atmegyLayer, "atmegy.ife")           \
  X(Y, atmegy2Layer, "atmegy2.ife")         \
  X(Y, atmegy3Layer, "atmegy3.ife")         \
  X(Y, atmegy4Layer, "atmegy4.ife")         \
  X(N, vBlurInterface, "v_blur.ife")        \
  X(Y, hBlurLayer, "h_blur.ife")            \
  X(Y, fadeLayer, "fade.ife")               \
  X(Y, fade2Layer, "fade2.ife")             \
  X(Y, zoomLayer, "zoom.ife")               \
  X(Y, kilencLayer, "kilenc.ife")           \
  X(Y, tizenhatLayer, "tizenhat.ife")       \
  X(Y, interlaceLayer, "interlace.ife")     \
  X(Y, kicsiLayer, "kicsi.ife")             \
  X(Y, tarloLayer, "tarlo.ife")             \
  X(Y, vendixLayer, "vendix.ife")           \
  X(Y, yimoLayer, "yimo.ife")               \
  X(Y, krumbelLayer, "krumbel.ife")         \
  X(Y, waffletLayer, "wafflet.ife")         \
  X(Y, vege1Layer, "vege1.ife")             \
  X(Y, vege2Layer, "vege2.ife")

#define QL_LAYER_IF_Y(...) __VA_ARGS__
#define QL_LAYER_IF_N(...)
#define QL_DECLARE_LAYER(own, variable, file) QL_LAYER_IF_##own(extern ife_interface variable;)
QL_TIMELINE_LAYERS(QL_DECLARE_LAYER)
#undef QL_DECLARE_LAYER

inline constexpr int32_t kNoiseTextureCount = 10;
inline constexpr int32_t kNoiseSide = 1024;
inline constexpr int32_t kPanelTextureCount = 101;
inline constexpr int32_t kRenderTargetSide = 512;
inline constexpr int32_t kLoadingSteps = 56;

// GL texture names.
extern uint32_t debugFontTexture;
extern uint32_t renderTargetTexture;  // also ifeBufferTextures[0]
extern uint32_t noiseTextures[kNoiseTextureCount];
extern int32_t flareTexture, antiflareTexture, flare3Texture, greetsTexture;
extern uint32_t panelTextures[kPanelTextureCount];
extern uint32_t movieTexture;  // also ifeBufferTextures[1]

// ---- the frame ------------------------------------------------------------

inline constexpr int32_t kShowEndMs = 215000;

extern int32_t showTime;   // ms, read once at the start of a frame
extern int32_t barIndex;   // showTime div 7742
extern int32_t rowIndex;   // (showTime mod 7742) div 121
extern int32_t partTime;   // set by each part: showTime minus its start
extern float beatPulse, halfBarPulse, hitPulse;
extern float meterValues[kMeterCount];  // the three pulses, then zeros
extern int32_t letterboxHeight;

extern int32_t fpsFrameCount, fpsLastTime;
extern txmString fpsText;  // "0" before the first frame
extern txmString fpsLine;  // "FPS : [" fpsText "]" and one character of code 0

// ---- entry points -----------------------------------------------------------

// The units' parts of the process start, after SYS_UnitSetup and in the
// order the show needs: the window manager, the GL and GLU bindings, the
// image loader, the set-up, the texture registry (the 3D engine's join last).
void mainUnitSetup();

// The program's body after the unit set-ups: start-up, the frame loop and the
// normal end (exit code 0). Never returns.
[[noreturn]] void mainProgram();

// Start-up: the subsystems, the two packs, the window, every asset behind the
// loading bar, the music and the timer reset. Ends the process when a file is
// missing or bad. In two halves: up to the open window and the option
// "debug", then the loading.
void mainStartUp();
void mainOpenWindow();
void mainLoad();
// One frame of the show: drawn (up to the debug overlay and the seek keys),
// then presented (the swap and the window messages).
void mainFrame();
void mainDrawFrame();
void mainPresentFrame();
// The frame loop from its loop test: frames until the show time has reached
// 215000 ms or a quit was asked. Returns the number of frames drawn.
// With QUELL_FRAME_LOG=file each frame is timed and logged ("showTime
// barIndex microseconds", one line per frame).
int32_t mainLoop();
// The end: the music stopped and the window destroyed (the caller then ends
// the process).
void mainShutdown();

// One frame of the loading bar; it draws the bar's layer at the time of
// the step count (the single nearest to step x 18.2).
void loadingStep();
float loadingLayerTime(int32_t step);
// Reads the named file ("export.dat", into exportData), then one loading
// step. False when the file does not open.
bool loadWholeFile(const char* name);

// The letterbox viewport: 16:9 across the window's width, centred.
void setLetterboxViewport();

// One character (codes outside 32 to 127 draw the blank) as a textured quad
// with the debug font bound, at a text column and row (raw false: 200
// columns and 100 rows fill the window) or at window coordinates (raw true).
void debugDrawChar(uint8_t character, bool raw, float column, float row);
// A text character by character from column, row.
void debugDrawText(std::string_view text, bool raw, float column, float row);
