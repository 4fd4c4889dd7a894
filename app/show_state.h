// The show's state: the process-wide variables that start-up fills and the
// frame loop updates once a frame (the window's size, the layers, the GL
// texture names, the show clock and its pulses, the frame-rate text), with
// the sizes they are made with. The main program (main_program.h) fills
// them; the timeline's bars and blocks read them, and set partTime. This
// header sits below both, so the timeline needs nothing of the main program.
// Every variable is defined in show_state.cpp and lives for the run.
#pragma once

#include <cstdint>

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
inline constexpr int32_t kLoadingSteps = 56;  // loadingStepCount when loading ends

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
extern int32_t letterboxHeight;  // set with the viewport by setLetterboxViewport

extern int32_t fpsFrameCount, fpsLastTime;
extern txmString fpsText;  // "0" before the first frame
extern txmString fpsLine;  // "FPS : [" fpsText "]" and one character of code 0
