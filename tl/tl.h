// The texture loader's public edge: the image record, the file callbacks,
// loading (format chosen by content), saving, the option store, the pixel
// converters and the format filters' own entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int32_t TX_MAX_LEVELS = 13;

using TImageSizeArray = int32_t[TX_MAX_LEVELS];
using TImageArray = void* [TX_MAX_LEVELS];

// One image: up to 13 levels of pixels, level 0 first, rows top first.
struct txBitmap {
  int32_t type;     // 0 blue first, 1 red first, 5 still S3TC-compressed
  int32_t subtype;  // 0/1 colour, 2 with alpha, 3 grey, 4 palette, -1 unknown; or the GL format
  int32_t filter;   // id of the filter that read it
  uint32_t fourcc;  // "DXT1"/"DXT3"/"DXT5" as a little-endian word, 0 otherwise
  int32_t width;
  int32_t height;
  int32_t bits;
  int32_t levels;
  void* palette;
  TImageSizeArray imagesize;
  TImageArray image;
};
using pxBitmap = txBitmap*;

// The five file callbacks. fRead returns the whole opened file in a new
// tagged block (the loader frees it with the memory manager).
struct txFunctions {
  int32_t (*fOpen)(const char* path);
  void* (*fRead)();
  int32_t (*fFSize)();
  void (*fClose)();
  int32_t (*fFExist)(const char* path);
};
using pxFunctions = txFunctions*;

// A format filter. The probe gets the contents and their size and returns
// 0 for its own format; the reader gets the contents (padded with zeros
// past size) and their size.
struct txFilter {
  uint32_t id;
  const char* name;
  const char* description;
  int32_t (*probe)(const uint8_t* contents, size_t size);
  pxBitmap (*read)(const uint8_t* contents, size_t size);
  int32_t (*write)(const char* path, pxBitmap bitmap);
  intptr_t option[2];
};

// Filter ids.
enum : uint32_t {
  TX_FILTER_TGA = 0,
  TX_FILTER_JPEG = 1,
  TX_FILTER_BMP = 2,
  TX_FILTER_PNG = 3,
  TX_FILTER_DDS = 4,
  TX_FILTER_QTX = 5,
  TX_FILTER_PNM = 6,
  TX_FILTER_DICOM = 7,
};

// Values of type and subtype.
enum : int32_t {
  TX_TYPE_BGR = 0,
  TX_TYPE_RGB = 1,
  TX_TYPE_COMPRESSED = 5,
  TX_SUB_COLOR = 0,
  TX_SUB_COLOR_SWAPPED = 1,
  TX_SUB_ALPHA = 2,
  TX_SUB_GREY = 3,
  TX_SUB_PALETTE = 4,
  TX_SUB_UNKNOWN = -1,
  TX_GL_DXT1 = 0x83F0,
  TX_GL_DXT3 = 0x83F2,
  TX_GL_DXT5 = 0x83F3,
};

// Error codes of the loader and its filters.
enum : int32_t {
  TX_ERR_OPEN = 1,
  TX_ERR_READ = 3,
  TX_ERR_NOMEM = 5,
  TX_ERR_ARG = 10,
  TX_ERR_FORMAT = 1000,   // no filter recognises the contents, no filter to save with
  TX_ERR_NOBITMAP = 1001, // txDup of nothing
  TX_ERR_SHORT = 1002,    // the file holds less than its header announces
  TX_ERR_NOALPHA = 1003,  // alpha map not found
  TX_ERR_DEPTH = 1004,    // unsupported depth, layout or compression
  TX_ERR_LAYOUT = 1005,   // a layout that a writer does not take
  TX_ERR_PNGSTRUCT = 10000,
};

// The option store: (number, initial value). Number 12 is read-only and
// answers option 3; the format options take the GL format numbers.
#define TX_OPTIONS(X)  \
  X(0, 1)     /* QTX may keep S3TC levels compressed */ \
  X(1, 0)     /* verbose logging ("debug-tl") */ \
  X(2, 0)     /* texture quality: 0 full, 1 half, 2 quarter */ \
  X(3, 0)     /* wanted byte order: 0 blue first, 1 red first */ \
  X(4, 0)     /* flip loaded images */ \
  X(5, 1)     /* JPEG writer: force baseline */ \
  X(6, 1)     /* JPEG writer: progressive */ \
  X(7, 100)   /* JPEG writer: optimised Huffman coding */ \
  X(8, 0)     /* JPEG writer: smoothing */ \
  X(9, 75)    /* JPEG writer: quality */ \
  X(11, 9)    /* PNG writer: compression level */ \
  X(0x83F0, 0) /* the renderer takes DXT1 */ \
  X(0x83F2, 0) /* the renderer takes DXT3 */ \
  X(0x83F3, 0) /* the renderer takes DXT5 */

