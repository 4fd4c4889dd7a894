// JPEG filter over libjpeg's IJG interface: decoding JFIF files from the
// contents in memory, and writing grey and colour files (a 32-bit record
// goes out as a colour file and a grey "_a" alpha file beside it). Library
// errors come back through the error exit's jump and fail the call; a cut
// file ends in an inserted end-of-image marker, as libjpeg's own sources do.
#include <cstdio>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <new>
#include <cstring>
#include <string>
#include <vector>

#include "tl/internal.h"

namespace tl {
namespace {

// The encoded file's largest size in memory; 0 for no limit (tests set one
// to make an encode fail part way).
size_t gOutputCap = 0;

// A progressive file may have a great many scans; real ones have a few
// dozen. More than this is refused, so a hostile file cannot spin.
constexpr int kMaxScans = 1000;

struct ErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

void jpegErrorExit(j_common_ptr cinfo) {
  if (verbose()) {
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][jpeg][%s:%d:%s()] %s\n", SYS_POS, text);
  }
  longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void jpegOutputMessage(j_common_ptr) {}

// The memory source: the whole contents at the first request, then an
// end-of-image marker for every further one.
struct Source {
  jpeg_source_mgr pub;
  const uint8_t* data;
  size_t size;
  bool offered;
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

void jpegInitSource(j_decompress_ptr) {}
void jpegTermSource(j_decompress_ptr) {}

boolean jpegFillInputBuffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (!src->offered) {
    src->offered = true;
    src->pub.next_input_byte = src->data;
    src->pub.bytes_in_buffer = src->size;
    if (src->size) return TRUE;
  }
  WARNMS(cinfo, JWRN_JPEG_EOF);
  src->pub.next_input_byte = kEndOfImage;
  src->pub.bytes_in_buffer = sizeof kEndOfImage;
  return TRUE;
}

void jpegSkipInputData(j_decompress_ptr cinfo, long n) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  while (n > 0) {
    if (size_t(n) <= src->pub.bytes_in_buffer) {
      src->pub.next_input_byte += n;
      src->pub.bytes_in_buffer -= size_t(n);
      return;
    }
    n -= long(src->pub.bytes_in_buffer);
    src->pub.bytes_in_buffer = 0;
    jpegFillInputBuffer(cinfo);
    // Past the end only the end marker is left: stop skipping there.
    if (src->pub.next_input_byte == kEndOfImage) return;
  }
}

void scanLimit(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) ERREXIT(cinfo, JERR_BAD_SCAN_SCRIPT);
}

struct DecodeState {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  Source src;
  jpeg_progress_mgr progress;
  txBitmap* bm;
  int32_t error;
};

// Decodes into s.bm; a library error jumps back here and returns false.
bool decode(DecodeState& s) {
  if (setjmp(s.err.jump)) return false;
  jpeg_create_decompress(&s.cinfo);
  s.cinfo.src = &s.src.pub;
  s.progress.progress_monitor = scanLimit;
  s.cinfo.progress = &s.progress;
  s.cinfo.mem->max_memory_to_use = long(kMaxPixelBytes);
  jpeg_read_header(&s.cinfo, TRUE);
  size_t bytes = 0;
  if (!pixelBytes(s.cinfo.image_width, s.cinfo.image_height, s.cinfo.num_components, &bytes)) {
    s.error = TX_ERR_SHORT;
    return false;
  }
  jpeg_start_decompress(&s.cinfo);
  const int comps = s.cinfo.output_components;
  if (!pixelBytes(s.cinfo.output_width, s.cinfo.output_height, comps, &bytes) ||
      (comps != 1 && comps != 3 && comps != 4)) {
    s.error = TX_ERR_DEPTH;
    return false;
  }
  txBitmap* bm = s.bm;
  bm->type = TX_TYPE_RGB;
  bm->width = int32_t(s.cinfo.output_width);
  bm->height = int32_t(s.cinfo.output_height);
  bm->bits = comps * 8;
  bm->subtype = comps == 3 ? TX_SUB_COLOR : comps == 1 ? TX_SUB_GREY : TX_SUB_ALPHA;
  bm->levels = 1;
  bm->imagesize[0] = int32_t(bytes);
  auto* pixels = allocFilled(bytes, "jpegRead: bitmap");
  bm->image[0] = pixels;
  if (!pixels) {
    s.error = TX_ERR_NOMEM;
    return false;
  }
  // Scanlines go straight into their rows; rows the library never gave
  // (it stopped early) are black.
  const size_t stride = size_t(bm->width) * size_t(comps);
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    JSAMPROW row = pixels + size_t(s.cinfo.output_scanline) * stride;
    if (jpeg_read_scanlines(&s.cinfo, &row, 1) != 1) break;
  }
  const size_t done = size_t(s.cinfo.output_scanline) * stride;
  if (done < bytes) std::memset(pixels + done, 0, bytes - done);
  TL_DBG("[TL][jpeg][%s:%d:%s()] JPEG: %s\n", SYS_POS, currentPath());
  TL_DBG("[TL][jpeg][%s:%d:%s()]  size: %dx%d bits: %d\n", SYS_POS, bm->width, bm->height, bm->bits);
  TL_DBG("[TL][jpeg][%s:%d:%s()]  imagesize[0]: %lu\n", SYS_POS, (unsigned long)bytes);
  jpeg_finish_decompress(&s.cinfo);
  return true;
}

