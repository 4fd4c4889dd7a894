// The values the credits and the closing screens are drawn with: pure
// functions of the part time and the show data.
#include "app/timeline/credit_bars.h"

#include <algorithm>
#include <cmath>

#include "app/gl_unit.h"

// Turns a credit's name and the part time into what its bar shows. The name becomes letter path
// indices, which pick both the film frames for the panels and the points for the strokes; the
// frames wanted are then compared with the frames held to list the uploads. The functions work
// only from their arguments and the show data, and the geometry builders clear the batch they are
// given. The held frames start at -1, which matches no wanted frame, so a first comparison uploads
// each panel in use.
credit_panel_frames_t creditPanelsHeld = [] {
  credit_panel_frames_t held;
  held.fill(-1);
  return held;
}();

// Bar 3 is clamped to 21 and gives entry 0, bar 30 to 25 and gives entry 4, so the index stays
// inside the table.
const credit_bar_t& creditBar(int32_t bar) {
  return kCreditBars[std::clamp(bar, kCreditFirstBar, kCreditFirstBar + kCreditBarCount - 1) - kCreditFirstBar];
}

credit_letters_t creditLetters(std::string_view name) {
  // The table's names are checked at compile time; a name from elsewhere is
  // cut at 10 letters and stops at its first character outside a to z.
  credit_letters_t letters;
  for (char c : name) {
    if (letters.count == kCreditMaxLetters || c < 'a' || c > 'z') break;
    // The name "tarlo" gives the indices 19, 0, 17, 11, 14.
    letters.path[size_t(letters.count++)] = c - 'a';
  }
  return letters;
}

// LT / 40 / 100 x n in singles, the progress of a letter over its points.
static float letterProgress(int32_t partTime, int32_t pointCount) {
  return float(partTime) / 40.0f / 100.0f * float(pointCount);
}

float letterHead(int32_t partTime, int32_t pointCount) {
  // The cap is met just before 4000 ms: with 50 points the head reaches 49 at 3920 ms and rests
  // there.
  return std::min(letterProgress(partTime, pointCount), float(pointCount - 1));
}

int32_t letterFilmFrame(int32_t partTime, int32_t letterPath, int32_t pointCount) {
  // With 50 points, 1990 ms gives 24.875 and so j = 24, while 5000 ms gives 62.5, held at 49.
  const int32_t j = int32_t(std::min(std::trunc(letterProgress(partTime, pointCount)), float(pointCount - 1)));
  return kLetterFirstRecord + kLetterSlotCount * letterPath + j;
}

float letterX(int32_t letter, int32_t letterCount) {
  // Five letters stand at 640, 320, 0, -320 and -640.
  return (float(letter) - float(letterCount - 1) / 2.0f) * -float(kLetterSpacing);
}

point3_t strokePoint(const point_path_t& path, float t, float x) {
  const point3_t p = pathEvaluate(path, t);
  return {-(p.x - 255.0f) + x, p.y - 255.0f, 0};
}

trail_colour_t strokeColour(StrokeColours set, int32_t segment) {
  // The trails' blue and red are the credits' two stroke colours.
  return set == StrokeColours::blue ? trailColourA(TrailColours::blueRed, segment)
                                    : trailColourB(TrailColours::blueRed, segment);
}

int32_t backgroundFrame(const credit_bar_t& bar, int32_t partTime, int32_t panel) {
  // The division drops the remainder, so a frame holds for kMovieFrameMs; the clamp keeps the
  // panel number inside the offsets.
  return partTime / kMovieFrameMs + bar.backgroundOffsets[std::clamp(panel, 0, kCreditBackgroundPanels - 1)];
}

// Panels 0 to 3 stand at 300, 100, -100 and -300.
float backgroundX(int32_t panel) { return (float(panel) - 1.5f) * -200.0f; }

