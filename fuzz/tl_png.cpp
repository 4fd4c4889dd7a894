// Fuzzes txLoad from memory behind a PNG file's magic, so the fuzzer starts inside that reader.
#include "tl_fuzz.h"

namespace {
constexpr char kMagic[] = "\x89PNG\r\n\x1a\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tlfuzz::loadFuzzed(std::string_view(kMagic, sizeof kMagic - 1), data, size);
}
