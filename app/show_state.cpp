// The show's state (see show_state.h): the variables with their values at
// load. Start-up and the frame loop give them their values for the run.
#include "app/show_state.h"

int32_t screenWidth = 800, screenHeight = 600, screenFullscreen = 0;
int32_t debugMode = 0;
int32_t loadingStepCount = 0;
ife_interface loadbarLayer{};

#define QL_DEFINE_LAYER(own, variable, file) QL_LAYER_IF_##own(ife_interface variable{};)
QL_TIMELINE_LAYERS(QL_DEFINE_LAYER)
#undef QL_DEFINE_LAYER

uint32_t debugFontTexture = 0;
uint32_t renderTargetTexture = 0;
uint32_t noiseTextures[kNoiseTextureCount] = {};
int32_t flareTexture = 0, antiflareTexture = 0, flare3Texture = 0, greetsTexture = 0;
uint32_t panelTextures[kPanelTextureCount] = {};
uint32_t movieTexture = 0;

int32_t showTime = 0;
int32_t barIndex = 0;
int32_t rowIndex = 0;
int32_t partTime = 0;
float beatPulse = 0, halfBarPulse = 0, hitPulse = 0;
float meterValues[kMeterCount] = {};
int32_t letterboxHeight = 0;

int32_t fpsFrameCount = 0, fpsLastTime = 0;
txmString fpsText;
txmString fpsLine;
