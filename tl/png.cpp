// PNG filter over libpng: decoding from the contents in memory and writing
// through the file layer. Every libpng error comes back to us through the
// error handler's jump and fails the call; the read callback never reads
// past the bytes held. Decoded images always have a layout the uploads
// take: palettes are expanded (with their transparency as alpha), low
// depths widened, 16-bit samples cut to 8 and grey with alpha made RGBA.
//
// Of the chunks, libpng reads only those the pixels are made of (IHDR,
// PLTE, tRNS, IDAT, IEND) and steps over every other one unread: their
// handlers take memory by the length words and counts in the file (a text
// chunk's whole declared length, zeroed, before a byte of it is read), and
// nothing they hold changes the decoded pixels, as no gamma, background or
// shift transform is asked for. Reading costs the bytes held, libpng's
// fixed buffers and the rows the size gate allows.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tl/internal.h"

namespace tl {
namespace {

struct ReadState {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t cursor = 0;
  bool pastEnd = false;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  txBitmap* bm = nullptr;
  png_bytep* rows = nullptr;
  int32_t error = 0;
  bool skipping = false;  // libpng told to step over the chunks the pixels don't need
};

void pngReadData(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<ReadState*>(png_get_io_ptr(png));
  if (n > s->size - s->cursor) {
    s->pastEnd = true;
    png_error(png, "read past the end of the data");
  }
  std::memcpy(out, s->data + s->cursor, n);
  s->cursor += n;
  // libpng is told to step over the other chunks when it reads the image
  // header's, not before: a chunk it knows that comes ahead of the header is
  // refused by its handler before the handler takes any memory, and must
  // stay refused; stepped over, it would let the file load.
  if (!s->skipping && n == 8 && (png_get_io_state(png) & PNG_IO_CHUNK_HDR) != 0 &&
      std::memcmp(out + 4, "IHDR", 4) == 0) {
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    s->skipping = true;
  }
}

void pngErrorExit(png_structp png, png_const_charp message) {
  TL_DBG("[TL][png][%s:%d:%s()] %s\n", SYS_POS, message);
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

// Decodes into s.bm; a libpng error jumps back here and returns false.
// Nothing in this frame owns memory: s does, and the caller frees it.
bool decode(ReadState& s) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_set_user_limits(s.png, uint32_t(kMaxSide), uint32_t(kMaxSide));
  png_set_read_fn(s.png, &s, pngReadData);
  png_set_sig_bytes(s.png, 8);
  s.cursor = 8;
  png_read_info(s.png, s.info);

  png_uint_32 width = 0, height = 0;
  int depth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(s.png, s.info, &width, &height, &depth, &colorType, &interlace, nullptr, nullptr);
  // Deflate packs at most 1032 bytes into one, so a file far too short for
  // its rows is refused before their memory is asked for.
  const uint64_t rawRow = (uint64_t(width) * png_get_channels(s.png, s.info) * uint64_t(depth) + 7) / 8 + 1;
  if (rawRow * height > uint64_t(s.size) * 1032 + 4096) {
    s.error = TX_ERR_SHORT;
    return false;
  }
  if (colorType == PNG_COLOR_TYPE_PALETTE) {
    png_set_palette_to_rgb(s.png);
    if (png_get_valid(s.png, s.info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(s.png);
  }
  if (colorType == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(s.png);
  if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(s.png);
  if (depth == 16) png_set_strip_16(s.png);
  png_set_interlace_handling(s.png);
  png_read_update_info(s.png, s.info);

  const int channels = png_get_channels(s.png, s.info);
  const size_t rowBytes = png_get_rowbytes(s.png, s.info);
  size_t bytes = 0;
  if ((channels != 1 && channels != 3 && channels != 4) ||
      !pixelBytes(width, height, channels, &bytes) || rowBytes != size_t(width) * size_t(channels)) {
    s.error = TX_ERR_DEPTH;
    return false;
  }
  auto* pixels = static_cast<uint8_t*>(SYS_MEM_GET(bytes, "pngRead: bitmap"));
  s.rows = static_cast<png_bytep*>(SYS_MEM_GET(sizeof(png_bytep) * height, "pngRead: row"));
  s.bm->image[0] = pixels;
  if (!pixels || !s.rows) {
    s.error = TX_ERR_NOMEM;
    return false;
  }
  for (png_uint_32 r = 0; r < height; ++r) s.rows[r] = pixels + size_t(r) * rowBytes;
  png_read_image(s.png, s.rows);
  png_read_end(s.png, s.endInfo);

  txBitmap* bm = s.bm;
  bm->type = TX_TYPE_RGB;
  bm->width = int32_t(width);
  bm->height = int32_t(height);
  bm->bits = channels * 8;
  bm->subtype = channels == 1 ? TX_SUB_GREY : channels == 3 ? TX_SUB_COLOR : TX_SUB_ALPHA;
  bm->levels = 1;
  bm->imagesize[0] = int32_t(bytes);
  return true;
}

struct WriteState {
  OutFile* out = nullptr;
  bool failed = false;
};

void pngWriteData(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<WriteState*>(png_get_io_ptr(png));
  if (!s->out->write(data, n)) {
    s->failed = true;
    png_error(png, "write failed");
  }
}

void pngFlush(png_structp) {}

bool encode(png_structp png, png_infop info, WriteState& ws, txBitmap* bm, int colorType,
            png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, &ws, pngWriteData, pngFlush);
  png_set_compression_level(png, int(optionValue(TX_OPT_PNG_LEVEL)));
  png_set_IHDR(png, info, uint32_t(bm->width), uint32_t(bm->height), 8, colorType,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  if (bm->subtype == TX_SUB_COLOR || bm->subtype == TX_SUB_ALPHA) png_set_bgr(png);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace
}  // namespace tl

int32_t pngCheck(const uint8_t* contents, size_t size) {
  return tl::Bytes(contents, size).matches(0, "\x89PNG") ? 0 : TX_ERR_FORMAT;
}

pxBitmap pngRead(const uint8_t* contents, size_t size) {
  using namespace tl;
  errClear();
  if (size < 8) {
    errSetLastError(TX_ERR_SHORT);
    return nullptr;
  }
  BitmapPtr bm = newBitmap("pngRead: struct");
  if (!bm) return nullptr;
  ReadState s;
  s.data = contents;
  s.size = size;
  s.bm = bm.get();
  s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngWarning);
  if (s.png) s.info = png_create_info_struct(s.png);
  if (s.info) s.endInfo = png_create_info_struct(s.png);
  bool ok = s.endInfo && decode(s);
  png_destroy_read_struct(&s.png, s.info ? &s.info : nullptr, s.endInfo ? &s.endInfo : nullptr);
  SYS_MEM_FREE(s.rows);
  if (!ok) {
    // Sizes and layouts the reader refuses keep their own codes, a file cut
    // short is 1002, and whatever libpng itself refuses is 5.
    errSetLastError(s.error ? s.error : s.pastEnd ? TX_ERR_SHORT : TX_ERR_NOMEM);
    return nullptr;
  }
  return bm.release();
}

int32_t pngWrite(const char* path, pxBitmap bm) {
  using namespace tl;
  errClear();
  if (!bm || bm->type < 0 || bm->type > 2 || bm->subtype < 0 || bm->subtype > 3) {
    errSetLastError(TX_ERR_LAYOUT);
    return -1;
  }
  static constexpr int kColorType[] = {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB,
                                       PNG_COLOR_TYPE_RGBA, PNG_COLOR_TYPE_GRAY};
  const int32_t bpp = subtypeBytes(bm->subtype);
  if (!holdsPixels(bm, bpp)) {
    errSetLastError(TX_ERR_LAYOUT);
    return -1;
  }
  TL_DBG("[TL][png][%s:%d:%s()] PNG write: %s\n", SYS_POS, path);
  TL_DBG("[TL][png][%s:%d:%s()]  size: %dx%d %dbits\n", SYS_POS, bm->width, bm->height, bm->bits);
  TL_DBG("[TL][png][%s:%d:%s()]  type: %d subtype: %d\n", SYS_POS, bm->type, bm->subtype);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngErrorExit, pngWarning);
  if (!png) {
    errSetLastError(TX_ERR_PNGSTRUCT);
    return -1;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  OutFile out(path);
  WriteState ws;
  ws.out = &out;
  auto* rows = out.ok() ? static_cast<png_bytep*>(SYS_MEM_GET(sizeof(png_bytep) * size_t(bm->height),
                                                              "pngWrite: row"))
                        : nullptr;
  int32_t error = 0;
  if (!out.ok()) {
    error = SYS_ERR_CREATE;
  } else if (!rows) {
    error = TX_ERR_NOMEM;
  } else {
    auto* base = static_cast<uint8_t*>(bm->image[0]);
    for (int32_t r = 0; r < bm->height; ++r)
      rows[r] = base + size_t(r) * size_t(bm->width) * size_t(bpp);
    if (!encode(png, info, ws, bm, kColorType[bm->subtype], rows))
      error = ws.failed ? int32_t(SYS_ERR_CREATE) : int32_t(TX_ERR_NOMEM);
    else if (!out.keep())
      error = SYS_ERR_CREATE;
  }
  png_destroy_write_struct(&png, &info);
  SYS_MEM_FREE(rows);
  if (error) {
    errSetLastError(error);
    return -1;
  }
  return 0;
}