credit_panel_frames_t creditPanelFrames(const credit_bar_t& bar, int32_t partTime) {
  credit_panel_frames_t frames;
  frames.fill(-1);
  const credit_letters_t letters = creditLetters(bar.name);
  for (int32_t v = 0; v < letters.count; ++v) {
    const int32_t i = letters.path[size_t(v)];
    // The frame depends on the letter and the time, not on the place in the name, so a repeated
    // letter wants the same frame twice.
    frames[size_t(v)] = letterFilmFrame(partTime, i, letterPaths[i].count);
  }
  for (int32_t q = 0; q < kCreditBackgroundPanels; ++q)
    frames[size_t(kCreditBackgroundSlot + q)] = backgroundFrame(bar, partTime, q);
  return frames;
}

int32_t creditPanelUploads(const credit_panel_frames_t& held, const credit_panel_frames_t& wanted,
                           std::array<credit_upload_t, kCreditPanelSlots>& out) {
  int32_t count = 0;
  std::array<bool, kCreditPanelSlots> placed{};
  for (int32_t slot = 0; slot < kCreditPanelSlots; ++slot) {
    const int32_t frame = wanted[size_t(slot)];
    // Skips slots without a picture, slots that already hold theirs, and slots an earlier upload
    // has taken.
    if (frame < 0 || frame == held[size_t(slot)] || placed[size_t(slot)]) continue;
    credit_upload_t& u = out[size_t(count++)];
    u.frame = frame;
    u.slotCount = 0;
    // Earlier slots need no second look, as the first slot to need a frame collects the later
    // ones. In "wafflet" slots 2 and 3 both want the f, giving one upload with two slots.
    for (int32_t s = slot; s < kCreditPanelSlots; ++s) {
      if (wanted[size_t(s)] != frame || held[size_t(s)] == frame) continue;
      u.slots[size_t(u.slotCount++)] = s;
      placed[size_t(s)] = true;
    }
  }
  return count;
}

void buildCreditPanel(geometry_batch_t& out, float x, float depth) {
  out.clear(GL_QUADS, kBatchTexCoord);
  out.add({1, 1, 0, 0, 0, 0, 0, 0, x - 255, 255, depth});
  out.add({0, 1, 0, 0, 0, 0, 0, 0, x + 255, 255, depth});
  out.add({0, 0, 0, 0, 0, 0, 0, 0, x + 255, -255, depth});
  out.add({1, 0, 0, 0, 0, 0, 0, 0, x - 255, -255, depth});
}

void buildCreditStrokes(geometry_batch_t& out, const credit_bar_t& bar, const credit_letters_t& letters,
                        int32_t partTime) {
  out.clear(GL_LINES, kBatchColour);
  for (int32_t v = 0; v < letters.count; ++v) {
    const point_path_t& path = letterPaths[letters.path[size_t(v)]];
    const float head = letterHead(partTime, path.count);
    const float x = letterX(v, letters.count);
    for (int32_t i = 0; i < kCreditStrokeSegments; ++i) {
      const trail_colour_t c = strokeColour(bar.colours, i);
      // The last segment ends 67 below the head, so early in a bar the path is evaluated at
      // negative parameters.
      const point3_t p0 = strokePoint(path, head - float(i) / 3.0f, x);
      // This is the same parameter as the next segment's start, so the separate lines join without
      // gaps.
      const point3_t p1 = strokePoint(path, head - float(i + 1) / 3.0f, x);
      out.add({0, 0, c.r, c.g, c.b, 0, 0, 0, p0.x, p0.y, p0.z});
      out.add({0, 0, c.r, c.g, c.b, 0, 0, 0, p1.x, p1.y, p1.z});
    }
  }
}

// The starts in the table lie 7742 ms apart, which this maps to 1000.
float creditLayerTime(int32_t partTime) { return float(partTime) / 7.742f; }

float closingLayerTime(int32_t partTime) { return float(partTime) / 7.774f; }

int32_t bar26MovieFrame(int32_t partTime) { return partTime / kMovieFrameMs + kClosingFirstFrame; }
