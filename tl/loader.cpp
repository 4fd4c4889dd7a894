// The texture loader: the filter table and probe order, the option store,
// txLoad's pipeline (probe, read, alpha map, channel order, flip, quality)
// and the record functions (free, dummy, duplicate, swap, accessors).
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "platform/posix/sanitizers.h"
#if defined(QUELL_HAS_ASAN)
#include <sanitizer/asan_interface.h>
#define QUELL_TL_HIDE(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QUELL_TL_SHOW(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define QUELL_TL_HIDE(p, n) VALGRIND_MAKE_MEM_NOACCESS(p, n)
#define QUELL_TL_SHOW(p, n) VALGRIND_MAKE_MEM_DEFINED(p, n)
#else
#define QUELL_TL_HIDE(p, n) ((void)(p), (void)(n))
#define QUELL_TL_SHOW(p, n) ((void)(p), (void)(n))
#endif

#include "platform/posix/fs.h"
#include "tl/internal.h"

namespace tl {
namespace {

// While a format's reader runs it is handed the file's bytes only. The block
// they sit in is longer (the zeros the probes may look into, room left
// unset), so a read past the end of the file would land in memory of the
// block and no checker would see it. For the time of the read, what lies past
// the file is marked unreadable to the memory checkers: AddressSanitizer in a
// sanitizer build, Valgrind's memcheck when it runs the program (a no-op
// otherwise). The block is freed right after, so what it held there matters
// no more.
class HiddenTail {
 public:
  HiddenTail(uint8_t* block, size_t size, int32_t held)
      : tail_(block + size), bytes_(held > 0 && size_t(held) > size ? size_t(held) - size : 0) {
    if (bytes_) QUELL_TL_HIDE(tail_, bytes_);
  }
  ~HiddenTail() {
    if (bytes_) QUELL_TL_SHOW(tail_, bytes_);
  }
  HiddenTail(const HiddenTail&) = delete;
  HiddenTail& operator=(const HiddenTail&) = delete;

