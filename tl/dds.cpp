// DDS input filter and the software S3TC decoders that the DDS and QTX
// readers share. A DXT1, DXT3 or DXT5 surface with its mip levels is either
// kept compressed for the renderer or decoded to RGB or RGBA pixels; every
// level's bytes are checked against the file before they are used.
#include <algorithm>
#include <cstring>

#include "tl/internal.h"

namespace tl {
namespace {

// Level data starts here: four magic bytes and the 124-byte DDS header come first.
constexpr size_t kDdsHeader = 128;

struct Rgba {
  uint8_t c[4];
};

// Expands by shifting alone, so the low bits stay zero: 0xFFFF gives 248, 252, 248 rather than
// full white. Red goes into byte 0, which sets the RGB order of all decoded pixels.
Rgba from565(uint16_t v) {
  return {{uint8_t((v >> 11) << 3), uint8_t(((v >> 5) & 63) << 2), uint8_t((v & 31) << 3), 255}};
}

// The four colours of a colour block. DXT1 blocks whose first endpoint is
// not above the second use three colours: the middle one is the mean, and
// the fourth keeps the two-thirds blend but is transparent.
void palette4(const uint8_t* block, bool dxt1, Rgba out[4]) {
  const uint16_t a = uint16_t(block[0] | block[1] << 8);
  const uint16_t b = uint16_t(block[2] | block[3] << 8);
  out[0] = from565(a);
  out[1] = from565(b);
  // Only DXT1 picks its mode by endpoint order. DXT3 and DXT5 carry alpha in a separate block and
  // use four colours whatever the order.
  const bool fourColours = !dxt1 || a > b;
  for (int k = 0; k < 3; ++k) {
    const int c0 = out[0].c[k], c1 = out[1].c[k];
    // With endpoints 248 and 0, four-colour mode gives (496 + 0 + 1) / 3 = 165 here and
    // three-colour mode gives 124; the fourth entry is 83 in both.
    out[2].c[k] = uint8_t(fourColours ? (2 * c0 + c1 + 1) / 3 : (c0 + c1) / 2);
    out[3].c[k] = uint8_t((c0 + 2 * c1 + 1) / 3);
  }
  out[2].c[3] = 255;
  out[3].c[3] = fourColours ? 255 : 0;
}

// The 16 alpha values of a DXT5 alpha block, pixel order.
void alphaDxt5(const uint8_t* block, uint8_t out[16]) {
  const int a0 = block[0], a1 = block[1];
  uint8_t steps[8] = {uint8_t(a0), uint8_t(a1)};
  // Endpoint order selects the ramp. For 255 and 0 the six steps run from 1533 / 7 = 219 down to
  // 258 / 7 = 36. For 0 and 255 there are four steps, 51 to 204, and the last two entries are
  // fixed at 0 and 255.
  if (a0 > a1) {
    for (int i = 0; i < 6; ++i) steps[2 + i] = uint8_t(((6 - i) * a0 + (1 + i) * a1 + 3) / 7);
  } else {
    for (int i = 0; i < 4; ++i) steps[2 + i] = uint8_t(((4 - i) * a0 + (1 + i) * a1 + 2) / 5);
    steps[6] = 0;
    steps[7] = 255;
  }
  // The 16 three-bit indices are gathered into one 48-bit number because some straddle bytes:
  // pixel 5 uses bits 15 to 17, the top bit of one byte and the low two of the next.
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= uint64_t(block[2 + i]) << (8 * i);
  for (int p = 0; p < 16; ++p) out[p] = steps[(bits >> (3 * p)) & 7];
}

enum class Kind { dxt1, dxt3, dxt5 };

// Decodes one level, block by block from the top left, into tightly packed rows, top row first.
// The caller must supply s3tcLevelBytes of input and width x height x bpp of output, as neither
// length is checked here. Unusable arguments leave the output untouched.
void decodeLevel(Kind kind, const uint8_t* blocks, uint8_t* output, int32_t width, int32_t height,
                 int32_t bits) {
  const int32_t bpp = bits / 8;
  if (!blocks || !output || width < 1 || height < 1 || bpp < 3 || bpp > 4) return;
  const size_t blockBytes = kind == Kind::dxt1 ? 8 : 16;
  // Sides round up to whole blocks, so a width of 5 reads two blocks per row.
  const int32_t bw = std::max(1, (width + 3) / 4), bh = std::max(1, (height + 3) / 4);
  const size_t rowBytes = size_t(width) * size_t(bpp);
  for (int32_t by = 0; by < bh; ++by) {
    for (int32_t bx = 0; bx < bw; ++bx, blocks += blockBytes) {
      uint8_t alpha[16];
      std::fill(alpha, alpha + 16, uint8_t(255));
      const uint8_t* colour = blocks;
      if (kind == Kind::dxt3) {
        // Four bits a pixel, low half of each byte first. Multiplying by 17 spreads 0..15 over
        // 0..255: 8 becomes 136 and 15 becomes 255.
        for (int p = 0; p < 16; ++p) alpha[p] = uint8_t(((blocks[p / 2] >> (4 * (p & 1))) & 15) * 17);
        colour = blocks + 8;
      } else if (kind == Kind::dxt5) {
        alphaDxt5(blocks, alpha);
        colour = blocks + 8;
      }
      Rgba pal[4];
      palette4(colour, kind == Kind::dxt1, pal);
      for (int y = 0; y < 4; ++y) {
        const int32_t py = by * 4 + y;
        // Pixels of an edge block outside the image are dropped, though the block is still
        // consumed whole. A 1x1 level keeps just the first pixel.
        if (py >= height) break;
        // One byte for each row of four, leftmost pixel in the lowest two bits.
        const uint8_t indices = colour[4 + y];
        for (int x = 0; x < 4; ++x) {
          const int32_t px = bx * 4 + x;
          if (px >= width) break;
          Rgba c = pal[(indices >> (2 * x)) & 3];
          if (kind != Kind::dxt1) c.c[3] = alpha[4 * y + x];
          // At three bytes a pixel the alpha is cut off, so a transparent DXT1 pixel shows its
          // blended colour.
          std::memcpy(output + size_t(py) * rowBytes + size_t(px) * size_t(bpp), c.c, size_t(bpp));
        }
      }
    }
  }
}

// s3tcFormat picks entries by position, so the order here must match its switch. Each holds the GL
// code, bytes per block, decoded bits and decoder.
constexpr S3tcFormat kFormats[] = {
    {TX_GL_DXT1, 8, 24, dxt1Decompress},
    {TX_GL_DXT3, 16, 32, dxt3Decompress},
    {TX_GL_DXT5, 16, 32, dxt5Decompress},
};

}  // namespace

const S3tcFormat* s3tcFormat(uint32_t code) {
  switch (code) {
    case kDXT1: return &kFormats[0];
    case kDXT3: return &kFormats[1];
    case kDXT5: return &kFormats[2];
    default: return nullptr;
  }
}

const char* fourccName(uint32_t code) {
  switch (code) {
    case kDXT1: return "DXT1";
    case kDXT3: return "DXT3";
    case kDXT5: return "DXT5";
    default: return "unknown";
  }
}

// A side of 0 still counts as one block, which the tail of a long thin mip chain needs. A 5x3 DXT1
// level takes 2 x 1 x 8 = 16 bytes.
size_t s3tcLevelBytes(int32_t w, int32_t h, int32_t blockBytes) {
  return size_t(std::max(1, (w + 3) / 4)) * size_t(std::max(1, (h + 3) / 4)) * size_t(blockBytes);
}

// Never less than 64 bytes, the size of a full 4x4 block at four bytes a pixel. The readers store
// this result as imagesize, so a 2x2 RGB level reports 64 bytes, not 12.
size_t decodedLevelBytes(int32_t w, int32_t h, int32_t bits) {
  return std::max<size_t>(64, size_t(std::max(1, w)) * size_t(std::max(1, h)) * size_t(bits / 8));
}

// Takes the file's full size and shifts it to the first kept level: 256x64 with two levels dropped
// becomes 64x16. Records kept compressed still get the decoded depth in bits, and their subtype
// carries the GL format.
void finishS3tc(txBitmap* bm, const S3tcFormat* format, int32_t width, int32_t height,
                int32_t dropped, int32_t kept, bool keep) {
  bm->width = std::max(1, width >> dropped);
  bm->height = std::max(1, height >> dropped);
  bm->bits = format->bits;
  bm->levels = kept;
  bm->type = keep ? TX_TYPE_COMPRESSED : TX_TYPE_RGB;
  bm->subtype = keep ? format->glFormat : format->bits == 24 ? TX_SUB_COLOR : TX_SUB_ALPHA;
}

int32_t droppedLevels(int32_t levels) {
  if (levels <= 1) return 0;
  const int32_t quality = optionValue(TX_OPT_QUALITY);
  const int32_t drop = quality == 1 ? 1 : quality == 2 ? 2 : 0;
  // At least one level survives: with two levels and quality 2, just one is dropped.
  return std::min(drop, levels - 1);
}

}  // namespace tl

