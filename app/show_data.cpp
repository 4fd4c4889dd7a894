// The show's data files, the paths built from the tracked points, the
// tunnel outlines' centres and the checks that keep the builders inside
// their records.
#include "app/show_data.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/random.h"

// The files are little-endian and read straight into the records.
static_assert(std::endian::native == std::endian::little);

// Filled by loadExportData. The builders that take no records argument read this vector, so the
// load has to come first. While it is empty, buildPathPair returns without touching a path and
// buildLetterPaths leaves its paths with no points.
std::vector<track_record_t> exportData;
tunnel_slice_t tunnelSlices[kSliceCount];
int32_t sliceCounts[kSliceCount];
uint8_t strokeFlags[size_t(kSliceCount) * kSlicePointCount];

// Entry k of both arrays comes from the same run of records: pathsA from the ax, ay, az columns
// and pathsB from bx, by, bz. Points with the same index therefore belong to the same record.
point_path_t pathsA[kPathPairCount];
point_path_t pathsB[kPathPairCount];
point3_t sliceCentres[kSliceCount];
point_path_t letterPaths[kLetterCountAll];
point3_t rotationTriples[kRotationTripleCount];

namespace {

// Subtracted from a slice's mean x and y, so an outline whose mean is 255 gets centre 0.
constexpr float kCentreOffset = 255;

// The mean of three coordinates: summed as unsigned 32-bit integers (so the
// sum wraps), divided as a real number and rounded once to a single.
float mean3(uint32_t a, uint32_t b, uint32_t c) { return float((long double)(uint32_t)(a + b + c) / 3); }

using Coord = uint32_t track_record_t::*;
// Pointers to members select which three columns of a record are averaged, so one trackPath serves
// both tracks.
struct TrackAxes {
  Coord x, y, z;
};
constexpr TrackAxes kTrackA{&track_record_t::ax, &track_record_t::ay, &track_record_t::az};
constexpr TrackAxes kTrackB{&track_record_t::bx, &track_record_t::by, &track_record_t::bz};

point3_t meanPoint(const track_record_t& p, const track_record_t& c, const track_record_t& n, const TrackAxes& a) {
  return {mean3(p.*a.x, c.*a.x, n.*a.x), mean3(p.*a.y, c.*a.y, n.*a.y), mean3(p.*a.z, c.*a.z, n.*a.z)};
}

// Keeps count and both vectors the same length and clears old contents, so a path can be rebuilt
// in place.
void resizePath(point_path_t& path, int32_t count) {
  path.count = count;
  path.points.assign(size_t(count), point3_t{0, 0, 0});
  path.tangents.assign(size_t(count), point3_t{0, 0, 0});
}

// Points and tangents a path really holds, whatever its count says.
size_t usableCount(const point_path_t& path) {
  // A negative count becomes 0 before the conversion, which would otherwise turn it into a huge
  // size.
  return std::min({size_t(std::max(path.count, 0)), path.points.size(), path.tangents.size()});
}

// Records averaged into the pair path: first - 1 to first + count.
point_path_t trackPath(std::span<const track_record_t> records, int32_t first, int32_t count, const TrackAxes& axes) {
  // Does no range check of its own: buildPathPair must have made sure that the records on both
  // sides of the run exist.
  point_path_t path;
  resizePath(path, count);
  for (int32_t j = 0; j < count; ++j) {
    size_t r = size_t(first + j);
    path.points[size_t(j)] = meanPoint(records[r - 1], records[r], records[r + 1], axes);
  }
  pathComputeTangents(path);
  return path;
}

// The number of points of letter L's stroke: the first j of its 100
// records whose ax and ay are both 0. -1 when none of them ends the stroke
// or the records stop before its block.
int32_t letterStrokeLength(std::span<const track_record_t> records, int32_t letter) {
  size_t base = size_t(kLetterFirstRecord) + size_t(kLetterSlotCount) * size_t(letter);
  for (int32_t j = 0; j < kLetterSlotCount; ++j) {
    size_t r = base + size_t(j);
    // Tested before the read, so a short file gives -1 here even when checkExportData has not been
    // run.
    if (r >= records.size()) return -1;
    if (records[r].ax == 0 && records[r].ay == 0) return j;
  }
  return -1;
}

// The bytes of a variable that a file is read straight into.
template <typename T>
std::span<uint8_t> bytesOf(T& object) {
  // T keeps its array type, so sizeof covers the whole array and not a pointer. The span borrows
  // the variable's storage.
  return {reinterpret_cast<uint8_t*>(&object), sizeof object};
}

std::string dataError(const char* file, const std::string& what) {
  return std::string("Error in data file ") + file + ", " + what;
}

}  // namespace

