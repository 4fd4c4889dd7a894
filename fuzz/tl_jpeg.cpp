// Fuzzes txLoad from memory behind a JPEG file's magic, so the fuzzer starts inside that reader.
#include "tl_fuzz.h"

namespace {
constexpr char kMagic[] = "\xFF\xD8\xFF\xE0\x00\x10JFIF\x00";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tlfuzz::loadFuzzed(std::string_view(kMagic, sizeof kMagic - 1), data, size);
}
