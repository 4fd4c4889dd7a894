// The placements of the cubes of bars 9 to 16, the panels' texture plan and
// the grid's stamping: pure functions of the part time and the show data.
#include <array>
#include <cmath>

#include "app/timeline/cube_bars.h"

// Places the cubes of each effect for one part time and plans how the film panels' textures move
// between frames. The build functions append to the caller's list without clearing it, and the
// order of the list is the order of drawing. Two values last between frames: the first frame the
// panels hold and the touch times of the grid. The functions take both as arguments, so a touch
// shows in the same frame only if the grid is stamped before its cubes are built.
int32_t panelFrameIndex = -1;
int32_t paintGrid[kGridSide][kGridSide];

// The divisor flattens the depth, by 10 for the tails and 2 for the explosion, and must not be 0.
point3_t mapCubePoint(const point3_t& p, float divisor) {
  return {p.x - 255, p.y - 255, (p.z - 255) / divisor};
}

// ---- bars 9 and 10 --------------------------------------------------------------

float tailCubeParam(int32_t partTime, int32_t cube) {
  return float(partTime) / 40 - float(cube) / 4;
}

int32_t tailCubeCount(int32_t partTime) {
  // The parameter falls as the cube number rises, so the first negative one ends the count. At 95
  // ms cube 9 has 0.125 and cube 10 has -0.125, which gives 10 cubes.
  int32_t count = 0;
  while (count < kTailCubes && tailCubeParam(partTime, count) >= 0) ++count;
  return count;
}

cube_draw_t tailCube(const point_path_t& path, int32_t partTime, int32_t cube) {
  const point3_t& triple = rotationTriples[cube];
  // All tail cubes turn one degree per 100 ms; the triple only gives each its own starting angle.
  const float spin = float(partTime) / 100;
  return {false, 0, 0, 0,
          mapCubePoint(pathEvaluate(path, tailCubeParam(partTime, cube)), 10),
          8,
          2,
          {{spin + triple.x / 10, 0, 1, 0}, {spin + triple.y / 10, 1, 0, 0}, {}}};
}

static cube_draw_t coloured(cube_draw_t cube, const point3_t& colour) {
  cube.setColour = true;
  cube.r = colour.x;
  cube.g = colour.y;
  cube.b = colour.z;
  return cube;
}

void buildTailCubes(std::vector<cube_draw_t>& out, int32_t pair, int32_t partTime, point3_t colourA,
                    point3_t colourB) {
  const int32_t count = tailCubeCount(partTime);
  for (int32_t i = 0; i < count; ++i) {
    out.push_back(coloured(tailCube(pathsA[pair], partTime, i), colourA));
    out.push_back(coloured(tailCube(pathsB[pair], partTime, i), colourB));
  }
}

// ---- bars 11 and 12 -------------------------------------------------------------

int32_t explosionPairCount(int32_t partTime) {
  // Pair 0 stands from 0 ms; at 50 ms the limit is 2.5, so pairs 0 to 2 stand.
  int32_t count = 0;
  while (count < kExplosionPairs && float(count) <= float(partTime) / 20) ++count;
  return count;
}

float explosionAge(int32_t partTime, int32_t pair) {
  return (float(partTime) / 20 - float(pair)) / 50;
}

cube_draw_t explosionCube(const point_path_t& path, int32_t partTime, int32_t pair) {
  const point3_t& triple = rotationTriples[pair];
  const float age = explosionAge(partTime, pair);
  // The point depends on the pair alone, so each pair starts from a fixed place on the path, half
  // a parameter step after the one before.
  const point3_t p = mapCubePoint(pathEvaluate(path, float(pair) / 2), 2);
  // Scaling the whole position moves the cube straight away from the origin: at age 1 it is twice
  // as far out as at its start. The angles grow from 0 with the same age.
  const float drift = 1 + age;
  return {false, 0, 0, 0,
          {drift * p.x, drift * p.y, drift * p.z},
          8,
          3,
          {{age * triple.x, 0, 0, 1}, {age * triple.y, 0, 1, 0}, {age * triple.z, 1, 0, 0}}};
}

void buildExplosionCubes(std::vector<cube_draw_t>& out, int32_t partTime, bool perCubeColour,
                         point3_t colourA, point3_t colourB) {
  // This selects the two paths, while i below counts the cube pairs along them.
  constexpr int32_t kPair = 6;
  const int32_t count = explosionPairCount(partTime);
  for (int32_t i = 0; i < count; ++i) {
    cube_draw_t a = explosionCube(pathsA[kPair], partTime, i);
    cube_draw_t b = explosionCube(pathsB[kPair], partTime, i);
    out.push_back(perCubeColour ? coloured(a, colourA) : a);
    out.push_back(perCubeColour ? coloured(b, colourB) : b);
  }
}

// ---- bars 13 and 14 -------------------------------------------------------------