// ---- reading ---------------------------------------------------------------

int32_t readDataFile(const char* name, std::span<uint8_t> into) {
  SYS_File_p f = SYS_FileOpen(name, 0);
  if (!f) return -1;
  // The read call takes a signed 32-bit length, so a larger buffer is capped at that limit.
  int32_t want = int32_t(std::min<size_t>(into.size(), size_t(std::numeric_limits<int32_t>::max())));
  int32_t got = want ? SYS_FileRead(f, into.data(), want) : 0;
  SYS_FileClose(f);
  // A negative result becomes 0, which leaves -1 to mean only that the file did not open.
  return std::max(got, 0);
}

bool loadExportData(const char* name) {
  SYS_File_p f = SYS_FileOpen(name, 0);
  if (!f) return false;
  int32_t size = SYS_FileSize(name);
  // Rounds down to whole records, so spare bytes at the end of the file are not read.
  size_t records = size > 0 ? size_t(size) / sizeof(track_record_t) : 0;
  exportData.assign(records, track_record_t{0, 0, 0, 0, 0, 0});
  if (records) SYS_FileRead(f, exportData.data(), int32_t(records * sizeof(track_record_t)));
  SYS_FileClose(f);
  return true;
}

bool loadTunnelData() {
  return readDataFile("tunnel.dat", bytesOf(tunnelSlices)) >= 0 &&
         readDataFile("elements.dat", bytesOf(sliceCounts)) >= 0 &&
         readDataFile("vonal.dat", bytesOf(strokeFlags)) >= 0;
}

// ---- checks ------------------------------------------------------------------

std::string checkExportData(std::span<const track_record_t> records) {
  // An empty string means the data passed. The record count is tested first, then each letter's
  // stroke.
  if (records.size() < size_t(kExportMinRecords))
    return dataError("export.dat", "it holds " + std::to_string(records.size()) + " records, fewer than " +
                                       std::to_string(kExportMinRecords));
  for (int32_t letter = 0; letter < kLetterCountAll; ++letter) {
    int32_t n = letterStrokeLength(records, letter);
    std::string name = std::string("letter ") + char('a' + letter);
    if (n < 0) return dataError("export.dat", name + " has no end record");
    // A direction needs two points; buildLetterPaths turns a shorter stroke into an empty path.
    if (n < 2) return dataError("export.dat", name + " has fewer than two points");
  }
  return {};
}

// The counts serve as loop bounds and divisors in buildSliceCentres, hence the lower limit of 1 as
// well as the upper one.
std::string checkSliceCounts(std::span<const int32_t> counts) {
  for (size_t i = 0; i < counts.size(); ++i)
    if (counts[i] < 1 || counts[i] > kSlicePointCount)
      return dataError("elements.dat", "slice " + std::to_string(i) + " counts " + std::to_string(counts[i]) +
                                           " points, not 1 to " + std::to_string(kSlicePointCount));
  return {};
}

// ---- paths -------------------------------------------------------------------

void buildPathPair(std::span<const track_record_t> records, int32_t first, int32_t count, int32_t k) {
  // Averaging reads one record before the run and one after it. With 10 records and first 1, a
  // count of 8 reads records 0 to 9 and is accepted, while 9 would need record 10 and is refused.
  // The sum is taken in 64 bits so that it cannot overflow.
  if (k < 0 || k >= kPathPairCount || first < 1 || count < 1 ||
      int64_t(first) + count >= int64_t(records.size()))
    return;
  pathsA[k] = trackPath(records, first, count, kTrackA);
  pathsB[k] = trackPath(records, first, count, kTrackB);
}