enum : int32_t {
  TX_OPT_QTX_KEEP = 0,
  TX_OPT_VERBOSE = 1,
  TX_OPT_QUALITY = 2,
  TX_OPT_ORDER = 3,
  TX_OPT_FLIP = 4,
  TX_OPT_JPEG_BASELINE = 5,
  TX_OPT_JPEG_PROGRESSIVE = 6,
  TX_OPT_JPEG_OPTIMIZE = 7,
  TX_OPT_JPEG_SMOOTHING = 8,
  TX_OPT_JPEG_QUALITY = 9,
  TX_OPT_PNG_LEVEL = 11,
  TX_OPT_ORDER_QUERY = 12,
};

// The loader.
int32_t txInit(pxFunctions functions);
pxBitmap txLoad(const char* path);
int32_t txSave(uint32_t filter, const char* path, pxBitmap bitmap);
int32_t txFree(pxBitmap* bitmap);
int32_t txAddAlphaChannel(const char* path, pxBitmap bitmap);
pxBitmap txCreateDummy(int32_t kind, int32_t width, int32_t height);
pxBitmap txDup(pxBitmap bitmap);
int32_t txSwapRB(pxBitmap bitmap);
int32_t txOptions(int32_t number, int32_t value);
int32_t txGetBits(pxBitmap bitmap);
void* txGetImage(pxBitmap bitmap, int32_t level);
int32_t txGetImageSize(pxBitmap bitmap, int32_t level);
int32_t txGetError();
int32_t txVersion();

// The default callbacks over the file layer.
int32_t txIOpen(const char* path);
void* txIRead();
int32_t txISize();
void txIClose();
int32_t txIExist(const char* path);

// Pixel conversion and scaling (level 0 only).
int32_t tx32to24(pxBitmap bitmap);
int32_t tx24to32(pxBitmap bitmap);
int32_t tx24to8(pxBitmap bitmap, int32_t channel);
int32_t tx8to24(pxBitmap bitmap);
pxBitmap txIntensity(pxBitmap bitmap, int32_t weighted);
void txPal8to24(const uint8_t* indices, uint8_t* output, int32_t count, const uint8_t* palette);
int32_t txScale(pxBitmap bitmap, int32_t width, int32_t height);
int32_t txInvert(pxBitmap bitmap);

// The filters' entry points.
int32_t tgaCheck(const uint8_t* contents, size_t size);
pxBitmap tgaRead(const uint8_t* contents, size_t size);
int32_t tgaWrite(const char* path, pxBitmap bitmap);
int32_t bmpCheck(const uint8_t* contents, size_t size);
pxBitmap bmpRead(const uint8_t* contents, size_t size);
int32_t pnmCheck(const uint8_t* contents, size_t size);
pxBitmap pnmRead(const uint8_t* contents, size_t size);
int32_t pnmWrite(const char* path, pxBitmap bitmap);
int32_t dicomCheck(const uint8_t* contents, size_t size);
pxBitmap dicomRead(const uint8_t* contents, size_t size);
int32_t pngCheck(const uint8_t* contents, size_t size);
pxBitmap pngRead(const uint8_t* contents, size_t size);
int32_t pngWrite(const char* path, pxBitmap bitmap);
int32_t jpegCheck(const uint8_t* contents, size_t size);
pxBitmap jpegRead(const uint8_t* contents, size_t size);
int32_t jpegWrite(const char* path, pxBitmap bitmap);
int32_t JPGWRITE(const char* path, const uint8_t* pixels, int32_t width, int32_t height,
                 int32_t components);
int32_t ddsCheck(const uint8_t* contents, size_t size);
pxBitmap ddsRead(const uint8_t* contents, size_t size);
int32_t ddzCheck(const uint8_t* contents, size_t size);
pxBitmap ddzRead(const uint8_t* contents, size_t size);
int32_t ddzWrite(const char* path, pxBitmap bitmap);
void dxt1Decompress(const uint8_t* blocks, uint8_t* output, int32_t width, int32_t height,
                    int32_t bits);
void dxt3Decompress(const uint8_t* blocks, uint8_t* output, int32_t width, int32_t height,
                    int32_t bits);
void dxt5Decompress(const uint8_t* blocks, uint8_t* output, int32_t width, int32_t height,
                    int32_t bits);

namespace tl {

// The table of filters, in id order, and the probe order.
const txFilter* filterTable(size_t* count);

// Files held in memory, served through txFunctions: put a name's bytes,
// then txInit(tl::memoryFunctions()) and txLoad the name.
void memoryPut(std::string_view name, std::span<const uint8_t> bytes);
void memoryClear();
pxFunctions memoryFunctions();

// An option's current value (any number txOptions stores; 12 answers 3).
int32_t optionValue(int32_t number);

namespace testing {
// Options, disable bits and callbacks back to their initial state.
void reset();
// The encoded JPEG's largest size in memory (0: no limit); an encode that
// would grow past it fails as if memory ran out. reset() clears it.
void setJpegOutputCap(size_t bytes);
// The largest pixel buffer a reader accepts (0: the built-in bound, which
// it never exceeds): a file whose header claims more is refused before any
// decoding, as a fuzz target wants. reset() restores the built-in bound.
void setPixelLimit(uint64_t bytes);
}  // namespace testing

}  // namespace tl