 private:
  uint8_t* tail_;
  size_t bytes_;
};

constexpr const char* kTgaComment = "Created by Quellory's TGA output filter. v0.3";

// (id, name, description, probe, read, write, option word 0, option word 1)
#define TX_FILTER_LIST(X)                                                                       \
  X(TX_FILTER_TGA, "Quellory's TGA filter", "Targa (TGA)", tgaCheck, tgaRead, tgaWrite,         \
    reinterpret_cast<intptr_t>(kTgaComment), 0)                                                 \
  X(TX_FILTER_JPEG, "Quellory's JPEG filter", "JPEG format (JPG)", jpegCheck, jpegRead,         \
    jpegWrite, 75, 100)                                                                         \
  X(TX_FILTER_BMP, "Quellory's BMP input filter", "Windows bitmap (BMP)", bmpCheck, bmpRead,    \
    nullptr, 0, 0)                                                                              \
  X(TX_FILTER_PNG, "Quellory's PNG filter", "Portable Network Graphics format (PNG)", pngCheck, \
    pngRead, pngWrite, 9, 0)                                                                    \
  X(TX_FILTER_DDS, "Quellory's DDS input filter", "Windows DirectDrawSurface (DDS)", ddsCheck,  \
    ddsRead, nullptr, 0, 0)                                                                     \
  X(TX_FILTER_QTX, "Quellory's QTX filter", "Z packed DDS (QTX)", ddzCheck, ddzRead, ddzWrite,  \
    0, 0)                                                                                       \
  X(TX_FILTER_PNM, "Quellory's PNM filter", "Portable Pixmap (PNM)", pnmCheck, pnmRead,         \
    pnmWrite, 0, 0)                                                                             \
  X(TX_FILTER_DICOM, "Quellory's DICOM input filter",                                           \
    "Digital Imaging and Communications in Medicine (DICOM)", dicomCheck, dicomRead, nullptr,   \
    0, 0)

#define TX_FILTER_ENTRY(id, name, desc, probe, read, write, o0, o1) \
  txFilter{id, name, desc, probe, read, write, {o0, o1}},
constexpr size_t kFilterCount = 8;
std::array<txFilter, kFilterCount> gFilters{{TX_FILTER_LIST(TX_FILTER_ENTRY)}};
#undef TX_FILTER_ENTRY

constexpr std::array<uint32_t, kFilterCount> kProbeOrder{
    TX_FILTER_BMP, TX_FILTER_PNG, TX_FILTER_TGA,  TX_FILTER_JPEG,
    TX_FILTER_DDS, TX_FILTER_QTX, TX_FILTER_PNM, TX_FILTER_DICOM};

// The option store. The JPEG and PNG writer settings are the filters' own
// option words, so they live in the filter table.
struct Option {
  int32_t number;
  int32_t initial;
};
constexpr Option kOptions[] = {
#define TX_OPTION_ENTRY(number, initial) {number, initial},
    TX_OPTIONS(TX_OPTION_ENTRY)
#undef TX_OPTION_ENTRY
};
constexpr size_t kOptionCount = sizeof kOptions / sizeof kOptions[0];
constexpr std::array<intptr_t, kOptionCount> initialValues() {
  std::array<intptr_t, kOptionCount> v{};
  for (size_t i = 0; i < kOptionCount; ++i) v[i] = kOptions[i].initial;
  return v;
}
// The filters' option words above already hold their initial values.
std::array<intptr_t, kOptionCount> gOptionValues = initialValues();

// Disable bits for the three format options.
enum : int32_t { kNoDxt1 = 1, kNoDxt3 = 2, kNoDxt5 = 4 };
int32_t gDisabled = 0;

txFunctions gCallbacks{txIOpen, txIRead, txISize, txIClose, txIExist};
const txFunctions kDefaultCallbacks{txIOpen, txIRead, txISize, txIClose, txIExist};

std::string gPath;
bool gAlphaSwitch = true;

intptr_t* optionSlot(int32_t number) {
  switch (number) {
    case TX_OPT_JPEG_QUALITY: return &gFilters[TX_FILTER_JPEG].option[0];
    case TX_OPT_JPEG_OPTIMIZE: return &gFilters[TX_FILTER_JPEG].option[1];
    case TX_OPT_PNG_LEVEL: return &gFilters[TX_FILTER_PNG].option[0];
    default: break;
  }
  for (size_t i = 0; i < kOptionCount; ++i)
    if (kOptions[i].number == number) return &gOptionValues[i];
  return nullptr;
}

void resetOptions() {
  for (size_t i = 0; i < kOptionCount; ++i) *optionSlot(kOptions[i].number) = kOptions[i].initial;
  gDisabled = 0;
}

const txFilter* filterById(uint32_t id) {
  for (const txFilter& f : gFilters)
    if (f.id == id) return &f;
  return nullptr;
}

// Merges an alpha map into bitmap's level 0: the map's first channel
// becomes every pixel's fourth byte, for as many pixels as both hold.
void mergeAlpha(txBitmap* bm, txBitmap* alpha) {
  if (bm->bits == 24 && tx24to32(bm) != 0) return;
  if (bm->bits != 32 || !bm->image[0] || !alpha->image[0]) return;
  const size_t step = alpha->bits == 8 ? 1 : alpha->bits == 24 ? 3 : 4;
  auto* dst = static_cast<uint8_t*>(bm->image[0]);
  const auto* src = static_cast<const uint8_t*>(alpha->image[0]);
  const size_t dstSize = size_t(bm->imagesize[0] > 0 ? bm->imagesize[0] : 0);
  const size_t srcSize = size_t(alpha->imagesize[0] > 0 ? alpha->imagesize[0] : 0);
  for (size_t i = 0; 4 * i + 3 < dstSize && i * step < srcSize; ++i) dst[4 * i + 3] = src[i * step];
  bm->subtype = TX_SUB_ALPHA;
}

// Loads the alpha map with the switch off and merges it; false when no
// image came back (error 1003 set).
bool addAlpha(const char* alphaPath, txBitmap* bm) {
  gAlphaSwitch = false;
  std::string saved = gPath;
  pxBitmap alpha = txLoad(alphaPath);
  gPath = saved;
  gAlphaSwitch = true;
  if (!alpha) {
    TL_DBG("[TL][%s:%d:%s()] alpha map not found.\n", __FILE__, __LINE__, "txAddAlphaChannel");
    errSetLastError(TX_ERR_NOALPHA);
    return false;
  }
  mergeAlpha(bm, alpha);
  freeBitmap(alpha);
  return true;
}

}  // namespace

std::string alphaName(const char* path) {
  const char* dot = std::strrchr(path, '.');
  std::string name = dot ? std::string(path, size_t(dot - path)) + "_a" + dot : std::string(path) + "_a";
  if (name.size() > 511) name.resize(511);
  return name;
}

bool verbose() { return optionValue(TX_OPT_VERBOSE) != 0; }
const char* currentPath() { return gPath.c_str(); }
intptr_t& optionWord(uint32_t filter, int index) { return gFilters[filter].option[index]; }

const txFilter* filterTable(size_t* count) {
  if (count) *count = gFilters.size();
  return gFilters.data();
}

int32_t optionValue(int32_t number) {
  if (number == TX_OPT_ORDER_QUERY) number = TX_OPT_ORDER;
  intptr_t* slot = optionSlot(number);
  return slot ? int32_t(*slot) : 0;
}

void freeBitmap(pxBitmap bm) {
  if (!bm) return;
  for (void*& level : bm->image) SYS_MEM_FREE(level);
  SYS_MEM_FREE(bm->palette);
  SYS_MEM_FREE(bm);
}

BitmapPtr newBitmap(const char* desc) {
  BitmapPtr bm(static_cast<txBitmap*>(SYS_MEM_GET(sizeof(txBitmap), desc)));
  if (!bm) errSetLastError(TX_ERR_NOMEM);
  return bm;
}

namespace {
uint64_t gPixelLimit = kMaxPixelBytes;
}  // namespace

bool pixelBytes(int64_t width, int64_t height, int64_t bytesPerPixel, size_t* out) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || bytesPerPixel < 1 ||
      bytesPerPixel > 16)
    return false;
  const uint64_t n = uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel);
  if (n > gPixelLimit) return false;
  *out = size_t(n);
  return true;
}

