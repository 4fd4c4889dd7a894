// Fuzzes txLoad from memory behind the PNM magic letter (the digit and the line feed are the fuzzer's), so the fuzzer starts inside that reader.
#include "tl_fuzz.h"

namespace {
constexpr char kMagic[] = "P";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tlfuzz::loadFuzzed(std::string_view(kMagic, sizeof kMagic - 1), data, size);
}
