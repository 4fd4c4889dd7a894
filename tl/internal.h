// Helpers shared by the loader and its filters: bounded reads of the file
// contents, record allocation with size limits, row flips, the verbose log
// and a small writer over the file layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "base/base.h"
#include "tl/tl.h"

// Routine lines of the loader, written only with "debug-tl".
#define TL_DBG(...)                                                       \
  do {                                                                    \
    if (::tl::verbose()) SYS_DbgMessage(SYS_LOG_NORMAL, __VA_ARGS__);     \
  } while (0)

namespace tl {

// Largest side and pixel buffer any reader accepts: beyond every texture a
// renderer takes, and small enough that a hostile header cannot make the
// loader ask for gigabytes.
inline constexpr int64_t kMaxSide = 16384;
inline constexpr uint64_t kMaxPixelBytes = uint64_t(1) << 28;

bool verbose();
// The alpha map's name: "_a" before the last dot, or appended when there is
// none (at most 511 characters).
std::string alphaName(const char* path);
const char* currentPath();
intptr_t& optionWord(uint32_t filter, int index);

// The contents of a file with bounds-checked little-endian reads.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t size() const { return size_; }
  const uint8_t* data() const { return data_; }
  bool has(size_t off, size_t n) const { return off <= size_ && n <= size_ - off; }
  uint8_t u8(size_t off) const { return has(off, 1) ? data_[off] : 0; }
  uint16_t u16(size_t off) const {
    return has(off, 2) ? uint16_t(data_[off] | data_[off + 1] << 8) : 0;
  }
  uint32_t u32(size_t off) const {
    if (!has(off, 4)) return 0;
    return uint32_t(data_[off]) | uint32_t(data_[off + 1]) << 8 | uint32_t(data_[off + 2]) << 16 |
           uint32_t(data_[off + 3]) << 24;
  }
  bool matches(size_t off, std::string_view text) const {
    return has(off, text.size()) && std::memcmp(data_ + off, text.data(), text.size()) == 0;
  }

 private:
  const uint8_t* data_;
  size_t size_;
};

// The block a read callback hands the loader: twice n bytes and a pad,
// room for n bytes of contents (left unset for the callback to fill), then
// at least 256 zeros, so a probe that looks past the end of a short file
// finds zeros (DICOM looks at 132 bytes); the rest is left unset, as the
// readers keep to the size they are given. Null with error 5 when memory
// ran out.
uint8_t* contentsBlock(size_t n);

// Frees a record and all its buffers; leaves the last error alone.
void freeBitmap(pxBitmap bm);

struct BitmapDeleter {
  void operator()(txBitmap* bm) const noexcept { freeBitmap(bm); }
};
using BitmapPtr = std::unique_ptr<txBitmap, BitmapDeleter>;

// A new zeroed record (tagged with desc), or null with error 5.
BitmapPtr newBitmap(const char* desc);

// Width x height x bytes per pixel when both sides are 1..kMaxSide and the
// product is within kMaxPixelBytes (or the lower limit a fuzz target set);
// else false.
bool pixelBytes(int64_t width, int64_t height, int64_t bytesPerPixel, size_t* out);

// A new tagged block of n bytes, or null with error 5 set.
uint8_t* allocPixels(size_t n, const char* desc);
// The same, its bytes left unset: for a buffer the caller fills whole.
uint8_t* allocFilled(size_t n, const char* desc);

// Exchanges rows j and height-1-j for j below height/2; false (error 5)
// when the row buffer cannot be had.
bool flipRows(uint8_t* pixels, size_t rowBytes, int32_t height, const char* desc);

// Exchanges the first and third byte of every step-byte pixel of n bytes.
void swapRedBlue(uint8_t* pixels, size_t n, size_t step);

// Copies `pixels` pixels of bpp bytes, exchanging the first and third byte
// of each on the way when swap is set (and bpp is 3 or 4).
void copyPixels(uint8_t* dst, const uint8_t* src, size_t pixels, int32_t bpp, bool swap);

