// The show's data: paths from fixtures of tracked points (the averages, the
// tangents, evaluation along a path), the letter strokes and their checks,
// the tunnel outlines' centres and counts, the files read through the file
// layer at their sizes, and the stand-in data set passing the checks.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/show_data.h"
#include "base/base.h"
#include "tests/base/temp_folder.h"

namespace {

// 6,600 records whose coordinates differ per field and bend with the
// record number, so a shifted or swapped record shows in every average.
std::vector<track_record_t> trackFixture() {
  std::vector<track_record_t> r(static_cast<size_t>(kExportMinRecords));
  for (uint32_t k = 0; k < r.size(); ++k) r[k] = {k * k, k + 1000, 7 * k, 3 * k, k * k + 5, 11 * k};
  // Every letter a plain stroke of three points, ended at j = 3.
  for (int32_t l = 0; l < kLetterCountAll; ++l)
    for (int32_t j = 0; j < kLetterSlotCount; ++j) {
      uint32_t v = j < 3 ? uint32_t(10 + j) : 0;
      r[size_t(kLetterFirstRecord + 100 * l + j)] = {v, v, 0, 0, 0, 0};
    }
  return r;
}

float mean(uint32_t a, uint32_t b, uint32_t c) { return float((long double)uint32_t(a + b + c) / 3); }

point_path_t pathOf(std::vector<point3_t> pts) {
  point_path_t p;
  p.count = int32_t(pts.size());
  p.points = std::move(pts);
  p.tangents.assign(p.points.size(), point3_t{0, 0, 0});
  pathComputeTangents(p);
  return p;
}

void expectPoint(const point3_t& got, const point3_t& want, const char* what) {
  EXPECT_FLOAT_EQ(got.x, want.x) << what;
  EXPECT_FLOAT_EQ(got.y, want.y) << what;
  EXPECT_FLOAT_EQ(got.z, want.z) << what;
}

TEST(ShowData, PathPairAveragesItsRecords) {
  std::vector<track_record_t> rec = trackFixture();
  buildPathPair(rec, kPathPairSpans[0].first, kPathPairSpans[0].count, 0);
  const point_path_t& a = pathsA[0];
  const point_path_t& b = pathsB[0];
  ASSERT_EQ(a.count, 193);
  ASSERT_EQ(b.count, 193);
  ASSERT_EQ(a.points.size(), 193u);
  // Point 0 from records 773..775, point 192 from 965..967.
  for (uint32_t j : {0u, 1u, 100u, 192u}) {
    const track_record_t &p = rec[773 + j], &c = rec[774 + j], &n = rec[775 + j];
    SCOPED_TRACE(j);
    expectPoint(a.points[j], {mean(p.ax, c.ax, n.ax), mean(p.ay, c.ay, n.ay), mean(p.az, c.az, n.az)}, "A");
    expectPoint(b.points[j], {mean(p.bx, c.bx, n.bx), mean(p.by, c.by, n.by), mean(p.bz, c.bz, n.bz)}, "B");
  }
  // Records outside 773..967 take no part.
  rec[772] = rec[968] = {1u << 30, 1u << 30, 1u << 30, 1u << 30, 1u << 30, 1u << 30};
  point_path_t before = pathsA[0];
  buildPathPair(rec, 774, 193, 0);
  for (size_t j = 0; j < 193; ++j) ASSERT_EQ(pathsA[0].points[j].x, before.points[j].x) << j;

  // The whole table builds from a file of 6,600 records.
  for (int32_t k = 0; k < kPathPairCount; ++k) {
    buildPathPair(rec, kPathPairSpans[k].first, kPathPairSpans[k].count, k);
    EXPECT_EQ(pathsB[k].count, kPathPairSpans[k].count) << k;
  }
  EXPECT_EQ(pathsA[9].points.back().y, mean(3870 + 1000, 3871 + 1000, 3872 + 1000));
}

TEST(ShowData, AveragesWrapAsUnsigned32Bit) {
  std::vector<track_record_t> rec(4, track_record_t{0, 0, 0, 0, 0, 0});
  rec[0].ax = 4294967295u;
  rec[1].ax = rec[2].ax = 1;
  rec[0].bz = rec[1].bz = rec[2].bz = 4000000000u;  // 12e9 wraps to 3,410,065,408
  buildPathPair(rec, 1, 2, 3);
  ASSERT_EQ(pathsA[3].count, 2);
  EXPECT_FLOAT_EQ(pathsA[3].points[0].x, 1.0f / 3);
  EXPECT_FLOAT_EQ(pathsB[3].points[0].z, float(3410065408.0L / 3));
  // A range beyond the records (or a pair outside 0..9) builds nothing.
  pathsA[3] = {};
  buildPathPair(rec, 1, 3, 3);
  buildPathPair(rec, 0, 2, 3);
  buildPathPair(rec, 1, 2, 10);
  buildPathPair(rec, 1, 2, -1);
  EXPECT_EQ(pathsA[3].count, 0);
}

TEST(ShowData, TangentsAtTheEndsAndInside) {
  point_path_t p = pathOf({{0, 0, 0}, {6, 12, -6}, {18, 12, 0}, {24, 0, 30}});
  expectPoint(p.tangents[0], {1, 2, -1}, "first: one-step difference");
  expectPoint(p.tangents[1], {3, 2, 0}, "inner: two-step difference");
  expectPoint(p.tangents[2], {3, -2, 6}, "inner");
  expectPoint(p.tangents[3], {1, -2, 5}, "last: one-step difference");
  point3_t out{};
  pathTangent(out, {1, 1, 1}, {4, -2, 1});
  expectPoint(out, {0.5f, -0.5f, 0}, "pathTangent");
  // One point has no direction; no point reads nothing.
  point_path_t one = pathOf({{5, 5, 5}});
  expectPoint(one.tangents[0], {0, 0, 0}, "single point");
  point_path_t none = pathOf({});
  EXPECT_EQ(none.tangents.size(), 0u);
}

TEST(ShowData, EvaluateHoldsTheEndsAndFollowsTheBezier) {
  std::vector<point3_t> pts;
  for (int i = 0; i < 10; ++i) pts.push_back({float(i * i), float(10 - i * 3 + (i % 3)), float(i % 2)});
  point_path_t p = pathOf(pts);
  const auto& q = p.points;
  const auto& d = p.tangents;
  expectPoint(pathEvaluate(p, -3), q[0], "before the start");
  expectPoint(pathEvaluate(p, 0), q[0], "at 0");
  expectPoint(pathEvaluate(p, std::nanf("")), q[0], "NaN");
  expectPoint(pathEvaluate(p, 9), q[9], "at n - 1");
  expectPoint(pathEvaluate(p, 1e9f), q[9], "beyond");
  // Halfway through segment 2: (p2 + p3) / 2 + 3/8 (d2 - d3).
  point3_t half{(q[2].x + q[3].x) / 2 + 0.375f * (d[2].x - d[3].x), (q[2].y + q[3].y) / 2 + 0.375f * (d[2].y - d[3].y),
                (q[2].z + q[3].z) / 2 + 0.375f * (d[2].z - d[3].z)};
  expectPoint(pathEvaluate(p, 2.5f), half, "t 2.5");
  // Just after a point, the path leaves it.
  EXPECT_NEAR(pathEvaluate(p, 4.001f).x, q[4].x + 0.003f * d[4].x, 1e-3);
  EXPECT_EQ(pathEvaluate(point_path_t{}, 1).x, 0.0f);
}

TEST(ShowData, EvenPointsOnALineEvaluateLinearly) {
  // Steps of (3, -6, 1.5): inner tangents are a third of a step, exactly.
  std::vector<point3_t> pts;
  for (int i = 0; i < 8; ++i) pts.push_back({3.0f * i, 12 - 6.0f * i, 1.5f * i});
  point_path_t p = pathOf(pts);
  for (float t : {1.0f, 1.25f, 2.5f, 3.75f, 4.125f, 5.875f, 6.0f}) {
    point3_t got = pathEvaluate(p, t);
    EXPECT_EQ(got.x, 3 * t) << t;
    EXPECT_EQ(got.y, 12 - 6 * t) << t;
    EXPECT_EQ(got.z, 1.5f * t) << t;
  }
  // The end segments stay on the line, though not evenly paced.
  for (float t : {0.25f, 0.5f, 6.5f, 6.75f}) {
    point3_t got = pathEvaluate(p, t);
    EXPECT_NEAR(got.y, 12 - 2 * got.x, 1e-5) << t;
    EXPECT_NEAR(got.z, got.x / 2, 1e-5) << t;
  }
  EXPECT_GT(pathEvaluate(p, 0.5f).x, 0);
  EXPECT_LT(pathEvaluate(p, 0.5f).x, 3);
}

// Letter 2 ("c") of the fixture ends where the case says.
std::vector<track_record_t> letterFixture(int32_t endAt) {
  std::vector<track_record_t> rec = trackFixture();
  for (int32_t j = 0; j < kLetterSlotCount; ++j) {
    uint32_t v = uint32_t(20 + 10 * j);
    rec[size_t(kLetterFirstRecord + 200 + j)] = j == endAt ? track_record_t{0, 0, 9, 9, 9, 9}
                                                           : track_record_t{v, v + 1, 9, 9, 9, 9};
  }
  return rec;
}

TEST(ShowData, LetterStrokes) {
  // Ended at j = 2: the two records themselves, not averaged.
  std::vector<track_record_t> rec = letterFixture(2);
  EXPECT_EQ(checkExportData(rec), "");
  std::vector<point_path_t> letters(kLetterCountAll);
  buildLetterPaths(rec, letters);
  ASSERT_EQ(letters[2].count, 2);
  expectPoint(letters[2].points[0], {20, 21, 0}, "first");
  expectPoint(letters[2].points[1], {30, 31, 0}, "last");
  expectPoint(letters[2].tangents[0], {10.0f / 6, 10.0f / 6, 0}, "tangent");

  // Ended at j = 5: inner points averaged, ends raw; the other letters too.
  rec = letterFixture(5);
  rec[size_t(kLetterFirstRecord + 201)].ax = 4294967295u;  // wraps with 20 + 40
  buildLetterPaths(rec, letters);
  ASSERT_EQ(letters[2].count, 5);
  expectPoint(letters[2].points[0], {20, 21, 0}, "first");
  expectPoint(letters[2].points[1], {mean(20, 4294967295u, 40), 31, 0}, "wrapped inner point");
  expectPoint(letters[2].points[3], {50, 51, 0}, "inner");
  expectPoint(letters[2].points[4], {60, 61, 0}, "last");
  EXPECT_EQ(letters[0].count, 3);
  EXPECT_EQ(letters[25].count, 3);
  expectPoint(letters[25].points[1], {11, 11, 0}, "letter z");

  // An end record with only ax or only ay 0 does not end the stroke.
  rec = letterFixture(3);
  rec[size_t(kLetterFirstRecord + 201)] = {0, 5, 0, 0, 0, 0};
  rec[size_t(kLetterFirstRecord + 202)] = {5, 0, 0, 0, 0, 0};
  buildLetterPaths(rec, letters);
  EXPECT_EQ(letters[2].count, 3);
}

TEST(ShowData, UnusableStrokesAreRefused) {
  struct Case {
    int32_t endAt;
    const char* text;
  };
  const Case cases[] = {{0, "Error in data file export.dat, letter c has fewer than two points"},
                        {1, "Error in data file export.dat, letter c has fewer than two points"},
                        {-1, "Error in data file export.dat, letter c has no end record"}};
  for (const Case& c : cases) {
    std::vector<track_record_t> rec = letterFixture(c.endAt);
    EXPECT_EQ(checkExportData(rec), c.text) << c.endAt;
    // The builder never reads past what it holds: the letter stays empty.
    std::vector<point_path_t> letters(kLetterCountAll);
    buildLetterPaths(rec, letters);
    EXPECT_EQ(letters[2].count, 0) << c.endAt;
    EXPECT_EQ(letters[3].count, 3) << c.endAt;
  }
  // The last letter's stroke may end at its 100th record, record 6599.
  std::vector<track_record_t> rec = trackFixture();
  for (int32_t j = 0; j < kLetterSlotCount; ++j) rec[size_t(6500 + j)] = {1, 1, 0, 0, 0, 0};
  rec[6599] = {0, 0, 0, 0, 0, 0};
  EXPECT_EQ(checkExportData(rec), "");
  std::vector<point_path_t> letters(kLetterCountAll);
  buildLetterPaths(rec, letters);
  EXPECT_EQ(letters[25].count, 99);
}

TEST(ShowData, ExportDataNeedsItsLetterBlock) {
  std::vector<track_record_t> rec = trackFixture();
  EXPECT_EQ(checkExportData(rec), "");
  rec.pop_back();
  EXPECT_EQ(checkExportData(rec), "Error in data file export.dat, it holds 6599 records, fewer than 6600");
  EXPECT_NE(checkExportData({}), "");
  // A short file builds no letter path beyond its records.
  std::vector<point_path_t> letters(kLetterCountAll);
  rec.resize(4150);
  buildLetterPaths(rec, letters);
  EXPECT_EQ(letters[0].count, 3);
  EXPECT_EQ(letters[2].count, 0);
}

TEST(ShowData, SliceCountsOutsideOneTo3001AreRefused) {
  struct Case {
    int32_t count;
    bool ok;
  };
  const Case cases[] = {{0, false}, {-1, false}, {3002, false}, {-2147483647 - 1, false}, {1, true}, {3001, true}};
  for (const Case& c : cases) {
    std::vector<int32_t> counts(kSliceCount, 700);
    counts[417] = c.count;
    std::string error = checkSliceCounts(counts);
    if (c.ok) {
      EXPECT_EQ(error, "") << c.count;
    } else {
      EXPECT_EQ(error, "Error in data file elements.dat, slice 417 counts " + std::to_string(c.count) +
                           " points, not 1 to 3001");
    }
  }
  // A short elements.dat leaves zeros, which are refused.
  std::vector<int32_t> counts(kSliceCount, 0);
  counts[0] = 5;
  EXPECT_NE(checkSliceCounts(counts), "");
}

TEST(ShowData, SliceCentresOfSquareOutlines) {
  auto slices = std::make_unique<tunnel_slice_t[]>(3);
  // A square with x 100..300 and y 50..150, points (y, x); what lies beyond
  // the count is not read.
  const tunnel_point_t square[] = {{50, 100}, {50, 300}, {150, 300}, {150, 100}};
  for (int s = 0; s < 3; ++s) {
    for (int i = 0; i < 4; ++i) slices[s].points[i] = square[i];
    slices[s].points[4] = {100000, 100000};
  }
  // The slice of 3001 points: all but one at (255, 255).
  for (auto& pt : slices[2].points) pt = {255, 255};
  slices[2].points[3000] = {255 + 3001, 255 - 3001};
  const int32_t counts[] = {4, 4, 3001};
  point3_t centres[3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
  buildSliceCentres(std::span(slices.get(), 3), counts, centres);
  expectPoint(centres[0], {200 - 255, 100 - 255, 9}, "square: third value untouched");
  expectPoint(centres[1], centres[0], "same square");
  expectPoint(centres[2], {-1, 1, 9}, "3001 points");
  // A count of 1 is its own point; an unusable count is skipped, never read.
  const int32_t odd[] = {1, 0, 3002};
  centres[1] = centres[2] = {7, 7, 7};
  buildSliceCentres(std::span(slices.get(), 3), odd, centres);
  expectPoint(centres[0], {100 - 255, 50 - 255, 9}, "one point");
  expectPoint(centres[1], {7, 7, 7}, "count 0 skipped");
  expectPoint(centres[2], {7, 7, 7}, "count 3002 skipped");
}

TEST(ShowData, DistancesAndCentring) {
  EXPECT_FLOAT_EQ(vecDistance({1, 2, 3}, {4, 6, 15}), 13);
  EXPECT_FLOAT_EQ(vecDistance6(1, 2, 3, 4, 6, 15), 13);
  EXPECT_FLOAT_EQ(vecDistance6(-1e30f, 0, 0, 1e30f, 0, 0), 2e30f);  // no overflow in the squares

  std::vector<point3_t> pts = {{1, 10, -4}, {5, 20, 0}, {3, 12, 8}};
  centrePoints(pts);
  expectPoint(pts[0], {-2, -5, -6}, "0");
  expectPoint(pts[1], {2, 5, -2}, "1");
  expectPoint(pts[2], {0, -3, 6}, "2");
  std::vector<point3_t> none;
  centrePoints(none);
  std::vector<point3_t> one = {{7, 8, 9}};
  centrePoints(one);
  expectPoint(one[0], {0, 0, 0}, "one point");
}

TEST(ShowData, CopyDwordsTakesWholeWords) {
  std::vector<uint8_t> block = {1, 2, 3, 4, 5, 6};
  copyDwords(block, 6);   // one whole word; the last two bytes are not a word
  copyDwords(block, 64);  // never past the block
  copyDwords(block, -4);
  EXPECT_EQ(block, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

// ---- through the file layer ------------------------------------------------

class ShowDataFiles : public ::testing::Test {
 protected:
  void SetUp() override { base::testing::fileReset(); }
  void TearDown() override { base::testing::fileReset(); }
  std::string put(const std::string& name, const std::string& bytes) {
    std::string path = (root_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const std::filesystem::path root_ = folder_.path();
};

std::string recordBytes(const std::vector<track_record_t>& rec) {
  return std::string(reinterpret_cast<const char*>(rec.data()), rec.size() * sizeof(track_record_t));
}

TEST_F(ShowDataFiles, ExportDataAtItsOwnSize) {
  std::vector<track_record_t> rec = trackFixture();
  std::string path = put("export.dat", recordBytes(rec));
  ASSERT_TRUE(loadExportData(path.c_str()));
  ASSERT_EQ(exportData.size(), 6600u);
  EXPECT_EQ(exportData[3999].ay, 3999u + 1000);
  EXPECT_EQ(exportData[6502].ax, 12u);
  EXPECT_EQ(checkExportData(exportData), "");

  // 6,599 records and a part of one: the part is dropped, the file refused.
  rec.pop_back();
  path = put("export.dat", recordBytes(rec) + std::string(23, '\x7f'));
  ASSERT_TRUE(loadExportData(path.c_str()));
  EXPECT_EQ(exportData.size(), 6599u);
  EXPECT_NE(checkExportData(exportData), "");

  EXPECT_FALSE(loadExportData((root_ / "missing.dat").string().c_str()));
}

TEST_F(ShowDataFiles, FixedSizeFilesLeaveTheRestAsItWas) {
  std::vector<uint8_t> into(8, 0);
  struct Case {
    std::string bytes;
    int32_t read;
    std::vector<uint8_t> after;
  };
  const Case cases[] = {{"abc", 3, {'a', 'b', 'c', 0, 0, 0, 0, 0}},
                        {"0123456789", 8, {'0', '1', '2', '3', '4', '5', '6', '7'}},
                        {"", 0, {0, 0, 0, 0, 0, 0, 0, 0}}};
  for (const Case& c : cases) {
    std::fill(into.begin(), into.end(), 0);
    std::string path = put("short.dat", c.bytes);
    EXPECT_EQ(readDataFile(path.c_str(), into), c.read) << c.bytes;
    EXPECT_EQ(into, c.after) << c.bytes;
  }
  EXPECT_EQ(readDataFile((root_ / "missing.dat").string().c_str(), into), -1);
}

TEST_F(ShowDataFiles, ReadFloatFromFileWithADecimalPoint) {
  // A locale with a decimal comma changes nothing, where there is one.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "C.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) break;
  std::string path = put("numbers.txt", "1.5\n  -2.25e1 \r\nabc\n3,5\n\n+.5\ninf\n+-4\n1e60\n7");
  SYS_File_p f = SYS_FileOpen(path.c_str(), SYS_FILE_TEXT);
  ASSERT_NE(f, nullptr);
  struct Line {
    bool ok;
    float value;
  };
  const Line lines[] = {{true, 1.5f}, {true, -22.5f}, {false, -22.5f}, {false, -22.5f}, {false, -22.5f},
                        {true, 0.5f}, {false, 0.5f}, {false, 0.5f}, {false, 0.5f}, {true, 7},
                        {false, 7}};
  float value = 0;
  for (size_t i = 0; i < std::size(lines); ++i) {
    EXPECT_EQ(readFloatFromFile(f, value), lines[i].ok) << "line " << i;
    EXPECT_EQ(value, lines[i].value) << "line " << i;
  }
  SYS_FileClose(f);
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(ShowDataFiles, TheStandInFilesPass) {
  std::string pack = std::string(QUELL_BIN_DIR) + "/tiravo.dat";
  if (!std::filesystem::exists(pack)) GTEST_SKIP() << "the stand-in data set is not built: " << pack;
  ASSERT_EQ(SYS_FilePackOpen(pack.c_str()), 0);
  ASSERT_TRUE(loadExportData("export.dat"));
  ASSERT_TRUE(loadTunnelData());
  EXPECT_EQ(checkExportData(exportData), "");
  EXPECT_EQ(checkSliceCounts(sliceCounts), "");

  for (int32_t k = 0; k < kPathPairCount; ++k) {
    buildPathPair(kPathPairSpans[k].first, kPathPairSpans[k].count, k);
    ASSERT_EQ(pathsA[k].count, kPathPairSpans[k].count) << k;
    // The tracked points stay inside the movie frame.
    for (float t = 0; t < float(pathsA[k].count); t += 7.5f) {
      point3_t a = pathEvaluate(pathsA[k], t), b = pathEvaluate(pathsB[k], t);
      ASSERT_TRUE(a.x >= 0 && a.x < 512 && a.y >= 0 && a.y < 512 && b.x >= 0 && b.x < 512) << k << " " << t;
    }
  }
  buildSliceCentres();
  for (int32_t i = 0; i < kSliceCount; ++i)
    ASSERT_TRUE(std::abs(sliceCentres[i].x) < 100 && std::abs(sliceCentres[i].y) < 100) << i;
  buildLetterPaths();
  for (int32_t l = 0; l < kLetterCountAll; ++l) EXPECT_GE(letterPaths[l].count, 2) << l;
}

}  // namespace