void buildPathPair(int32_t first, int32_t count, int32_t k) { buildPathPair(exportData, first, count, k); }

void pathTangent(point3_t& out, const point3_t& previous, const point3_t& next) {
  // A sixth of the span between the neighbours is a third of the usual half-difference slope,
  // which is the distance from a point to its Bezier control point. Neighbours at x 0 and 12 give
  // 2.
  out = {float(((long double)next.x - previous.x) / 6), float(((long double)next.y - previous.y) / 6),
         float(((long double)next.z - previous.z) / 6)};
}

void pathComputeTangents(point_path_t& path) {
  size_t n = usableCount(path);
  auto& p = path.points;
  auto& d = path.tangents;
  // A single point has no direction.
  if (n < 2) {
    std::fill_n(d.begin(), n, point3_t{0, 0, 0});
    return;
  }
  // The ends have one neighbour, so the point itself stands in for the other. Points at x 0, 6, 12
  // get tangents 1, 2, 1.
  pathTangent(d[0], p[0], p[1]);
  pathTangent(d[n - 1], p[n - 2], p[n - 1]);
  for (size_t i = 1; i + 1 < n; ++i) pathTangent(d[i], p[i - 1], p[i + 1]);
}

// The whole part of t selects the segment and the fraction the place within it. For x 0, 6, 12
// with tangents 1, 2, 1, t = 0.5 uses control values 0, 1, 4, 6 and gives 2.625.
point3_t pathEvaluate(const point_path_t& path, float t) {
  size_t n = usableCount(path);
  if (n == 0) return {0, 0, 0};
  const auto& p = path.points;
  const auto& d = path.tangents;
  // NaN stays on the first point as well.
  if (!(t > 0)) return p[0];
  // Besides holding the path at its last point, this keeps k + 1 a valid index below.
  if (t >= float(n - 1)) return p[n - 1];
  size_t k = size_t(t);
  long double u = (long double)t - k, v = 1 - u;
  long double w0 = v * v * v, w1 = 3 * v * v * u, w2 = 3 * v * u * u, w3 = u * u * u;
  auto segment = [&](float point3_t::*c) {
    long double p0 = p[k].*c, p1 = p[k + 1].*c;
    return float(p0 * w0 + (p0 + d[k].*c) * w1 + (p1 - d[k + 1].*c) * w2 + p1 * w3);
  };
  return {segment(&point3_t::x), segment(&point3_t::y), segment(&point3_t::z)};
}

float vecDistance6(float x1, float y1, float z1, float x2, float y2, float z2) {
  // Widened before subtracting and squaring: a difference of 1e20 would overflow a single when
  // squared.
  long double dx = (long double)x1 - x2, dy = (long double)y1 - y2, dz = (long double)z1 - z2;
  return float(std::sqrt(dx * dx + dy * dy + dz * dz));
}

float vecDistance(const point3_t& a, const point3_t& b) { return vecDistance6(a.x, a.y, a.z, b.x, b.y, b.z); }

// Centres on the middle of the bounding box, not on the mean: x values 0, 2, 10 have middle 5 and
// become -5, -3, 5. The limits are complete before a point is moved.
void centrePoints(std::span<point3_t> points) {
  if (points.empty()) return;
  point3_t lo = points[0], hi = points[0];
  for (const point3_t& q : points) {
    lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
    hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
  }
  auto mid = [](float a, float b) { return float(((long double)a + b) / 2); };
  point3_t m{mid(lo.x, hi.x), mid(lo.y, hi.y), mid(lo.z, hi.z)};
  for (point3_t& q : points) q = {q.x - m.x, q.y - m.y, q.z - m.z};
}

