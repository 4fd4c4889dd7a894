// Fuzzes txLoad from memory behind the DICOM preamble (128 zero bytes and "DICM"), so the fuzzer starts inside that reader.
#include "tl_fuzz.h"

namespace {
constexpr char kMagic[] =
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"
    "DICM";
static_assert(sizeof kMagic - 1 == 132);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tlfuzz::loadFuzzed(std::string_view(kMagic, sizeof kMagic - 1), data, size);
}
