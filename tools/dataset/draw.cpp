// Drawing helpers of the generators: discs and thick lines on grey buffers,
// text through FreeType, and image files through the texture loader's own
// writers.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>

#include "base/base.h"
#include "tl/tl.h"
#include "tools/dataset/internal.h"
#include "tools/pack/packwriter.h"

#ifndef QUELL_DEJAVU_SANS
#define QUELL_DEJAVU_SANS "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
#endif

namespace dataset {

double segmentDistance(double px, double py, double ax, double ay, double bx, double by) {
  double dx = bx - ax, dy = by - ay;
  double len2 = dx * dx + dy * dy;
  double u = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0, 1.0) : 0.0;
  return std::hypot(px - (ax + u * dx), py - (ay + u * dy));
}

namespace {

// Calls shade(x, y) -> coverage 0..1 over the pixels of a clipped box and
// keeps the brighter of the old value and value x coverage.
template <typename Shade>
void shadeBox(std::span<uint8_t> grey, int side, double x0, double y0, double x1, double y1, uint8_t value,
              Shade shade) {
  int ix0 = std::max(0, int(std::floor(x0))), iy0 = std::max(0, int(std::floor(y0)));
  int ix1 = std::min(side - 1, int(std::ceil(x1))), iy1 = std::min(side - 1, int(std::ceil(y1)));
  for (int y = iy0; y <= iy1; ++y)
    for (int x = ix0; x <= ix1; ++x) {
      double c = shade(x + 0.5, y + 0.5);
      if (c <= 0) continue;
      uint8_t v = uint8_t(std::lround(value * std::min(c, 1.0)));
      uint8_t& p = grey[size_t(y) * size_t(side) + size_t(x)];
      p = std::max(p, v);
    }
}

}  // namespace

void greyDisc(std::span<uint8_t> grey, int side, double cx, double cy, double r, uint8_t value) {
  shadeBox(grey, side, cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1, value,
           [&](double x, double y) { return r + 0.5 - std::hypot(x - cx, y - cy); });
}

void greyLine(std::span<uint8_t> grey, int side, double ax, double ay, double bx, double by, double halfWidth,
              uint8_t value) {
  shadeBox(grey, side, std::min(ax, bx) - halfWidth - 1, std::min(ay, by) - halfWidth - 1,
           std::max(ax, bx) + halfWidth + 1, std::max(ay, by) + halfWidth + 1, value,
           [&](double x, double y) { return halfWidth + 0.5 - segmentDistance(x, y, ax, ay, bx, by); });
}

std::string fontPath() { return QUELL_DEJAVU_SANS; }

namespace {

struct LibraryDone {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDone {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

}  // namespace

int32_t drawText(std::span<uint8_t> grey, int width, int height, std::string_view text, int pixelSize, double cx,
                 int baseline) {
  FT_Library rawLib = nullptr;
  if (FT_Init_FreeType(&rawLib) != 0) return SYS_ERR_ARG;
  std::unique_ptr<FT_LibraryRec_, LibraryDone> lib(rawLib);
  FT_Face rawFace = nullptr;
  if (FT_New_Face(lib.get(), fontPath().c_str(), 0, &rawFace) != 0) return SYS_ERR_NOTFOUND;
  std::unique_ptr<FT_FaceRec_, FaceDone> face(rawFace);
  if (FT_Set_Pixel_Sizes(face.get(), 0, FT_UInt(pixelSize)) != 0) return SYS_ERR_ARG;

  // Two passes: the advance of the whole line first, so it can be centred.
  auto walk = [&](auto&& each) -> int32_t {
    long pen = 0;
    for (unsigned char ch : text) {
      if (FT_Load_Char(face.get(), ch, FT_LOAD_RENDER) != 0) return SYS_ERR_ARG;
      each(pen, face->glyph);
      pen += face->glyph->advance.x >> 6;
    }
    return int32_t(pen);
  };
  // A line wider than the picture is set smaller until it fits.
  int32_t advance = walk([](long, FT_GlyphSlot) {});
  while (advance > width * 94 / 100 && pixelSize > 8) {
    pixelSize = std::max(8, pixelSize * width * 94 / 100 / advance);
    if (FT_Set_Pixel_Sizes(face.get(), 0, FT_UInt(pixelSize)) != 0) return SYS_ERR_ARG;
    advance = walk([](long, FT_GlyphSlot) {});
  }
  if (advance < 0) return -advance;
  long left = std::lround(cx - advance / 2.0);
  int32_t rc = walk([&](long pen, FT_GlyphSlot g) {
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned row = 0; row < bm.rows; ++row)
      for (unsigned col = 0; col < bm.width; ++col) {
        long x = left + pen + g->bitmap_left + long(col);
        long y = long(baseline) - g->bitmap_top + long(row);
        if (x < 0 || y < 0 || x >= width || y >= height) continue;
        uint8_t v = bm.buffer[size_t(row) * size_t(std::abs(bm.pitch)) + col];
        uint8_t& p = grey[size_t(y) * size_t(width) + size_t(x)];
        p = std::max(p, v);
      }
  });
  return rc < 0 ? -rc : 0;
}

int32_t encodeImage(const Image& image, uint32_t filter, Bytes& out) {
  static const int32_t kinds[5] = {-1, TX_SUB_GREY, -1, TX_SUB_COLOR, TX_SUB_ALPHA};
  if (image.channels < 1 || image.channels > 4 || kinds[image.channels] < 0) return SYS_ERR_ARG;
  pxBitmap bmp = txCreateDummy(kinds[image.channels], image.width, image.height);
  if (!bmp) return errGetLastError();
  // The writers take colour blue first, as the loader's own records hold it.
  auto* dst = static_cast<uint8_t*>(bmp->image[0]);
  size_t n = size_t(image.width) * size_t(image.height);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* s = &image.pixels[i * size_t(image.channels)];
    uint8_t* d = dst + i * size_t(image.channels);
    if (image.channels == 1) {
      d[0] = s[0];
    } else {
      d[0] = s[2], d[1] = s[1], d[2] = s[0];
      if (image.channels == 4) d[3] = s[3];
    }
  }
  bmp->type = TX_TYPE_BGR;
  // The writers write through the file layer; a scratch file in a folder
  // of our own (made with mkdtemp, so no other user can plant a link there)
  // carries the bytes back.
  std::string dir = (std::filesystem::temp_directory_path() / "quell-dataset-XXXXXX").string();
  int32_t rc = SYS_ERR_CREATE;
  if (mkdtemp(dir.data())) {
    std::string scratch = dir + "/image";
    if (txSave(filter, scratch.c_str(), bmp) == 0) {
      rc = packwriter::readFile(scratch, out);
    } else if (int32_t code = errGetLastError(); code != 0) {
      rc = code;
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  txFree(&bmp);
  return rc;
}

}  // namespace dataset