uint8_t* allocPixels(size_t n, const char* desc) {
  auto* p = static_cast<uint8_t*>(SYS_MEM_GET(n, desc));
  if (!p) errSetLastError(TX_ERR_NOMEM);
  return p;
}

uint8_t* allocFilled(size_t n, const char* desc) {
  auto* p = static_cast<uint8_t*>(SYS_MEM_GET_RAW(n, desc));
  if (!p) errSetLastError(TX_ERR_NOMEM);
  return p;
}

bool flipRows(uint8_t* pixels, size_t rowBytes, int32_t height, const char* desc) {
  if (height < 2 || rowBytes == 0) return true;
  base::MemPtr<uint8_t> row(allocPixels(rowBytes, desc));
  if (!row) return false;
  for (int32_t j = 0; j < height / 2; ++j) {
    uint8_t* a = pixels + size_t(j) * rowBytes;
    uint8_t* b = pixels + size_t(height - 1 - j) * rowBytes;
    std::memcpy(row.get(), a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, row.get(), rowBytes);
  }
  return true;
}

void swapRedBlue(uint8_t* pixels, size_t n, size_t step) {
  if (step < 3) return;
  copyPixels(pixels, pixels, n / step, int32_t(step), true);
  // A last pixel cut short still has its first and third byte exchanged.
  const size_t tail = n % step;
  if (tail >= 3) std::swap(pixels[n - tail], pixels[n - tail + 2]);
}

