// The loader's default file callbacks over the file layer. They hold at most
// one open file; the loader closes it after reading. A missing file is
// refused by its size before anything is opened, so it never reaches the
// file layer's error callback.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tl/internal.h"

namespace tl {
namespace {

// Zeros right after the contents: room for every probe past the end of a
// short file (DICOM looks at 132 bytes). The readers keep to the size they
// are given, so the rest of the second half is left as it comes.
constexpr size_t kProbePad = 256;

SYS_File_p gFile = nullptr;
int32_t gSize = 0;

}  // namespace

uint8_t* contentsBlock(size_t n) {
  auto* block = static_cast<uint8_t*>(SYS_MEM_GET_RAW(2 * n + kProbePad, "txIRead"));
  if (!block) {
    errSetLastError(TX_ERR_NOMEM);
    return nullptr;
  }
  // Zeroing the whole second half cost a pass over the file's size for
  // bytes nothing reads; only the pad the probes may look into is zeroed.
  std::memset(block + n, 0, kProbePad);
  return block;
}

}  // namespace tl

using namespace tl;

int32_t txIOpen(const char* path) {
  errClear();
  txIClose();
  const int32_t size = path ? SYS_FileSize(path) : -1;
  if (size < 0) {
    errSetLastError(TX_ERR_OPEN);
    return -1;
  }
  SYS_File_p f = SYS_FileOpen(path, 0);
  if (!f) {
    errSetLastError(TX_ERR_OPEN);
    return -1;
  }
  gFile = f;
  gSize = size;
  return 0;
}

void* txIRead() {
  errClear();
  if (!gFile || gSize < 0) {
    errSetLastError(TX_ERR_OPEN);
    return nullptr;
  }
  const size_t n = size_t(gSize);
  uint8_t* block = contentsBlock(n);
  if (!block) return nullptr;
  const int32_t got = n ? SYS_FileRead(gFile, block, gSize) : 0;
  if (got != gSize) {
    std::printf("! %s\n", std::strerror(errno));
    SYS_MEM_FREE(block);
    errSetLastError(TX_ERR_READ);
    return nullptr;
  }
  return block;
}

int32_t txISize() { return gSize; }

void txIClose() {
  if (gFile) SYS_FileClose(gFile);
  gFile = nullptr;
  gSize = 0;
}

int32_t txIExist(const char* path) { return SYS_FileSize(path); }