// The encoder's destination: the file grows in a vector the state owns, so
// a library error part way through frees it with the state, whatever it
// had grown to.
struct Destination {
  jpeg_destination_mgr pub;
  std::vector<JOCTET> bytes;
};

constexpr size_t kFirstOutput = 4096;

void jpegInitDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  bool ok = true;
  try {
    d->bytes.resize(kFirstOutput);
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  d->pub.next_output_byte = d->bytes.data();
  d->pub.free_in_buffer = d->bytes.size();
}

// The whole buffer is full: double it.
boolean jpegEmptyOutputBuffer(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  const size_t used = d->bytes.size();
  bool ok = !gOutputCap || 2 * used <= gOutputCap;
  if (ok) {
    try {
      d->bytes.resize(2 * used);
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  if (!ok) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 10);
  d->pub.next_output_byte = d->bytes.data() + used;
  d->pub.free_in_buffer = d->bytes.size() - used;
  return TRUE;
}

void jpegTermDestination(j_compress_ptr cinfo) {
  auto* d = reinterpret_cast<Destination*>(cinfo->dest);
  d->bytes.resize(d->bytes.size() - d->pub.free_in_buffer);
}

struct EncodeState {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  Destination dest;
};

bool encode(EncodeState& s, const uint8_t* pixels, int32_t width, int32_t height, int32_t comps) {
  if (setjmp(s.err.jump)) return false;
  jpeg_create_compress(&s.cinfo);
  s.dest.pub.init_destination = jpegInitDestination;
  s.dest.pub.empty_output_buffer = jpegEmptyOutputBuffer;
  s.dest.pub.term_destination = jpegTermDestination;
  s.cinfo.dest = &s.dest.pub;
  s.cinfo.image_width = JDIMENSION(width);
  s.cinfo.image_height = JDIMENSION(height);
  s.cinfo.input_components = comps;
  s.cinfo.in_color_space = comps == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&s.cinfo);
  jpeg_set_quality(&s.cinfo, optionValue(TX_OPT_JPEG_QUALITY),
                   optionValue(TX_OPT_JPEG_BASELINE) ? TRUE : FALSE);
  s.cinfo.optimize_coding = optionValue(TX_OPT_JPEG_OPTIMIZE) ? TRUE : FALSE;
  s.cinfo.smoothing_factor = std::clamp(optionValue(TX_OPT_JPEG_SMOOTHING), 0, 100);
  if (optionValue(TX_OPT_JPEG_PROGRESSIVE)) jpeg_simple_progression(&s.cinfo);
  jpeg_start_compress(&s.cinfo, TRUE);
  const size_t stride = size_t(width) * size_t(comps);
  while (s.cinfo.next_scanline < s.cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(s.cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&s.cinfo, &row, 1);
  }
  jpeg_finish_compress(&s.cinfo);
  return true;
}

}  // namespace

namespace testing {
void setJpegOutputCap(size_t bytes) { gOutputCap = bytes; }
}  // namespace testing

}  // namespace tl

int32_t jpegCheck(const uint8_t* contents, size_t size) {
  return tl::Bytes(contents, size).matches(6, "JFIF") ? 0 : TX_ERR_FORMAT;
}