namespace {

#if defined(__x86_64__) || defined(__i386__)
// Five three-byte pixels at a time with one byte shuffle; the sixteenth
// byte of each load is written back unchanged, so it works in place too.
// Returns the pixels done (the rest are left to the plain loop).
__attribute__((target("ssse3"))) size_t swap3Ssse3(uint8_t* dst, const uint8_t* src, size_t pixels) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
  size_t i = 0;
  // Each step reads and writes 16 bytes from pixel i on: stop while the
  // sixteenth is still inside the pixels.
  for (; (i + 5) * 3 + 1 <= pixels * 3; i += 5) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 3 * i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 3 * i), _mm_shuffle_epi8(v, order));
  }
  return i;
}

size_t swap3Fast(uint8_t* dst, const uint8_t* src, size_t pixels) {
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  return ssse3 ? swap3Ssse3(dst, src, pixels) : 0;
}
#else
size_t swap3Fast(uint8_t*, const uint8_t*, size_t) { return 0; }
#endif

}  // namespace

void copyPixels(uint8_t* dst, const uint8_t* src, size_t pixels, int32_t bpp, bool swap) {
  if (!swap || bpp < 3) {
    if (dst != src) std::memmove(dst, src, pixels * size_t(bpp));
    return;
  }
  // Whole words, so the compiler can keep the loops in vector registers;
  // in place (dst == src) each pixel is read before it is written.
  if (bpp == 4) {
    for (size_t i = 0; i < pixels; ++i) {
      uint32_t v;
      std::memcpy(&v, src + 4 * i, 4);
      v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
      std::memcpy(dst + 4 * i, &v, 4);
    }
    return;
  }
  size_t i = swap3Fast(dst, src, pixels);
  for (; i < pixels; ++i) {
    const uint8_t b0 = src[3 * i], b1 = src[3 * i + 1], b2 = src[3 * i + 2];
    dst[3 * i] = b2;
    dst[3 * i + 1] = b1;
    dst[3 * i + 2] = b0;
  }
}

void copyRows(uint8_t* dst, const uint8_t* src, size_t srcStride, int32_t width, int32_t height,
              int32_t bpp, bool bottomFirst, bool swap) {
  const size_t rowBytes = size_t(width) * size_t(bpp);
  for (int32_t r = 0; r < height; ++r) {
    const size_t from = size_t(bottomFirst ? height - 1 - r : r);
    copyPixels(dst + size_t(r) * rowBytes, src + from * srcStride, size_t(width), bpp, swap);
  }
}

namespace {
// Set by txLoad around a filter's read: the reader may swap as it copies.
bool gSwapWanted = false;
bool gDeliveredSwapped = false;
}  // namespace

bool swapWanted() { return gSwapWanted; }
void deliveredSwapped() { gDeliveredSwapped = true; }

bool holdsPixels(const txBitmap* bm, int32_t bytesPerPixel) {
  size_t need = 0;
  return bm->type != TX_TYPE_COMPRESSED && bm->image[0] && bm->bits == 8 * bytesPerPixel &&
         pixelBytes(bm->width, bm->height, bytesPerPixel, &need) && bm->imagesize[0] >= 0 &&
         size_t(bm->imagesize[0]) >= need;
}

OutFile::OutFile(const char* path) : path_(path), file_(path ? SYS_FileOpen(path, SYS_FILE_WRITE) : nullptr) {}

OutFile::~OutFile() { discard(); }

bool OutFile::keep() {
  if (!file_) return false;
  if (failed_) {
    discard();
    return false;
  }
  const bool closed = SYS_FileClose(file_) == 0;
  file_ = nullptr;
  if (!closed) removeWritten(path_);
  return closed;
}

void OutFile::discard() {
  if (!file_) return;
  // The close clears the word; the writer's code is put back after it.
  const int32_t code = errPeekLastError();
  SYS_FileClose(file_);
  file_ = nullptr;
  removeWritten(path_);
  errSetLastError(code);
}

void removeWritten(const char* path) {
  // Archives refuse writes, so a written file is a loose file: at its path,
  // or inside a mounted folder that holds the name, where it stays (the
  // path then names no loose file). Out of memory, it stays too.
  try {
    if (path) plat::removeFile(path);
  } catch (const std::bad_alloc&) {
  }
}

