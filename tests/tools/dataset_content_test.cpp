// The stand-in data set's generators: the frame code, the tracks and the
// letter strokes against the limits the show relies on, the tunnel's shape
// and sizes, the layer files' format and the dialogs' items.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "tests/tools/dataset_fixture.h"

using namespace dataset;
using namespace datasettest;

TEST(DatasetFrames, CodeReadsBackFromEveryFrame) {
  std::vector<uint8_t> frame(kFrameBytes);
  for (int k = 0; k < kFrameCount; ++k) {
    movieFrame(k, frame);
    ASSERT_EQ(readFrameCode(frame), k);
  }
}

TEST(DatasetFrames, DamagedOrForeignPicturesHaveNoCode) {
  std::vector<uint8_t> frame(kFrameBytes, 0);
  EXPECT_EQ(readFrameCode(frame), -1);  // black: no markers
  std::fill(frame.begin(), frame.end(), 255);
  EXPECT_EQ(readFrameCode(frame), -1);  // white: the band above the blocks is not black
  movieFrame(1234, frame);
  EXPECT_EQ(readFrameCode(std::span(frame).first(1000)), -1);  // too short
  // A bit block turned grey is neither 0 nor 1.
  for (int y = 2; y < 14; ++y) std::memset(&frame[size_t(y) * kFrameSide + 36 + 34 * 5], 128, 30);
  EXPECT_EQ(readFrameCode(frame), -1);
}

TEST(DatasetFrames, DiscsStandAtTheTrackedPoints) {
  std::vector<TrackRecord> recs = exportRecords();
  std::vector<uint8_t> frame(kFrameBytes);
  for (int k : {0, 773, 2000, 3290, 3999}) {
    movieFrame(k, frame);
    const TrackRecord& r = recs[size_t(k)];
    EXPECT_EQ(frame[r.ay * kFrameSide + r.ax], 255) << k;
    EXPECT_GE(frame[r.by * kFrameSide + r.bx], 230) << k;
    // The background never reaches the discs' brightness.
    EXPECT_LT(frame[(r.ay + 40 < 512 ? r.ay + 40 : r.ay - 40) * kFrameSide + (r.ax + 60) % 512], 200) << k;
  }
}

TEST(DatasetFrames, BackgroundDiffersPerSection) {
  // A background pixel far from both tracks, in the first frame of each
  // bar of the movie: neighbouring sections never look alike.
  std::vector<uint8_t> a(kFrameBytes), b(kFrameBytes);
  for (int bar = 0; bar + 1 < 20; ++bar) {
    int k1 = bar * 7742 / 40 + 1, k2 = (bar + 1) * 7742 / 40 + 1;
    movieFrame(k1, a);
    movieFrame(k2, b);
    size_t differing = 0;
    for (int y = 300; y < 512; ++y)
      for (int x = 0; x < 30; ++x) differing += a[size_t(y) * kFrameSide + size_t(x)] != b[size_t(y) * kFrameSide + size_t(x)];
    EXPECT_GT(differing, 100u) << "bars " << bar << " and " << bar + 1;
  }
}

TEST(DatasetFrames, LetterFilmsDrawTheStrokeUpToTheirPoint) {
  std::vector<uint8_t> frame(kFrameBytes);
  for (int i : {0, 4, 14, 25}) {
    auto stroke = letterStroke(i);
    int n = int(stroke.size());
    int j = n / 2;
    movieFrame(kLetterFirst + 100 * i + j, frame);
    auto at = [&](int p) { return frame[stroke[size_t(p)][1] * kFrameSide + stroke[size_t(p)][0]]; };
    EXPECT_EQ(at(j), 255) << "pen disc of letter " << i;
    EXPECT_GE(at(0), 200) << "drawn start of letter " << i;
    // The last point is not drawn yet unless the stroke comes back to it.
    bool revisited = false;
    for (int p = 0; p <= j + 3 && p < n; ++p)
      revisited |= std::hypot(double(stroke[size_t(p)][0]) - stroke[size_t(n - 1)][0],
                              double(stroke[size_t(p)][1]) - stroke[size_t(n - 1)][1]) < 20;
    if (!revisited) {
      EXPECT_LT(at(n - 1), 100) << "undrawn end of letter " << i;
    }
    movieFrame(kLetterFirst + 100 * i + n - 1, frame);
    EXPECT_EQ(at(n - 1), 255) << "complete letter " << i;
  }
}