pxBitmap jpegRead(const uint8_t* contents, size_t size) {
  using namespace tl;
  errClear();
  BitmapPtr bm = newBitmap("jpegRead: struct");
  if (!bm) return nullptr;
  auto state = std::make_unique<DecodeState>();
  DecodeState& s = *state;
  std::memset(&s, 0, sizeof s);
  s.cinfo.err = jpeg_std_error(&s.err.pub);
  s.err.pub.error_exit = jpegErrorExit;
  s.err.pub.output_message = jpegOutputMessage;
  s.src.pub.init_source = jpegInitSource;
  s.src.pub.fill_input_buffer = jpegFillInputBuffer;
  s.src.pub.skip_input_data = jpegSkipInputData;
  s.src.pub.resync_to_restart = jpeg_resync_to_restart;
  s.src.pub.term_source = jpegTermSource;
  s.src.data = contents;
  s.src.size = size;
  s.bm = bm.get();
  const bool ok = decode(s);
  jpeg_destroy_decompress(&s.cinfo);
  if (!ok) {
    errSetLastError(s.error ? s.error : TX_ERR_NOMEM);
    return nullptr;
  }
  return bm.release();
}

int32_t JPGWRITE(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                 int32_t components) {
  using namespace tl;
  errClear();
  size_t bytes = 0;
  if (!path || !pixels || (components != 1 && components != 3) ||
      !pixelBytes(width, height, components, &bytes) || width > JPEG_MAX_DIMENSION ||
      height > JPEG_MAX_DIMENSION) {
    errSetLastError(TX_ERR_LAYOUT);
    return -1;
  }
  int32_t error = 0;
  {
    OutFile out(path);
    if (!out.ok()) {
      error = SYS_ERR_CREATE;
    } else {
      TL_DBG("[TL][jpeg][%s:%d:%s()] JPEG name: %s\n", SYS_POS, path);
      TL_DBG("[TL][jpeg][%s:%d:%s()]  size: %dx%d %dbits\n", SYS_POS, width, height, components * 8);
      auto state = std::make_unique<EncodeState>();  // zeroed, the vector empty
      EncodeState& s = *state;
      s.cinfo.err = jpeg_std_error(&s.err.pub);
      s.err.pub.error_exit = jpegErrorExit;
      s.err.pub.output_message = jpegOutputMessage;
      // The encoder fails only when its output cannot grow.
      const bool ok = encode(s, pixels, width, height, components);
      jpeg_destroy_compress(&s.cinfo);
      if (!ok)
        error = TX_ERR_NOMEM;
      else if (!out.write(s.dest.bytes.data(), s.dest.bytes.size()) || !out.keep())
        error = SYS_ERR_CREATE;
    }
  }
  if (error) {
    errSetLastError(error);
    return -1;
  }
  return 0;
}

int32_t jpegWrite(const char* path, pxBitmap bm) {
  using namespace tl;
  errClear();
  if (!bm || !path || bm->type < 0 || bm->type > 1 || bm->subtype < 0 || bm->subtype > 3) {
    errSetLastError(TX_ERR_LAYOUT);
    return -1;
  }
  const int32_t quality = std::clamp(optionValue(TX_OPT_JPEG_QUALITY), 0, 100);
  txOptions(TX_OPT_JPEG_QUALITY, quality);
  const int32_t bpp = subtypeBytes(bm->subtype);
  if (!holdsPixels(bm, bpp)) {
    errSetLastError(TX_ERR_LAYOUT);
    return -1;
  }
  auto* pixels = static_cast<uint8_t*>(bm->image[0]);
  const size_t count = size_t(bm->width) * size_t(bm->height);
  if (bm->subtype != TX_SUB_ALPHA) {
    // Blue-first colour goes out red first, and is put back after.
    const bool swap = bm->subtype == TX_SUB_COLOR;
    if (swap) swapRedBlue(pixels, count * 3, 3);
    const int32_t r = JPGWRITE(path, pixels, bm->width, bm->height, bpp);
    if (swap) swapRedBlue(pixels, count * 3, 3);
    return r;
  }
  // Colour first (blue first in the record, red first in the file), then
  // the alpha bytes as a grey file named with "_a".
  base::MemPtr<uint8_t> temp(allocPixels(count * 3, "jpegWrite: temp buffer"));
  if (!temp) return -1;
  for (size_t i = 0; i < count; ++i) {
    temp.get()[3 * i] = pixels[4 * i + 2];
    temp.get()[3 * i + 1] = pixels[4 * i + 1];
    temp.get()[3 * i + 2] = pixels[4 * i];
  }
  if (JPGWRITE(path, temp.get(), bm->width, bm->height, 3) != 0) return -1;
  for (size_t i = 0; i < count; ++i) temp.get()[i] = pixels[4 * i + 3];
  if (JPGWRITE(alphaName(path).c_str(), temp.get(), bm->width, bm->height, 1) == 0) return 0;
  // Half of the pair is no image the loader can merge: the colour file goes
  // too.
  removeWritten(path);
  return -1;
}