bool OutFile::write(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  while (n > 0 && !failed_) {
    const int32_t chunk = int32_t(n > (1u << 30) ? (1u << 30) : n);
    // The file layer answers 0 for a complete write, -1 otherwise.
    if (SYS_FileWrite(file_, p, chunk) < 0) failed_ = true;
    p += chunk;
    n -= size_t(chunk);
  }
  return !failed_;
}

namespace testing {
void setPixelLimit(uint64_t bytes) { gPixelLimit = bytes ? std::min(bytes, kMaxPixelBytes) : kMaxPixelBytes; }

void reset() {
  resetOptions();
  setJpegOutputCap(0);
  setPixelLimit(0);
  gCallbacks = kDefaultCallbacks;
  gAlphaSwitch = true;
  gPath.clear();
}
}  // namespace testing

}  // namespace tl

using namespace tl;

int32_t txInit(pxFunctions functions) {
  errClear();
  gCallbacks = functions ? *functions : kDefaultCallbacks;
  *optionSlot(TX_OPT_VERBOSE) = SYS_CfgFlag("debug-tl") ? 1 : 0;
  if (SYS_CfgFlag("disable-dxt1")) gDisabled |= kNoDxt1;
  if (SYS_CfgFlag("disable-dxt3")) gDisabled |= kNoDxt3;
  if (SYS_CfgFlag("disable-dxt5")) gDisabled |= kNoDxt5;
  return 0;
}

pxBitmap txLoad(const char* path) {
  errClear();
  if (!path) {
    errSetLastError(TX_ERR_ARG);
    return nullptr;
  }
  gPath = path;
  TL_DBG("[TL][%s:%d:%s()] Load bitmap: %s\n", SYS_POS, path);

  if (!gCallbacks.fOpen || !gCallbacks.fRead || !gCallbacks.fFSize || !gCallbacks.fClose) {
    errSetLastError(TX_ERR_ARG);
    return nullptr;
  }
  if (gCallbacks.fOpen(path) != 0) {
    int32_t code = errGetLastError();
    TL_DBG("[TL][%s:%d:%s()]  ! unable to open texture (%s).\n", SYS_POS, path);
    errSetLastError(code ? code : TX_ERR_OPEN);
    return nullptr;
  }
  base::MemPtr<uint8_t> contents(static_cast<uint8_t*>(gCallbacks.fRead()));
  const int32_t readCode = errGetLastError();
  const int32_t fileSize = gCallbacks.fFSize();
  // Closed whether or not the read worked, so a failed read leaves no file
  // open behind it.
  gCallbacks.fClose();
  if (!contents) {
    TL_DBG("[TL][%s:%d:%s()]  ! unable to read texture (%s).\n", SYS_POS, path);
    errSetLastError(readCode ? readCode : TX_ERR_READ);
    return nullptr;
  }
  // A callback's block may be smaller than the size it reports; the memory
  // manager knows the block's real length.
  size_t size = fileSize > 0 ? size_t(fileSize) : 0;
  const int32_t held = SYS_MemSize(contents.get());
  if (held >= 0 && size_t(held) < size) size = size_t(held);

  const txFilter* filter = nullptr;
  for (uint32_t id : kProbeOrder) {
    const txFilter* f = filterById(id);
    if (f && f->probe && f->probe(contents.get(), size) == 0) {
      filter = f;
      break;
    }
  }
  errClear();
  if (!filter) {
    errSetLastError(TX_ERR_FORMAT);
    return nullptr;
  }
  TL_DBG("[TL][%s:%d:%s()] type: %s\n", SYS_POS, filter->description);

  // An alpha map keeps the file's order: its first channel is the alpha.
  gSwapWanted = gAlphaSwitch && optionValue(TX_OPT_ORDER) != TX_TYPE_BGR;
  gDeliveredSwapped = false;
  BitmapPtr bm;
  {
    const HiddenTail hidden(contents.get(), size, held);
    bm.reset(filter->read(contents.get(), size));
  }
  const bool delivered = gDeliveredSwapped;
  gSwapWanted = gDeliveredSwapped = false;
  contents.reset();
  if (!bm) {
    if (errPeekLastError() == 0) errSetLastError(TX_ERR_FORMAT);
    return nullptr;
  }
  bm->filter = int32_t(filter->id);
  TL_DBG("[TL][%s:%d:%s()] size: %dx%d bits: %d\n", SYS_POS, bm->width, bm->height, bm->bits);
  TL_DBG("[TL][%s:%d:%s()] imagesize: %u\n", SYS_POS, uint32_t(bm->imagesize[0]));

  if (!gAlphaSwitch || bm->type == TX_TYPE_COMPRESSED) return bm.release();

  addAlpha(alphaName(path).c_str(), bm.get());
  TL_DBG("[TL][%s:%d:%s()] ---\n", SYS_POS);

  if (bm->type != optionValue(TX_OPT_ORDER) && !delivered) txSwapRB(bm.get());

  if (optionValue(TX_OPT_FLIP)) {
    TL_DBG("[TL][%s:%d:%s()] Horizontal flipping.\n", SYS_POS);
    const size_t rowBytes = size_t(bm->width) * size_t(bm->bits / 8);
    if (bm->image[0] && size_t(bm->height) * rowBytes <= size_t(bm->imagesize[0]) &&
        !flipRows(static_cast<uint8_t*>(bm->image[0]), rowBytes, bm->height,
                  "txLoad: flipping")) {
      errSetLastError(TX_ERR_NOMEM);
      return nullptr;
    }
  }

  const int32_t quality = optionValue(TX_OPT_QUALITY);
  if (quality != 0 && bm->levels <= 1) {
    const int shift = quality == 1 ? 1 : 2;
    const int32_t w = std::max(1, bm->width >> shift);
    const int32_t h = std::max(1, bm->height >> shift);
    if (txScale(bm.get(), w, h) != 0) return nullptr;
  }
  return bm.release();
}

