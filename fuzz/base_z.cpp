// Fuzzes block inflation: any bytes, with the length they really have.
#include <cstddef>
#include <cstdint>

#include "base/base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  void* out = nullptr;
  uint32_t n = 0;
  if (SYS_ZUncompressLen(data, size, &out, &n) == 0) SYS_MEM_FREE(out);
  return 0;
}
