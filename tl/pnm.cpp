// PNM filter: binary grey (P5) and colour (P6) pixmaps with a maximum value
// of 255, and their writer. The header is read line by line; "#" lines are
// comments wherever they stand.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "tl/internal.h"

namespace {

// Also sizes the buffer pnmRead copies a line into, so the cut made by nextLine is what keeps that
// copy within bounds.
constexpr size_t kMaxLine = 127;
constexpr const char* kComment = "Created by Quellory's PNM output filter";

// The next line at pos (without its line feed, cut to 127 characters);
// false when the contents end before a line feed.
bool nextLine(const tl::Bytes& in, size_t& pos, std::string_view& line) {
  if (pos >= in.size()) return false;
  const auto* start = in.data() + pos;
  const auto* lf = static_cast<const uint8_t*>(std::memchr(start, '\n', in.size() - pos));
  if (!lf) return false;
  const size_t n = size_t(lf - start);
  line = std::string_view(reinterpret_cast<const char*>(start), n < kMaxLine ? n : kMaxLine);
  // Steps over the whole line even when the view was cut, so the tail of a long line isn't taken
  // for a new one: a line of 200 characters yields 127 and moves pos by 201.
  pos += n + 1;
  return true;
}

}  // namespace

int32_t pnmCheck(const uint8_t* contents, size_t size) {
  tl::Bytes in(contents, size);
  return (in.matches(0, "P6\n") || in.matches(0, "P5\n")) ? 0 : TX_ERR_FORMAT;
}

pxBitmap pnmRead(const uint8_t* contents, size_t size) {
  using namespace tl;
  errClear();
  BitmapPtr bm = newBitmap("pnmRead: struct");
  if (!bm) return nullptr;
  Bytes in(contents, size);
  size_t pos = 0;
  std::string_view line;
  int stage = 0;  // 0 magic, 1 size, 2 until "255"
  char magic = 0;
  int width = 0, height = 0;
  // Leaves pos on the first pixel byte. For "P6\n# x\n2 2\n255\n" the lines end at 3, 7, 11 and
  // 15, and the 12 bytes of pixels start at 15.
  for (;;) {
    if (!nextLine(in, pos, line)) {
      // The header never ended: the contents are cut or the maximum value
      // is not 255.
      errSetLastError(stage == 0 ? TX_ERR_FORMAT : TX_ERR_SHORT);
      return nullptr;
    }
    if (!line.empty() && line[0] == '#') continue;
    if (stage == 0) {
      // P1 to P4 pass here and are refused only once the header has ended, so such a file cut
      // inside its header reports TX_ERR_SHORT, not TX_ERR_FORMAT.
      if (line.size() != 2 || line[0] != 'P' || line[1] < '1' || line[1] > '6') {
        errSetLastError(TX_ERR_FORMAT);
        return nullptr;
      }
      magic = line[1];
      stage = 1;
    } else if (stage == 1) {
      // The line is a view into the contents with no zero after it, and sscanf needs one.
      char text[kMaxLine + 1];
      std::memcpy(text, line.data(), line.size());
      text[line.size()] = 0;
      if (std::sscanf(text, "%d %d", &width, &height) != 2) {
        errSetLastError(TX_ERR_FORMAT);
        return nullptr;
      }
      stage = 2;
    } else if (line == "255") {
      break;
    }
  }
  if (magic != '5' && magic != '6') {
    errSetLastError(TX_ERR_FORMAT);
    return nullptr;
  }
  const int32_t bpp = magic == '5' ? 1 : 3;
  size_t bytes = 0;
  // Must come before the copy below, which reads bytes from pos on without a check of its own.
  // Data after the pixels is ignored.
  if (!pixelBytes(width, height, bpp, &bytes) || !in.has(pos, bytes)) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  bm->type = TX_TYPE_BGR;
  bm->subtype = bpp == 1 ? TX_SUB_GREY : TX_SUB_COLOR;
  bm->width = width;
  bm->height = height;
  bm->bits = bpp * 8;
  bm->levels = 1;
  bm->imagesize[0] = int32_t(bytes);
  TL_DBG("[TL][pnm][%s:%d:%s()] PNM: %s\n", SYS_POS, currentPath());
  TL_DBG("[TL][pnm][%s:%d:%s()]  size: %dx%d bits: %d\n", SYS_POS, width, height, bm->bits);
  TL_DBG("[TL][pnm][%s:%d:%s()]  imagesize[0]: %lu\n", SYS_POS, (unsigned long)bytes);
  uint8_t* pixels = allocPixels(bytes, "bmpRead: bitmap");
  if (!pixels) return nullptr;
  std::memcpy(pixels, contents + pos, bytes);
  bm->image[0] = pixels;
  // The file is red first; the record says blue first.
  if (bpp == 3) swapRedBlue(pixels, bytes, 3);
  return bm.release();
}

int32_t pnmWrite(const char* path, pxBitmap bm) {
  using namespace tl;
  errClear();
  // These checks come before the output file is opened, so a refused bitmap never gets that far.
  if (!bm || (bm->subtype != TX_SUB_COLOR && bm->subtype != TX_SUB_COLOR_SWAPPED &&
              bm->subtype != TX_SUB_GREY)) {
    errSetLastError(TX_ERR_FORMAT);
    return -1;
  }
  const bool grey = bm->subtype == TX_SUB_GREY;
  if (!holdsPixels(bm, grey ? 1 : 3)) {
    errSetLastError(TX_ERR_FORMAT);
    return -1;
  }
  TL_DBG("[TL][pnm][%s:%d:%s()] filename ( write ): %s\n", SYS_POS, path);
  TL_DBG("[TL][pnm][%s:%d:%s()]  size: %dx%d\n", SYS_POS, bm->width, bm->height);
  TL_DBG("[TL][pnm][%s:%d:%s()]  bits: %d\n", SYS_POS, bm->bits);
  TL_DBG("[TL][pnm][%s:%d:%s()]  imagesize[0]: %u\n", SYS_POS, uint32_t(bm->imagesize[0]));
  TL_DBG("[TL][pnm][%s:%d:%s()]  comment: %s\n", SYS_POS, kComment);
  OutFile out(path);
  if (!out.ok()) {
    errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  // The longest header is 73 characters, with both numbers at their widest, so n is always the
  // length really held in the buffer.
  char header[256];
  const int n = std::snprintf(header, sizeof header, "%s\n# %s\n%d %d\n255\n", grey ? "P5" : "P6",
                              kComment, bm->width, bm->height);
  out.write(header, size_t(n));
  auto* pixels = static_cast<uint8_t*>(bm->image[0]);
  const size_t bytes = size_t(bm->width) * size_t(bm->height) * (grey ? 1 : 3);
  // The swap is done in the caller's own pixels and undone after the write: 10 20 30 goes out as
  // 30 20 10 and is then put back. A return placed between the two swaps would leave the caller's
  // bitmap with its colours exchanged, and nothing else may read it meanwhile.
  if (!grey) swapRedBlue(pixels, bytes, 3);
  out.write(pixels, bytes);
  if (!grey) swapRedBlue(pixels, bytes, 3);
  if (!out.keep()) {
    errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  return 0;
}