int32_t txSave(uint32_t filterId, const char* path, pxBitmap bitmap) {
  errClear();
  for (const txFilter& f : gFilters) {
    if (f.id != filterId) continue;
    TL_DBG("[TL][%s:%d:%s()]  ! saving with %s\n", SYS_POS, f.name);
    if (!f.write) continue;
    if (!bitmap || !path) {
      errSetLastError(TX_ERR_ARG);
      return -1;
    }
    int32_t r = f.write(path, bitmap);
    if (r != 0) TL_DBG("[TL][%s:%d:%s()]  ! returned with error, code: %d\n", SYS_POS, errPeekLastError());
    return r;
  }
  TL_DBG("[TL][%s:%d:%s()]  ! unknown format.\n", SYS_POS);
  errSetLastError(TX_ERR_FORMAT);
  return -1;
}

int32_t txFree(pxBitmap* bitmap) {
  errClear();
  if (!bitmap || !*bitmap) {
    errSetLastError(TX_ERR_ARG);
    return -1;
  }
  freeBitmap(*bitmap);
  *bitmap = nullptr;
  return 0;
}

int32_t txAddAlphaChannel(const char* path, pxBitmap bitmap) {
  errClear();
  if (!path || !bitmap) {
    errSetLastError(TX_ERR_ARG);
    return -1;
  }
  // S3TC blocks have no pixels to put alpha bytes into; widening them as if
  // they were colour would ruin the record.
  if (bitmap->type == TX_TYPE_COMPRESSED) {
    errSetLastError(TX_ERR_DEPTH);
    return -1;
  }
  return addAlpha(path, bitmap) ? 0 : -1;
}