TEST(DatasetTracks, PathPairRecordsStayInsideTheGrid) {
  std::vector<TrackRecord> recs = exportRecords();
  ASSERT_EQ(recs.size(), size_t(kExportRecords));
  for (int k = 0; k < kLetterFirst; ++k) {
    const TrackRecord& r = recs[size_t(k)];
    for (uint32_t v : {r.ax, r.ay, r.bx, r.by}) {
      ASSERT_GT(v, 8u) << k;
      ASSERT_LT(v, 496u) << k;
    }
    ASSERT_LE(r.az, 511u);
    ASSERT_LE(r.bz, 511u);
  }
  // Smooth: a point moves a few pixels from one record to the next.
  for (int k = 1; k < kLetterFirst; ++k) {
    const TrackRecord &p = recs[size_t(k - 1)], &r = recs[size_t(k)];
    ASSERT_LT(std::hypot(double(r.ax) - p.ax, double(r.ay) - p.ay), 10.0) << k;
    ASSERT_LT(std::hypot(double(r.bx) - p.bx, double(r.by) - p.by), 10.0) << k;
  }
}

TEST(DatasetTracks, LetterStrokesMeetTheirLimits) {
  std::vector<TrackRecord> recs = exportRecords();
  for (int i = 0; i < kLetterCount; ++i) {
    auto stroke = letterStroke(i);
    int count = -1;
    for (int j = 0; j < kLetterSlots; ++j) {
      const TrackRecord& r = recs[size_t(kLetterFirst + 100 * i + j)];
      if (r.ax == 0 && r.ay == 0) {
        count = j;
        break;
      }
      ASSERT_EQ(r.ax, stroke[size_t(j)][0]);
      ASSERT_EQ(r.ay, stroke[size_t(j)][1]);
      ASSERT_LT(r.ax, 512u);
      ASSERT_LT(r.ay, 512u);
    }
    EXPECT_GE(count, 2) << "letter " << i;
    EXPECT_LE(count, 99) << "letter " << i;
    EXPECT_EQ(count, int(stroke.size())) << "letter " << i;
  }
}

TEST(DatasetTracks, ExportBytesAreTheRecordsLittleEndian) {
  Bytes bytes = exportDat();
  std::vector<TrackRecord> recs = exportRecords();
  ASSERT_EQ(bytes.size(), recs.size() * 24);
  EXPECT_EQ(get32(bytes, 1000 * 24 + 12), recs[1000].bx);
  EXPECT_EQ(exportDat(), bytes);  // same inputs, same bytes
}

TEST(DatasetTunnel, SizesCountsAndFlags) {
  Tunnel t = tunnelData();
  ASSERT_EQ(t.tunnel.size(), 12028008u);
  ASSERT_EQ(t.elements.size(), 2004u);
  ASSERT_EQ(t.vonal.size(), 1503501u);
  size_t flagged = 0, used = 0;
  for (int s = 0; s < kSlices; ++s) {
    int32_t count = int32_t(get32(t.elements, size_t(s) * 4));
    ASSERT_GE(count, 1);
    ASSERT_LE(count, 1050);
    used += size_t(count);
    for (int i = 0; i < kSlicePoints; ++i) {
      uint8_t f = t.vonal[size_t(s) * kSlicePoints + size_t(i)];
      ASSERT_LE(f, 1);
      if (i >= count) {
        ASSERT_EQ(f, 0);
      }
      flagged += f;
      if (i < count) {
        Point p = tunnelPoint(t, s, i);
        ASSERT_GE(p.x, 0);
        ASSERT_LT(p.x, 512);
        ASSERT_GE(p.y, 0);
        ASSERT_LT(p.y, 512);
      }
    }
  }
  double share = double(flagged) / double(used);
  EXPECT_GT(share, 0.01);
  EXPECT_LT(share, 0.06);
}

