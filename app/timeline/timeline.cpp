// The timeline table (see timeline.h). The runs: bars 0 to 8 one entry each,
// 9 to 16 in pairs, 17 to 20 together, 21 to 27 one entry each.
#include "app/timeline/timeline.h"

timeline_part_t timelineParts[kTimelinePartCount] = {
    {0, 0, nullptr},   {1, 1, nullptr},   {2, 2, nullptr},   {3, 3, nullptr},   {4, 4, nullptr},
    {5, 5, nullptr},   {6, 6, nullptr},   {7, 7, nullptr},   {8, 8, nullptr},   {9, 10, nullptr},
    {11, 12, nullptr}, {13, 14, nullptr}, {15, 16, nullptr}, {17, 20, nullptr}, {21, 21, nullptr},
    {22, 22, nullptr}, {23, 23, nullptr}, {24, 24, nullptr}, {25, 25, nullptr}, {26, 26, nullptr},
    {27, 27, nullptr},
};

void timelineDraw(int32_t barIndex) {
  for (const timeline_part_t& part : timelineParts)
    if (barIndex >= part.firstBar && barIndex <= part.lastBar && part.draw) part.draw();
}