pxBitmap txCreateDummy(int32_t kind, int32_t width, int32_t height) {
  errClear();
  static constexpr int32_t kBits[] = {24, 24, 32, 8};
  size_t bytes = 0;
  if (kind < 0 || kind > 3 || !pixelBytes(width, height, kBits[kind] / 8, &bytes)) {
    errSetLastError(TX_ERR_ARG);
    return nullptr;
  }
  BitmapPtr bm = newBitmap("txCreateDummy: struct");
  if (!bm) return nullptr;
  bm->image[0] = allocPixels(bytes, "txCreateDummy: buffer");
  if (!bm->image[0]) return nullptr;
  bm->type = kind;
  bm->subtype = kind;
  bm->width = width;
  bm->height = height;
  bm->bits = kBits[kind];
  bm->levels = 1;
  bm->imagesize[0] = int32_t(bytes);
  return bm.release();
}

pxBitmap txDup(pxBitmap bitmap) {
  errClear();
  if (!bitmap) {
    errSetLastError(TX_ERR_NOBITMAP);
    return nullptr;
  }
  BitmapPtr copy = newBitmap("txDup: struct");
  if (!copy) return nullptr;
  *copy = *bitmap;
  copy->palette = nullptr;
  for (void*& level : copy->image) level = nullptr;
  // Every level and the palette are copied, so the copy shares no buffer.
  for (int i = 0; i < TX_MAX_LEVELS; ++i) {
    if (!bitmap->image[i] || bitmap->imagesize[i] <= 0) continue;
    const size_t n = size_t(bitmap->imagesize[i]);
    uint8_t* p = allocPixels(n, "txDup: bitmap");
    if (!p) return nullptr;
    std::memcpy(p, bitmap->image[i], n);
    copy->image[i] = p;
  }
  if (bitmap->palette) {
    const int32_t n = SYS_MemSize(bitmap->palette);
    if (n > 0) {
      uint8_t* p = allocPixels(size_t(n), "txDup: palette");
      if (!p) return nullptr;
      std::memcpy(p, bitmap->palette, size_t(n));
      copy->palette = p;
    }
  }
  return copy.release();
}

int32_t txSwapRB(pxBitmap bitmap) {
  errClear();
  if (!bitmap) {
    errSetLastError(TX_ERR_ARG);
    return -1;
  }
  if (bitmap->bits < 24 || bitmap->type == TX_TYPE_COMPRESSED) {
    errSetLastError(TX_ERR_FORMAT);
    return -1;
  }
  const size_t step = size_t(bitmap->bits / 8);
  for (int i = 0; i < TX_MAX_LEVELS; ++i)
    if (bitmap->image[i] && bitmap->imagesize[i] > 0)
      swapRedBlue(static_cast<uint8_t*>(bitmap->image[i]), size_t(bitmap->imagesize[i]), step);
  return 0;
}

int32_t txOptions(int32_t number, int32_t value) {
  errClear();
  if (number == TX_OPT_ORDER_QUERY) return optionValue(TX_OPT_ORDER);
  intptr_t* slot = optionSlot(number);
  if (!slot) {
    errSetLastError(TX_ERR_ARG);
    return -1;
  }
  if ((number == TX_GL_DXT1 && (gDisabled & kNoDxt1)) ||
      (number == TX_GL_DXT3 && (gDisabled & kNoDxt3)) ||
      (number == TX_GL_DXT5 && (gDisabled & kNoDxt5)))
    return 0;
  *slot = value;
  if (number == TX_OPT_QUALITY)
    SYS_DbgMessage(SYS_LOG_NORMAL, "[TL][%s:%d:%s()] Set texture quality: %d\n", SYS_POS, value);
  return 0;
}

int32_t txGetBits(pxBitmap bitmap) {
  errClear();
  return bitmap ? bitmap->bits : 0;
}

void* txGetImage(pxBitmap bitmap, int32_t level) {
  if (!bitmap || level < 0 || level >= TX_MAX_LEVELS) return nullptr;
  return bitmap->image[level];
}

int32_t txGetImageSize(pxBitmap bitmap, int32_t level) {
  if (!bitmap || level < 0 || level >= TX_MAX_LEVELS) return 0;
  return bitmap->imagesize[level];
}

int32_t txGetError() { return errGetLastError(); }

int32_t txVersion() {
  errClear();
  return 96;
}
