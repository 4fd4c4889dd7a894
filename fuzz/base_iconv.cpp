// Fuzzes the character-set conversion: the first two bytes choose the set and
// the form (known ones and not), the third the output room, the rest is the
// text.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/base.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int32_t set = data[0] % 20;
  const int32_t form = 28 + data[1] % 5;
  const size_t textSize = size - 3;
  // Room from nothing to more than enough, so the too-small case is reached.
  std::vector<uint8_t> out(size_t(data[2]) * textSize / 64 + 1);
  int32_t written = -1;
  SYS_IConvToUCS(set, form, data + 3, int32_t(textSize), out.data(), int32_t(out.size()), &written);
  return 0;
}
