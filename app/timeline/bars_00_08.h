// Bars 0 to 8: the opening layers over the blurred movie (bars 0 to 3) and
// the light trails (bars 4 to 8), with the values their frames are drawn
// with as plain functions of the show time, so tests check them headless.
#pragma once

#include <cstdint>

#include "app/timeline/blocks.h"

// ---- bars 0 to 3 ---------------------------------------------------------------

// The start of bar b (7742 x b ms).
int32_t barStart(int32_t bar);
// The blur layer time of an opening bar: 500 in bar 1, else 400.
float openingBlurTime(int32_t bar);
// The layer time of the bar's atmegy layer at show time T (bar 1's runs
// backward from 1000).
float openingLayerTime(int32_t bar, int32_t showTime);
// The fade layer time that closes bars 1 and 3.
float openingFadeTime(int32_t bar, int32_t showTime);

void drawBar0();
void drawBar1();
void drawBar2();
void drawBar3();

// ---- bars 4 to 8 ---------------------------------------------------------------

// One trail bar: its start, path pair, kind, colours and blurred line width.
struct trail_bar_t {
  int32_t bar, start, pair;
  bool subtractive;
  TrailColours colours;
  float blurWidth;
};
const trail_bar_t& trailBar(int32_t bar);  // bar 4 to 8
// Bar 7's cameraShift, 25 sin(LT / 800).
float bar7CameraShift(int32_t partTime);
// The show camera's eye distance in a trail bar at time into the bar LT.
float trailCameraZ(int32_t bar, int32_t partTime);

// Bar 6's screen layer: kilenc in rows 0 to 31 at LT / 3, tizenhat from row
// 32 at (LT - 3871) / 3.
struct bar6_screen_t {
  bool tizenhat;
  float layerTime;
};
bar6_screen_t bar6Screen(int32_t rowIndex, int32_t partTime);

// Bar 7's box turn: an angle in degrees about an axis.
struct box_turn_t {
  float degrees, x, y, z;
};
box_turn_t bar7BoxTurn(int32_t rowIndex, int32_t partTime);

// Bar 8's closing fade layer time, 4 x (LT - 7742 + 250), in integers.
int32_t bar8FadeTime(int32_t partTime);
// Bar 8's grain strength, LT / 7742.
float bar8GrainLevel(int32_t partTime);

void drawBar4();
void drawBar5();
void drawBar6();
void drawBar7();
void drawBar8();

// Bar 7's lit box: 16 x 9 x 9 with a normal per face and the render
// target's coordinates.
void buildScreenBox(geometry_batch_t& out);
void drawScreenBox();
