// Fuzzes txLoad from memory behind one of the TGA headers the probe takes
// (colour, grey or colour-mapped, picked by the second input byte), so the
// fuzzer starts inside that reader; the image-ID length is the fuzzer's.
#include "tl_fuzz.h"

namespace {
constexpr std::string_view kHeads[] = {
    std::string_view("\x02\0\0\0\0\0", 6),  // colour, no colour map
    std::string_view("\x03\0\0\0\0\0", 6),  // grey
    std::string_view("\x01\0\0\0", 4),        // colour-mapped, first entry 0
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // data[0] options, data[1] the header kind, data[2] the image-ID length;
  // the probe's bytes follow the ID length, then the rest of the file.
  const std::string_view head = kHeads[data[1] % 3];
  std::string magic(1, char(data[2]));
  magic += data[1] % 3 == 2 ? '\x01' : '\0';
  magic += head;
  std::vector<uint8_t> input{data[0]};
  input.insert(input.end(), data + 3, data + size);
  return tlfuzz::loadFuzzed(magic, input.data(), input.size());
}