// Reads one line and accepts it only if the whole trimmed text is a number. On failure value keeps
// its old content, but the line has been consumed.
bool readFloatFromFile(SYS_File_p file, float& value) {
  char line[513];
  if (!SYS_FileGetStr(file, line, sizeof line)) return false;
  const char* s = line;
  const char* end = line + std::strlen(line);
  while (s < end && (*s == ' ' || *s == '\t')) ++s;
  while (end > s && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) --end;
  // One sign at most, then digits or a point: no "inf" or "nan" words.
  if (s < end && *s == '+' && end - s > 1 && s[1] != '-') ++s;
  const char* digits = (s < end && *s == '-') ? s + 1 : s;
  // The cast matters because isdigit is undefined for negative char values. A lone minus sign
  // stops here too.
  if (digits == end || !(std::isdigit((unsigned char)*digits) || *digits == '.')) return false;
  float parsed = 0;
  auto [stop, ec] = std::from_chars(s, end, parsed);
  // Trailing text such as the x in "1.5x" leaves stop short of end, and a number out of range sets
  // ec; both are refused.
  if (ec != std::errc() || stop != end) return false;
  value = parsed;
  return true;
}

void copyDwords(std::span<uint8_t> block, int32_t byteCount) {
  size_t words = std::min(size_t(std::max(byteCount, 0)), block.size()) / 4;
  for (size_t i = 0; i < words; ++i) {
    uint32_t w;
    std::memcpy(&w, block.data() + i * 4, 4);
    std::memcpy(block.data() + i * 4, &w, 4);
  }
}

// ---- tunnel centres and letters -------------------------------------------------

void buildSliceCentres(std::span<const tunnel_slice_t> slices, std::span<const int32_t> counts,
                       std::span<point3_t> centres) {
  size_t n = std::min({slices.size(), counts.size(), centres.size()});
  for (size_t i = 0; i < n; ++i) {
    int32_t count = counts[i];
    // A skipped slice keeps the centre it had.
    if (count < 1 || count > kSlicePointCount) continue;
    // Summed as singles, each sum rounded once.
    float sx = 0, sy = 0;
    for (int32_t j = 0; j < count; ++j) {
      sx = float((long double)sx + slices[i].points[j].x);
      sy = float((long double)sy + slices[i].points[j].y);
    }
    // Two points at x 250 and 270 have mean 260 and give 5. Only x and y are written; z is left
    // alone.
    centres[i].x = float((long double)sx / count - kCentreOffset);
    centres[i].y = float((long double)sy / count - kCentreOffset);
  }
}

void buildSliceCentres() { buildSliceCentres(tunnelSlices, sliceCounts, sliceCentres); }

void buildLetterPaths(std::span<const track_record_t> records, std::span<point_path_t> letters) {
  size_t n = std::min(letters.size(), size_t(kLetterCountAll));
  for (size_t letter = 0; letter < n; ++letter) {
    point_path_t& path = letters[letter];
    int32_t count = letterStrokeLength(records, int32_t(letter));
    // The path is emptied rather than left with old points, and pathEvaluate then returns the
    // origin.
    if (count < 2) {
      resizePath(path, 0);
      continue;
    }
    resizePath(path, count);
    const track_record_t* r = records.data() + kLetterFirstRecord + kLetterSlotCount * letter;
    auto raw = [](const track_record_t& q) { return point3_t{float(q.ax), float(q.ay), 0}; };
    // Both ends stay unaveraged, since their outer neighbours lie outside the stroke. Inner points
    // are smoothed: ax values 10, 20, 60 put the middle point at 30.
    path.points[0] = raw(r[0]);
    path.points[size_t(count - 1)] = raw(r[count - 1]);
    for (int32_t j = 1; j + 1 < count; ++j)
      path.points[size_t(j)] = {mean3(r[j - 1].ax, r[j].ax, r[j + 1].ax), mean3(r[j - 1].ay, r[j].ay, r[j + 1].ay), 0};
    pathComputeTangents(path);
  }
}

void buildLetterPaths() { buildLetterPaths(exportData, letterPaths); }

void buildRotationTriples() {
  for (point3_t& r : rotationTriples) {
    // Whole numbers from 0 to 359. The draws come from the shared generator, so their order, and
    // what was drawn before this call, decide the values; adding a draw shifts all later ones.
    r.x = float(appRandom(360));
    r.y = float(appRandom(360));
    r.z = float(appRandom(360));
  }
}