TEST(DatasetTunnel, JointsBetweenSlicesStayShort) {
  // The tunnel joins point I of slice J to point round(I / count[J] x
  // count[J + 1]) of the next slice, 10 units deeper, when the two are less
  // than 24 units apart: the outlines change slowly enough that every joint
  // is drawn.
  Tunnel t = tunnelData();
  for (int s = 0; s < 400; ++s) {
    int32_t n = int32_t(get32(t.elements, size_t(s) * 4)), m = int32_t(get32(t.elements, size_t(s + 1) * 4));
    for (int i = 0; i < n; i += 2) {
      int k = int(std::nearbyint(double(i) / n * m));
      if (k >= m) k = m - 1;
      Point p = tunnelPoint(t, s, i), q = tunnelPoint(t, s + 1, k);
      double d = std::sqrt(std::pow(p.x - q.x, 2) + std::pow(p.y - q.y, 2) + 100.0);
      ASSERT_LT(d, 24.0) << "slice " << s << " point " << i;
    }
  }
}

TEST(DatasetLayers, EveryFileParsesAndDoesItsJob) {
  auto files = layerFiles();
  for (std::string_view name : kLayerFileNames) ASSERT_TRUE(files.count(std::string(name))) << name;
  ASSERT_EQ(files.size(), kLayerFileNames.size());
  for (auto& [name, text] : files) {
    LayerFile f;
    ASSERT_TRUE(parseLayerFile(text, f)) << name;
    EXPECT_GE(f.layers.size(), 1u) << name;
  }
  LayerFile f;
  parseLayerFile(files.at("loadbar.ife"), f);
  for (const auto& l : f.layers) EXPECT_NE(l.texture.rfind("BUF", 0), 0u) << "loadbar names " << l.texture;
  EXPECT_TRUE(std::any_of(f.layers.begin(), f.layers.end(), [](const auto& l) {
    return l.keys.size() == 2 && l.keys[0].frame == 0 && l.keys[1].frame == 1000 && l.keys[0].w < l.keys[1].w;
  })) << "a bar that grows over 0..1000";

  parseLayerFile(files.at("fade.ife"), f);
  ASSERT_EQ(f.layers.size(), 1u);
  EXPECT_EQ(f.layers[0].texture, "white.tga");
  ASSERT_EQ(f.layers[0].keys.size(), 2u);
  EXPECT_EQ(f.layers[0].keys[0].frame, 0);
  EXPECT_EQ(f.layers[0].keys[0].a, 0);
  EXPECT_EQ(f.layers[0].keys[1].frame, 1000);
  EXPECT_EQ(f.layers[0].keys[1].a, 255);

  for (const char* blur : {"h_blur.ife", "v_blur.ife"}) {
    parseLayerFile(files.at(blur), f);
    std::set<std::pair<double, double>> places;
    for (const auto& l : f.layers) {
      EXPECT_EQ(l.texture, "BUF0.JPG") << blur;
      places.insert({l.keys.back().x, l.keys.back().y});
    }
    EXPECT_GE(places.size(), 3u) << blur << ": several offset copies";
    EXPECT_EQ(f.layers.back().blend, 1) << blur << " ends additively";
  }

  parseLayerFile(files.at("vege2.ife"), f);
  for (const auto& l : f.layers) EXPECT_LE(l.keys.back().frame, 500) << "vege2 complete by 500";
  parseLayerFile(files.at("kilenc.ife"), f);
  EXPECT_EQ(f.layers.size(), 9u);
  parseLayerFile(files.at("tizenhat.ife"), f);
  EXPECT_EQ(f.layers.size(), 16u);
}

TEST(DatasetLayers, ParserRefusesTruncatedFiles) {
  // Every cut of a layer file short of its last key line is refused by the
  // test's reader, so the reader above really checks the whole format.
  std::string text = layerFiles().at("kicsi.ife");
  LayerFile f;
  ASSERT_TRUE(parseLayerFile(text, f));
  size_t lastLine = text.rfind('\n', text.size() - 2);
  for (size_t cut = 0; cut <= lastLine; ++cut) ASSERT_FALSE(parseLayerFile(text.substr(0, cut), f)) << cut;
}

TEST(DatasetLayers, EveryNamedTextureIsMade) {
  auto tex = textures();
  for (const std::string& name : layerTextureNames()) EXPECT_TRUE(tex.count(name)) << name;
  for (const char* name : {"flare.tga", "antiflare.tga", "flare3.tga", "greets.tga"}) EXPECT_TRUE(tex.count(name));
  EXPECT_EQ(tex.at("greets.tga").width, 256);
  EXPECT_EQ(tex.at("greets.tga").height, 1024);
  EXPECT_EQ(greetings().size(), 25u);
}