void dxt1Decompress(const uint8_t* blocks, uint8_t* output, int32_t width, int32_t height, int32_t bits) {
  SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][dds][%s:%d:%s()] wxh %dx%d\n", SYS_POS, width, height);
  SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][dds][%s:%d:%s()] d: %d\n", SYS_POS, bits / 8);
  tl::decodeLevel(tl::Kind::dxt1, blocks, output, width, height, bits);
}

void dxt3Decompress(const uint8_t* blocks, uint8_t* output, int32_t width, int32_t height, int32_t bits) {
  tl::decodeLevel(tl::Kind::dxt3, blocks, output, width, height, bits);
}

void dxt5Decompress(const uint8_t* blocks, uint8_t* output, int32_t width, int32_t height, int32_t bits) {
  tl::decodeLevel(tl::Kind::dxt5, blocks, output, width, height, bits);
}

int32_t ddsCheck(const uint8_t* contents, size_t size) {
  return tl::Bytes(contents, size).matches(0, "DDS ") ? 0 : TX_ERR_FORMAT;
}

pxBitmap ddsRead(const uint8_t* contents, size_t size) {
  using namespace tl;
  errClear();
  Bytes in(contents, size);
  if (size < kDdsHeader) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  BitmapPtr bm = newBitmap("ddsRead: struct");
  if (!bm) return nullptr;
  const uint32_t height = in.u32(12), width = in.u32(16);
  uint32_t count = in.u32(28);
  // A count of 0 marks a file without a mip chain; its single image is read as one level.
  if (count == 0) count = 1;
  const uint32_t code = in.u32(84);
  const S3tcFormat* format = s3tcFormat(code);
  if (!format) {
    errSetLastError(TX_ERR_DEPTH);
    return nullptr;
  }
  size_t unused = 0;
  // Only the yes or no matters here. Four bytes is the widest decoded pixel, so one test covers
  // both depths before the sides are cast to signed.
  if (!pixelBytes(width, height, 4, &unused)) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  const bool keep = optionValue(format->glFormat) != 0;
  TL_DBG("[TL][dds][%s:%d:%s()] DDS: %s\n", SYS_POS, currentPath());
  TL_DBG("[TL][dds][%s:%d:%s()]  size: %dx%d bits: %d (%s)\n", SYS_POS, int32_t(width),
         int32_t(height), format->bits, fourccName(code));
  TL_DBG("[TL][dds][%s:%d:%s()]  mipmap level: %d\n", SYS_POS, int32_t(count));
  TL_DBG("[TL][dds][%s:%d:%s()]  size: %d\n", SYS_POS, int32_t(size - kDdsHeader));
  TL_DBG("[TL][dds][%s:%d:%s()]  decode: %s\n", SYS_POS, keep ? "no" : "yes");

  // The levels the sizes allow: the walk ends once both sides reach 0.
  int32_t levels = 0;
  while (uint32_t(levels) < count && ((width >> levels) || (height >> levels))) ++levels;
  // Based on the levels the size allows, not on the header's count: a 4x4 image claiming ten
  // levels has three, so quality 2 still leaves the 1x1 level.
  const int32_t dropped = droppedLevels(levels);
  size_t off = kDdsHeader;
  int32_t kept = 0;
  for (int32_t i = 0; i < levels && kept < TX_MAX_LEVELS; ++i) {
    // One side may reach 0 before the other: level 3 of 256x4 is 32x0. The size helpers and the
    // decode call raise it to 1.
    const int32_t w = int32_t(width >> i), h = int32_t(height >> i);
    const size_t bytes = s3tcLevelBytes(w, h, format->blockBytes);
    // Dropped levels are checked too, since their size locates the next one. One truncated level
    // fails the whole read.
    if (!in.has(off, bytes)) {
      errSetLastError(TX_ERR_SHORT);
      return nullptr;
    }
    if (i >= dropped) {
      if (keep) {
        uint8_t* level = allocPixels(bytes, "ddsRead: bitmap (mipmap)");
        if (!level) return nullptr;
        std::memcpy(level, contents + off, bytes);
        bm->image[kept] = level;
        bm->imagesize[kept] = int32_t(bytes);
      } else {
        const size_t out = decodedLevelBytes(w, h, format->bits);
        uint8_t* level = allocPixels(out, "ddsRead: bitmap (mipmap, decompress)");
        if (!level) return nullptr;
        format->decode(contents + off, level, std::max(1, w), std::max(1, h), format->bits);
        bm->image[kept] = level;
        bm->imagesize[kept] = int32_t(out);
      }
      ++kept;
    }
    // Levels lie back to back, so this must run for dropped levels as well.
    off += bytes;
  }
  finishS3tc(bm.get(), format, int32_t(width), int32_t(height), dropped, kept, keep);
  // ddzWrite looks the format up by this code and refuses a record without a known one.
  bm->fourcc = code;
  return bm.release();
}
