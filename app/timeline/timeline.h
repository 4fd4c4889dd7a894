// The show's timeline: which part draws in a frame. Each entry covers a run
// of bars and draws when the frame's bar lies in it; the entries are tested
// in order, and since their runs do not overlap exactly one part draws in a
// frame of bars 0 to 27 and none after. The groups of bars put their drawing
// functions into the entries; an entry without one draws nothing.
#pragma once

#include <cstdint>

struct timeline_part_t {
  int32_t firstBar, lastBar;
  void (*draw)();
};

inline constexpr int32_t kTimelinePartCount = 21;
inline constexpr int32_t kTimelineBars = 28;

// The table, in drawing-test order. Not const: the groups of bars (and tests)
// set the drawing functions.
extern timeline_part_t timelineParts[kTimelinePartCount];

// Runs every entry whose bars hold barIndex.
void timelineDraw(int32_t barIndex);
