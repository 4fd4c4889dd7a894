// Fuzzes txLoad from memory over every format, recognised by content.
#include "tl_fuzz.h"

namespace {
constexpr char kMagic[] = "";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tlfuzz::loadFuzzed(std::string_view(kMagic, sizeof kMagic - 1), data, size);
}
