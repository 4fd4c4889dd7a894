// Bars 21 to 27: the five credits (a name written letter by letter on film
// panels, with glowing strokes and pen flares over faint panels replaying
// earlier stretches of the movie) and the two closing screens. What a frame
// shows (the credit's data, the film frames of the letters and of the
// background panels, where the letters stand, the stroke colours and the
// layer times) are plain functions of the part time and the show data, so
// they are tested without a window; the drawing builds a frame's geometry
// with them and sends it through one submit step.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "app/show_state.h"
#include "app/timeline/blocks.h"

// ---- the credits' table ----------------------------------------------------------

inline constexpr int32_t kCreditFirstBar = 21;
inline constexpr int32_t kCreditBarCount = 5;
inline constexpr int32_t kCreditMaxLetters = 10;      // panelTextures 0 to 9
inline constexpr int32_t kCreditBackgroundPanels = 4;  // panelTextures 10 to 13
inline constexpr int32_t kCreditBackgroundSlot = kCreditMaxLetters;
inline constexpr int32_t kCreditPanelSlots = kCreditMaxLetters + kCreditBackgroundPanels;
inline constexpr int32_t kCreditStrokeSegments = 201;
inline constexpr int32_t kLetterWriteMs = 4000;  // a letter is written in this time, then holds
inline constexpr int32_t kLetterSpacing = 320;
inline constexpr int32_t kPenFlareSize = 40;     // half-sizes 40 to 79

enum class StrokeColours { blue, red };

struct credit_bar_t {
  int32_t bar, start;
  std::string_view name;
  float eyeDistance, backgroundDepth;
  int32_t backgroundOffsets[kCreditBackgroundPanels];
  StrokeColours colours;
  const ife_interface* layer;
};

// A name selects one letter path per character, so only "a" to "z" may
// stand in it, and its letters need one panel each.
constexpr bool isCreditName(std::string_view name) {
  return !name.empty() && name.size() <= size_t(kCreditMaxLetters) &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

inline constexpr credit_bar_t kCreditBars[kCreditBarCount] = {
    {21, 162582, "tarlo", 420, 250, {1161, 1354, 1548, 1742}, StrokeColours::blue, &tarloLayer},
    {22, 170324, "vendix", 500, 300, {1354, 1548, 1742, 2129}, StrokeColours::red, &vendixLayer},
    {23, 178066, "krumbel", 750, 550, {1548, 1742, 2129, 2516}, StrokeColours::blue, &krumbelLayer},
    {24, 185808, "wafflet", 600, 450, {1742, 2129, 2516, 2903}, StrokeColours::red, &waffletLayer},
    {25, 193550, "yimo", 350, 200, {2129, 2516, 2903, 3290}, StrokeColours::blue, &yimoLayer},
};
static_assert(std::all_of(std::begin(kCreditBars), std::end(kCreditBars),
                          [](const credit_bar_t& b) { return isCreditName(b.name); }),
              "a credit name is 1 to 10 letters a to z");

// The credit of bar 21 to 25 (clamped into that range).
const credit_bar_t& creditBar(int32_t bar);

// The letter path index of each letter of a name.
struct credit_letters_t {
  int32_t count = 0;
  std::array<int32_t, kCreditMaxLetters> path{};
};
credit_letters_t creditLetters(std::string_view name);

// ---- per letter -------------------------------------------------------------------
//
// A letter path has at least two points: start-up refuses stroke data with
// fewer (a path of none would give film frame j = -1 and its tangents would
// be read past its end), and nothing below guards against it again.

// The pen's parameter on a letter of n points at part time LT:
// LT / 40 / 100 x n, at most n - 1.
float letterHead(int32_t partTime, int32_t pointCount);
// The film frame of a letter: 4000 + 100 i + trunc(LT / 40 / 100 x n), at
// most the letter's last frame.
int32_t letterFilmFrame(int32_t partTime, int32_t letterPath, int32_t pointCount);
// The x of letter v of a name of L letters: (v - (L - 1) / 2) x -320, so
// letter 0 stands at positive x and the name is centred on 0.
float letterX(int32_t letter, int32_t letterCount);
// A stroke point of letter path p at parameter t, mirrored in x and moved
// to the letter's x: (-(p.x - 255) + x, p.y - 255, 0).
point3_t strokePoint(const point_path_t& path, float t, float letterX);
// The stroke colour of segment I (0 at the pen).
trail_colour_t strokeColour(StrokeColours set, int32_t segment);

// ---- background panels ---------------------------------------------------------------

// The frame background panel q shows: LT div 40 + the bar's offset q.
int32_t backgroundFrame(const credit_bar_t& bar, int32_t partTime, int32_t panel);
// The x of background panel q: (q - 1.5) x -200.
float backgroundX(int32_t panel);

// ---- what the panels hold ---------------------------------------------------------

// The frame each of panelTextures 0 to 13 must show at part time LT (-1
// for the letter panels the name does not use).
using credit_panel_frames_t = std::array<int32_t, kCreditPanelSlots>;
credit_panel_frames_t creditPanelFrames(const credit_bar_t& bar, int32_t partTime);

// What the credits last uploaded into panelTextures 0 to 13 (-1: nothing
// known). It counts only while panelFrameIndex is kPanelsHeldByCredits:
// the film fan of bars 13 and 14 uploads into the same textures (and turns
// their names) and sets panelFrameIndex, and the credits set it back, so
// each side refills what the other has overwritten.
inline constexpr int32_t kPanelsHeldByCredits = -2;
extern credit_panel_frames_t creditPanelsHeld;

// One upload: the slots that show the frame (a repeated letter shares one
// decode), in slot order.
struct credit_upload_t {
  int32_t frame;
  int32_t slotCount;
  std::array<int32_t, kCreditPanelSlots> slots;
};
// The uploads that take the panels from `held` to `wanted`: only slots whose
// frame changed, grouped by frame in the order of their first slot.
int32_t creditPanelUploads(const credit_panel_frames_t& held, const credit_panel_frames_t& wanted,
                           std::array<credit_upload_t, kCreditPanelSlots>& out);

// ---- geometry -------------------------------------------------------------------------

// A panel of the credits at x and depth d: texture (1, 1) at (x - 255, 255),
// (0, 1), (0, 0), (1, 0) on round, the picture mirrored in x as the strokes.
void buildCreditPanel(geometry_batch_t& out, float x, float depth);
// The frame's strokes: per letter 201 segments from the pen back, each from
// the point at h - I / 3 to the point at h - (I + 1) / 3.
void buildCreditStrokes(geometry_batch_t& out, const credit_bar_t& bar, const credit_letters_t& letters,
                        int32_t partTime);

// ---- the closing screens --------------------------------------------------------------

inline constexpr int32_t kBar26Start = 201292;
inline constexpr int32_t kBar27Start = 209034;
inline constexpr int32_t kClosingPair = 3;
inline constexpr int32_t kClosingFirstFrame = 1354;  // the first export record of pair 3

// The credits' layer time LT / 7.742 (0 to 1000 over a bar).
float creditLayerTime(int32_t partTime);
// The closing layers' time LT / 7.774.
float closingLayerTime(int32_t partTime);
// The movie frame of bar 26: LT div 40 + 1354.
int32_t bar26MovieFrame(int32_t partTime);

// ---- the bars' drawing -----------------------------------------------------------------

void drawCreditBar(const credit_bar_t& bar);
void drawBar26();
void drawBar27();
// Puts bars 21 to 27 into their entries of the timeline table.
void timelineSetupBars21to27();
