// A writer of small TrueType faces for the font tests: a few simple glyphs
// of straight and curved contours mapped to character codes, with the
// tables FreeType needs to open the face and load them (head, hhea, maxp,
// hmtx, cmap, loca, glyf). A glyph can carry the flag that marks its
// contours as overlapping, which FreeType draws by oversampling.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace frtest {

struct Point {
  int16_t x, y;
  bool onCurve = true;
};

struct GlyphSpec {
  uint16_t code;  // the character it is mapped to
  std::vector<std::vector<Point>> contours;
  uint16_t advance = 0;
  bool overlap = false;
};

namespace face_detail {

struct Bytes {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(uint32_t v) { u8(v >> 8), u8(v); }
  void u32(uint32_t v) { u16(v >> 16), u16(v); }
  void pad4() {
    while (b.size() % 4) u8(0);
  }
};

struct Box {
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

inline Box boxOf(const GlyphSpec& g) {
  Box box{INT16_MAX, INT16_MAX, INT16_MIN, INT16_MIN};
  bool any = false;
  for (const auto& contour : g.contours)
    for (const Point& p : contour) {
      box.xMin = std::min(box.xMin, p.x), box.yMin = std::min(box.yMin, p.y);
      box.xMax = std::max(box.xMax, p.x), box.yMax = std::max(box.yMax, p.y);
      any = true;
    }
  return any ? box : Box{};
}

// A simple glyph: its contours' end points, no instructions, one flag byte
// and two coordinate bytes a point, coordinates as deltas.
inline std::vector<uint8_t> glyf(const GlyphSpec& g) {
  Bytes out;
  if (g.contours.empty()) return {};
  const Box box = boxOf(g);
  out.u16(uint16_t(g.contours.size()));
  out.u16(uint16_t(box.xMin)), out.u16(uint16_t(box.yMin));
  out.u16(uint16_t(box.xMax)), out.u16(uint16_t(box.yMax));
  uint32_t end = 0;
  for (const auto& contour : g.contours) {
    end += uint32_t(contour.size());
    out.u16(end - 1);
  }
  out.u16(0);
  bool first = true;
  for (const auto& contour : g.contours)
    for (const Point& p : contour) {
      out.u8((p.onCurve ? 0x01 : 0x00) | (first && g.overlap ? 0x40 : 0x00));
      first = false;
    }
  for (int axis = 0; axis < 2; ++axis) {
    int32_t last = 0;
    for (const auto& contour : g.contours)
      for (const Point& p : contour) {
        const int32_t v = axis == 0 ? p.x : p.y;
        out.u16(uint16_t(v - last));
        last = v;
      }
  }
  while (out.b.size() % 4) out.u8(0);
  return out.b;
}

}  // namespace face_detail

// The face's bytes. Glyph 0 is an empty missing glyph; the glyphs follow in
// the order given, their codes ascending.
inline std::vector<uint8_t> writeFace(uint16_t unitsPerEm, const std::vector<GlyphSpec>& glyphs) {
  using namespace face_detail;
  const uint16_t count = uint16_t(glyphs.size() + 1);
  Box all;
  uint16_t maxPoints = 0, maxContours = 0, maxAdvance = 0;
  for (const GlyphSpec& g : glyphs) {
    const Box b = boxOf(g);
    all = {std::min(all.xMin, b.xMin), std::min(all.yMin, b.yMin), std::max(all.xMax, b.xMax),
           std::max(all.yMax, b.yMax)};
    uint16_t points = 0;
    for (const auto& c : g.contours) points = uint16_t(points + c.size());
    maxPoints = std::max(maxPoints, points);
    maxContours = std::max(maxContours, uint16_t(g.contours.size()));
    maxAdvance = std::max(maxAdvance, g.advance);
  }

  Bytes glyfTable, locaTable;
  locaTable.u32(0), locaTable.u32(0);  // glyph 0 is empty
  for (const GlyphSpec& g : glyphs) {
    const std::vector<uint8_t> data = glyf(g);
    glyfTable.b.insert(glyfTable.b.end(), data.begin(), data.end());
    locaTable.u32(uint32_t(glyfTable.b.size()));
  }

  Bytes head;
  head.u32(0x00010000), head.u32(0x00010000), head.u32(0), head.u32(0x5F0F3CF5);
  head.u16(0x000B), head.u16(unitsPerEm);
  for (int i = 0; i < 4; ++i) head.u32(0);  // created, modified
  head.u16(uint16_t(all.xMin)), head.u16(uint16_t(all.yMin));
  head.u16(uint16_t(all.xMax)), head.u16(uint16_t(all.yMax));
  head.u16(0), head.u16(8), head.u16(2), head.u16(1), head.u16(0);  // long loca offsets

  Bytes hhea;
  hhea.u32(0x00010000), hhea.u16(uint16_t(all.yMax)), hhea.u16(uint16_t(all.yMin)), hhea.u16(0);
  hhea.u16(maxAdvance), hhea.u16(uint16_t(all.xMin)), hhea.u16(0), hhea.u16(uint16_t(all.xMax));
  hhea.u16(1), hhea.u16(0), hhea.u16(0);
  for (int i = 0; i < 5; ++i) hhea.u16(0);  // reserved, metric data format
  hhea.u16(count);

  Bytes maxp;
  maxp.u32(0x00010000), maxp.u16(count), maxp.u16(maxPoints), maxp.u16(maxContours);
  maxp.u16(0), maxp.u16(0), maxp.u16(2);
  for (int i = 0; i < 8; ++i) maxp.u16(0);

  Bytes hmtx;
  hmtx.u16(0), hmtx.u16(0);
  for (const GlyphSpec& g : glyphs) hmtx.u16(g.advance), hmtx.u16(uint16_t(boxOf(g).xMin));

  // A Windows Unicode map of format 4: a segment a glyph, then the closing one.
  const uint16_t segments = uint16_t(glyphs.size() + 1);
  uint16_t power = 1, log2 = 0;
  while (power * 2 <= segments) power = uint16_t(power * 2), ++log2;
  Bytes cmap;
  cmap.u16(0), cmap.u16(1), cmap.u16(3), cmap.u16(1), cmap.u32(12);
  cmap.u16(4), cmap.u16(16 + 8 * segments), cmap.u16(0), cmap.u16(2 * segments);
  cmap.u16(2 * power), cmap.u16(log2), cmap.u16(2 * segments - 2 * power);
  for (const GlyphSpec& g : glyphs) cmap.u16(g.code);
  cmap.u16(0xFFFF), cmap.u16(0);
  for (const GlyphSpec& g : glyphs) cmap.u16(g.code);
  cmap.u16(0xFFFF);
  for (size_t i = 0; i < glyphs.size(); ++i) cmap.u16(uint16_t(i + 1 - glyphs[i].code));
  cmap.u16(1);
  for (uint16_t i = 0; i < segments; ++i) cmap.u16(0);

  struct Table {
    const char* tag;
    const std::vector<uint8_t>* data;
  };
  const Table tables[] = {{"cmap", &cmap.b}, {"glyf", &glyfTable.b}, {"head", &head.b},
                          {"hhea", &hhea.b}, {"hmtx", &hmtx.b},      {"loca", &locaTable.b},
                          {"maxp", &maxp.b}};
  constexpr uint16_t n = 7;
  Bytes out;
  out.u32(0x00010000), out.u16(n), out.u16(64), out.u16(2), out.u16(n * 16 - 64);
  uint32_t offset = 12 + 16 * n;
  for (const Table& t : tables) {
    for (int i = 0; i < 4; ++i) out.u8(uint8_t(t.tag[i]));
    out.u32(0), out.u32(offset), out.u32(uint32_t(t.data->size()));
    offset += (uint32_t(t.data->size()) + 3) & ~3u;
  }
  for (const Table& t : tables) {
    out.b.insert(out.b.end(), t.data->begin(), t.data->end());
    out.pad4();
  }
  return out.b;
}

}  // namespace frtest