std::vector<panel_upload_t> panelStep(std::span<uint32_t, kFanPanels> names, int32_t held,
                                      int32_t wanted) {
  std::vector<panel_upload_t> uploads;
  if (held == wanted) return uploads;
  std::array<uint32_t, kFanPanels> old;
  std::array<bool, kFanPanels> reused{};
  // The names are rewritten in place below, so the old order has to be copied first.
  std::copy(names.begin(), names.end(), old.begin());
  std::array<bool, kFanPanels> kept{};
  // Frames both ranges hold keep their texture: only the name moves. The
  // difference is taken in 64 bits, so no frame number can overflow it.
  for (int32_t slot = 0; slot < kFanPanels; ++slot) {
    // Going from 100 to 103, slot 0 takes the name from old slot 3 and slot 24 the one from 27.
    // Slots 25 to 27 find no source and get the names of old slots 0 to 2, with uploads of frames
    // 128 to 130.
    const int64_t from = held < 0 ? -1 : int64_t(wanted) + slot - held;
    if (from >= 0 && from < kFanPanels) {
      names[size_t(slot)] = old[size_t(from)];
      reused[size_t(from)] = kept[size_t(slot)] = true;
    }
  }
  // The names that fell out of the range take the new frames.
  size_t spare = 0;
  // Each kept slot uses up exactly one old name, so as many spare names remain as slots to fill.
  // The search therefore stays inside the array, and the names end up reordered with none lost or
  // doubled.
  for (int32_t slot = 0; slot < kFanPanels; ++slot) {
    if (kept[size_t(slot)]) continue;
    while (reused[spare]) ++spare;
    names[size_t(slot)] = old[spare++];
    uploads.push_back({slot, wanted + slot});
  }
  return uploads;
}

// ---- bars 15 and 16 -------------------------------------------------------------

void paintGridStamp(int32_t (&grid)[kGridSide][kGridSide], const point3_t& p, int32_t partTime) {
  // The range is tested on the rounded real value, so no coordinate (however
  // far off, or not a number) is converted to an integer outside the grid.
  const float column = std::nearbyint(p.x / 8);
  // A y of 20 gives 2.5, rounded to 2, so rows 1 to 3 are stamped.
  const float row = std::nearbyint(p.y / 8);
  for (int32_t a = -1; a <= 1; ++a) {
    const float c = column + float(a);
    // Written as a negated range test because comparisons with a not-a-number value are false, so
    // such a column is skipped too.
    if (!(c >= 0 && c < kGridSide)) continue;
    for (int32_t b = -1; b <= 1; ++b) {
      const float r = row + float(b);
      if (!(r >= 0 && r < kGridSide)) continue;
      int32_t& cell = grid[int32_t(c)][int32_t(r)];
      // The first touch stays, so passing over a cell again does not restart its cube's age.
      if (cell == 0) cell = partTime;
    }
  }
}

cube_draw_t gridCube(int32_t column, int32_t row, int32_t touched, int32_t partTime,
                     const point3_t& triple) {
  // An untouched cube keeps age 0 and rests at depth -4 with only the common spin. One touched 240
  // ms ago has age 10 and stands at depth 6.
  const float age = touched != 0 ? float(partTime - touched) / 24 : 0.0f;
  const float spin = float(partTime) / 10;
  return {false, 0, 0, 0,
          {(float(column) - 31.5f) * 8, (float(row) - 31.5f) * 8, age - 4},
          3,
          3,
          {{age * triple.x / 64 + spin, 0, 1, 0},
           {age * triple.y / 64 + spin, 1, 0, 0},
           {age * triple.z / 64, 0, 0, 1}}};
}

cube_draw_t flankCube(int32_t index, int32_t partTime) {
  // 32 columns on the left (0 to 31), then 32 on the right (96 to 127).
  const int32_t side = index / (32 * kGridSide);
  // Index 2048 is the first on the right: side 1, column 96, row 0. The gap of 64 columns is the
  // grid's place: flank column 31 stands at x -260, next to grid column 0 at -252.
  const int32_t column = side * 96 + (index / kGridSide) % 32;
  const int32_t row = index % kGridSide;
  const float spin = float(partTime) / 10;
  // Depth, size and spin equal those of an untouched grid cube, so the flanks continue the grid's
  // resting look.
  return {false, 0, 0, 0,
          {(float(column) - 63.5f) * 8, (float(row) - 31.5f) * 8, -4},
          3,
          2,
          {{spin, 0, 1, 0}, {spin, 1, 0, 0}, {}}};
}

void buildGridCubes(std::vector<cube_draw_t>& out, const int32_t (&grid)[kGridSide][kGridSide],
                    int32_t partTime) {
  // Runs in step with the loops as c * 64 + r, so a cell keeps the same rotation triple in every
  // frame; rotationTriples must hold 4096 entries.
  int32_t k = 0;
  for (int32_t c = 0; c < kGridSide; ++c)
    for (int32_t r = 0; r < kGridSide; ++r, ++k)
      out.push_back(gridCube(c, r, grid[c][r], partTime, rotationTriples[k]));
  for (int32_t i = 0; i < kFlankCubes; ++i) out.push_back(flankCube(i, partTime));
}