// Copies height rows of width x bpp bytes, the file's rows srcStride apart,
// into dst top first with no gap between rows: in one pass, turning the
// rows over when the file stores them bottom first and exchanging red and
// blue when swap is set.
void copyRows(uint8_t* dst, const uint8_t* src, size_t srcStride, int32_t width, int32_t height,
              int32_t bpp, bool bottomFirst, bool swap);

// The byte order txLoad will want of a blue-first reader's pixels. While
// txLoad runs a filter's read, a reader of blue-first colour may deliver
// the pixels red first straight away when swapWanted() says so, and must
// then call deliveredSwapped(); txLoad skips its own swap for that record.
// Outside txLoad (and for an alpha map) readers deliver what the file holds.
bool swapWanted();
void deliveredSwapped();

// Bytes a pixel takes in a plain colour (0, 1), alpha (2) or grey (3)
// record, as the writers store them; 0 for any other subtype.
inline int32_t subtypeBytes(int32_t subtype) {
  switch (subtype) {
    case TX_SUB_COLOR: case TX_SUB_COLOR_SWAPPED: return 3;
    case TX_SUB_ALPHA: return 4;
    case TX_SUB_GREY: return 1;
    default: return 0;
  }
}

// True when level 0 holds at least width x height x bytes per pixel bytes
// of a plain (not compressed) layout.
bool holdsPixels(const txBitmap* bm, int32_t bytesPerPixel);

// A file being written through the file layer. A writer keeps the file
// once it has written all of it; a file that is not kept (a write or the
// close failed, or the writer gave up after opening it) is removed, so a
// save that fails leaves no file, whole or cut short, at its path. Closing
// and removing leave the last-error word as the writer set it. The path
// must outlive the object.
class OutFile {
 public:
  explicit OutFile(const char* path);
  // An open file that was not kept is closed and removed.
  ~OutFile();
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;
  bool ok() const { return file_ != nullptr; }
  bool write(const void* data, size_t n);
  // Closes the file: true when every write and the close itself succeeded
  // (the stream's last bytes reach the file only then); otherwise the file
  // is removed and the writer reports its failure after this call.
  bool keep();

 private:
  void discard();

  const char* path_ = nullptr;
  SYS_File_p file_ = nullptr;
  bool failed_ = false;
};

// Removes a file a writer made; nothing when it is not there.
void removeWritten(const char* path);

// The FourCC's name: "DXT1", "DXT3", "DXT5" or "unknown".
const char* fourccName(uint32_t fourcc);

// The FourCC words.
inline constexpr uint32_t fourcc(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}
inline constexpr uint32_t kDXT1 = fourcc('D', 'X', 'T', '1');
inline constexpr uint32_t kDXT3 = fourcc('D', 'X', 'T', '3');
inline constexpr uint32_t kDXT5 = fourcc('D', 'X', 'T', '5');

// S3TC helpers shared by the DDS and QTX readers.
struct S3tcFormat {
  int32_t glFormat;    // 0x83F0, 0x83F2, 0x83F3
  int32_t blockBytes;  // 8 or 16
  int32_t bits;        // 24 or 32
  void (*decode)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t);
};
// The format of a FourCC, or null for an unknown one.
const S3tcFormat* s3tcFormat(uint32_t fourcc);
// Bytes of the blocks of a w x h level.
size_t s3tcLevelBytes(int32_t w, int32_t h, int32_t blockBytes);
// Bytes the decoded pixels of a w x h level take (at least 64).
size_t decodedLevelBytes(int32_t w, int32_t h, int32_t bits);
// Fills the record of an S3TC reader: the first kept level's size (the
// file's sides shifted by the dropped levels), depth, level count and
// either the compressed layout or decoded RGB/RGBA.
void finishS3tc(txBitmap* bm, const S3tcFormat* format, int32_t width, int32_t height,
                int32_t dropped, int32_t kept, bool keep);
// How many levels the texture quality drops from a file of `levels` levels:
// none for a single level, and never all of them.
int32_t droppedLevels(int32_t levels);

}  // namespace tl
