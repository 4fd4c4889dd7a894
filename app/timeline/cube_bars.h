// Bars 9 to 16: the cube tails, the cube explosion, the film panels and the
// painted cube grid. The placements of every cube, the panels' texture plan
// and the grid's stamping are plain functions of the part time and the show
// data, so they are tested without a window; the drawing functions build a
// frame's cubes with them and send them through one submit step.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/show_data.h"

// ---- cubes -------------------------------------------------------------------

// One rotation of glRotatef: degrees about an axis.
struct cube_rotation_t {
  float angle, x, y, z;
};

// One cube of a frame: its colour (when setColour), then inside its own
// matrix push and pop: translate, scale on all axes by `scale`, the
// rotations in order, the cube from -1 to 1.
struct cube_draw_t {
  bool setColour;
  float r, g, b;
  point3_t translate;
  float scale;
  int32_t rotationCount;
  cube_rotation_t rotations[3];
};

// Sends the cubes by the geometry seam's path: the show's (one client-array
// cube under each cube's matrix calls) or the immediate one (drawCube under
// the same calls). Both give the same pixels.
void submitCubes(std::span<const cube_draw_t> cubes);
// Sphere-map texture-coordinate generation for S and T on or off.
void setSphereMap(bool on);

// A path point moved so that the picture's centre is the origin, its depth
// divided by the divisor: (x - 255, y - 255, (z - 255) / divisor).
point3_t mapCubePoint(const point3_t& p, float divisor);

// ---- bars 9 and 10: cube tails ------------------------------------------------

inline constexpr int32_t kTailCubes = 101;
inline constexpr int32_t kBar9Start = 69678;

// The path parameter of tail cube I at part time LT: LT / 40 - I / 4.
float tailCubeParam(int32_t partTime, int32_t cube);
// How many tail cubes of one point stand (those whose parameter is not
// below 0): min(101, LT div 10 + 1).
int32_t tailCubeCount(int32_t partTime);
// Tail cube I of a path, uncoloured.
cube_draw_t tailCube(const point_path_t& path, int32_t partTime, int32_t cube);
// The frame's tail cubes, A then B for each I, in the two colours.
void buildTailCubes(std::vector<cube_draw_t>& out, int32_t pair, int32_t partTime, point3_t colourA,
                    point3_t colourB);

// ---- bars 11 and 12: cube explosion -------------------------------------------

inline constexpr int32_t kExplosionPairs = 801;
inline constexpr int32_t kBar11Start = 85162;

// How many pairs stand at part time LT: pair I from LT = 20 I.
int32_t explosionPairCount(int32_t partTime);
// Pair I's age in units of 1000 ms: (LT / 20 - I) / 50.
float explosionAge(int32_t partTime, int32_t pair);
// Pair I's cube on one path, uncoloured.
cube_draw_t explosionCube(const point_path_t& path, int32_t partTime, int32_t pair);
// The frame's pairs, A then B; with perCubeColour the two colours are set
// before each cube, else none is set (the caller's colour holds).
void buildExplosionCubes(std::vector<cube_draw_t>& out, int32_t partTime, bool perCubeColour,
                         point3_t colourA, point3_t colourB);

// ---- bars 13 and 14: film panels ----------------------------------------------

inline constexpr int32_t kFanPanels = 28;
inline constexpr int32_t kBar13Start = 100646;

// The movie frame the panels hold (panelTextures[I] holds frame
// panelFrameIndex + I); -1 at load, before any upload.
extern int32_t panelFrameIndex;

// One upload of the panels' step: frame into panelTextures[slot].
struct panel_upload_t {
  int32_t slot, frame;
};
// Moves the panels from frame `held` (-1: nothing held) to frame `wanted`:
// the names of frames both ranges share are rotated into their new slots,
// and the uploads for the rest are listed. Nothing to do when held equals
// wanted.
std::vector<panel_upload_t> panelStep(std::span<uint32_t, kFanPanels> names, int32_t held,
                                      int32_t wanted);

// ---- bars 15 and 16: painted grid ----------------------------------------------

inline constexpr int32_t kGridSide = 64;
inline constexpr int32_t kBar15Start = 116130;
inline constexpr int32_t kFlankCubes = 4096;

// The touch times of the grid, [column][row]; 0 means untouched. Never
// cleared.
extern int32_t paintGrid[kGridSide][kGridSide];

// Stamps the 3x3 cells around the path point's cell (the point in path
// coordinates, the cell round(x / 8), round(y / 8) half to even) with the
// part time where they hold 0. Cells outside the grid are skipped.
void paintGridStamp(int32_t (&grid)[kGridSide][kGridSide], const point3_t& p, int32_t partTime);
// The grid cube of column c, row r, touched at g (0: untouched), at part
// time LT, with the rotation triple of its number.
cube_draw_t gridCube(int32_t column, int32_t row, int32_t touched, int32_t partTime,
                     const point3_t& triple);
// Flank cube k (0 to 4095): columns 0 to 31 and 96 to 127 of the 128-wide
// field, rows 0 to 63, in column then row order.
cube_draw_t flankCube(int32_t index, int32_t partTime);
// The frame's grid cubes then flank cubes.
void buildGridCubes(std::vector<cube_draw_t>& out, const int32_t (&grid)[kGridSide][kGridSide],
                    int32_t partTime);

// ---- the bars' drawing ----------------------------------------------------------

void drawBars9to10();
void drawBars11to12();
void drawBars13to14();
void drawBars15to16();
// Puts bars 9 to 16 into their entries of the timeline table.
void timelineSetupBars9to16();
