// The show's data files and what start-up builds from them: the tracked
// points of "export.dat" and the smooth paths through them (ten path pairs
// and 26 letter paths), the tunnel outlines of "tunnel.dat", "elements.dat"
// and "vonal.dat" with the centre of each outline, the random rotation
// triples, and the checks that refuse data the builders cannot use.
//
// Everything here is built once during loading and only read afterwards.
// The variables live for the whole process; the paths own their points.
// The builders take spans, so tests feed them fixtures; the overloads
// without spans work on the process-wide variables, as start-up calls them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/sys_file.h"

// One record of "export.dat": tracked points A and B of one movie frame.
struct track_record_t {
  uint32_t ax, ay, az;
  uint32_t bx, by, bz;
};
static_assert(sizeof(track_record_t) == 24);

// One point of a tunnel outline as the file holds it: y first, then x.
struct tunnel_point_t {
  int32_t y, x;
};
static_assert(sizeof(tunnel_point_t) == 8);

inline constexpr int32_t kSlicePointCount = 3001;
inline constexpr int32_t kSliceCount = 501;

// One outline of "tunnel.dat".
struct tunnel_slice_t {
  tunnel_point_t points[kSlicePointCount];
};
static_assert(sizeof(tunnel_slice_t) == 24008);

// Three singles: a point or a tangent of a path, a slice centre, a rotation
// triple.
struct point3_t {
  float x, y, z;
};
static_assert(sizeof(point3_t) == 12);

// A path of points with one tangent per point (the Catmull-Rom spline
// through the points, evaluated as cubic Bezier segments).
struct point_path_t {
  int32_t count = 0;
  std::vector<point3_t> tangents;
  std::vector<point3_t> points;
};

// Sizes and record numbers of the files.
inline constexpr int32_t kExportMinRecords = 6600;
inline constexpr int32_t kLetterFirstRecord = 4000;
inline constexpr int32_t kLetterCountAll = 26;
inline constexpr int32_t kLetterSlotCount = 100;
inline constexpr int32_t kPathPairCount = 10;
inline constexpr int32_t kRotationTripleCount = 10001;
inline constexpr size_t kTunnelFileBytes = sizeof(tunnel_slice_t) * kSliceCount;  // 12,028,008
inline constexpr size_t kElementsFileBytes = sizeof(int32_t) * kSliceCount;       // 2,004
inline constexpr size_t kVonalFileBytes = size_t(kSlicePointCount) * kSliceCount; // 1,503,501
static_assert(kTunnelFileBytes == 12028008 && kElementsFileBytes == 2004 && kVonalFileBytes == 1503501);

// The data files, read whole (export.dat at its own size, the tunnel files
// at their fixed sizes; what a short file does not fill stays 0).
extern std::vector<track_record_t> exportData;
extern tunnel_slice_t tunnelSlices[kSliceCount];
extern int32_t sliceCounts[kSliceCount];
extern uint8_t strokeFlags[size_t(kSliceCount) * kSlicePointCount];

// What start-up builds from them.
extern point_path_t pathsA[kPathPairCount];
extern point_path_t pathsB[kPathPairCount];
extern point3_t sliceCentres[kSliceCount];
extern point_path_t letterPaths[kLetterCountAll];
extern point3_t rotationTriples[kRotationTripleCount];

// The ten calls start-up makes, in order: buildPathPair(first, count, k).
struct path_pair_span_t {
  int32_t first, count;
};
inline constexpr path_pair_span_t kPathPairSpans[kPathPairCount] = {
    {774, 193},  {967, 194},  {1161, 193}, {1354, 194}, {1548, 194},
    {1742, 388}, {2129, 388}, {2516, 388}, {2903, 388}, {3290, 582}};

// ---- reading the files through the file layer ----------------------------

// Reads the whole of the named file into exportData (whole records; a
// trailing part of a record is dropped). A file that does not open has
// already been reported by the file layer's error callback; false then.
bool loadExportData(const char* name);
// Reads up to into.size() bytes of the named file into the block; the rest
// of the block is left as it was. The number of bytes read, or -1 when the
// file does not open.
int32_t readDataFile(const char* name, std::span<uint8_t> into);
// The three tunnel files into tunnelSlices, sliceCounts and strokeFlags.
// False when one of them does not open.
bool loadTunnelData();

// ---- checks: an empty text when the data can be used, else the message
// ---- for start-up's error box ("Error in data file <name>, <what>")

// At least 6,600 records, and every letter's stroke ends within its 100
// records after at least two points.
std::string checkExportData(std::span<const track_record_t> records);
// Every slice count is 1 to 3001.
std::string checkSliceCounts(std::span<const int32_t> counts);

// ---- building paths ---------------------------------------------------------

// pathsA[k] and pathsB[k] from records first - 1 to first + count, each
// point the mean of three neighbouring records. A range outside the records
// (or k outside 0..9) builds nothing.
void buildPathPair(std::span<const track_record_t> records, int32_t first, int32_t count, int32_t k);
void buildPathPair(int32_t first, int32_t count, int32_t k);
// Fills a path's tangents from its points; a path needs at least 2 points.
void pathComputeTangents(point_path_t& path);
// out := (next - previous) / 6, per component.
void pathTangent(point3_t& out, const point3_t& previous, const point3_t& next);
// The path at parameter t (one unit per point), held at its end points
// before its start and after its end.
point3_t pathEvaluate(const point_path_t& path, float t);

float vecDistance(const point3_t& a, const point3_t& b);
float vecDistance6(float x1, float y1, float z1, float x2, float y2, float z2);

// Moves the points so that their bounding box is centred on the origin.
void centrePoints(std::span<point3_t> points);

// Reads one text line of at most 512 bytes and converts it to a number with
// "." as the decimal point whatever the locale. On a line that is no number
// (or at the end of the file) the value is kept and the result is false.
bool readFloatFromFile(SYS_File_p file, float& value);

// Reads each whole 32-bit word of the first byteCount bytes of the block and
// writes it back in place (a trailing part of a word is left alone).
void copyDwords(std::span<uint8_t> block, int32_t byteCount);

// The centre of each outline: mean x - 255, mean y - 255 over its counted
// points; the third value stays 0. Counts must pass checkSliceCounts.
void buildSliceCentres(std::span<const tunnel_slice_t> slices, std::span<const int32_t> counts,
                       std::span<point3_t> centres);
void buildSliceCentres();

// The 26 letter paths from records 4000 + 100 L + j; the records must pass
// checkExportData.
void buildLetterPaths(std::span<const track_record_t> records, std::span<point_path_t> letters);
void buildLetterPaths();

// Three draws below 360 per entry, stored as floats in x, y, z order, for
// each of the 10,001 rotationTriples (from the show's generator).
void buildRotationTriples();
