// Fuzzes txLoad from memory behind a PNG file's magic, so the fuzzer starts
// inside that reader; then reads the same file with pngRead and with the
// reader as it was while libpng ran every chunk through its own handler
// (tests/tl/png_reference.h), and traps when the two differ in pixels or in
// the error code.
#include "tests/tl/png_reference.h"
#include "tl_fuzz.h"

namespace {
constexpr char kMagic[] = "\x89PNG\r\n\x1a\n";

void compareWithReference(const uint8_t* data, size_t size) {
  std::vector<uint8_t> file(kMagic, kMagic + sizeof kMagic - 1);
  file.insert(file.end(), data + 1, data + size);
  const tltest::pngref::Result want = tltest::pngref::decode(file.data(), file.size(), tlfuzz::kPixelLimit);
  if (want.capped) return;  // the reference had no answer
  pxBitmap bm = pngRead(file.data(), file.size());
  const bool same = tltest::pngref::ofReader(bm, errGetLastError()) == want;
  if (bm) txFree(&bm);
  if (!same) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tlfuzz::loadFuzzed(std::string_view(kMagic, sizeof kMagic - 1), data, size);
  if (size >= 1) compareWithReference(data, size);
  return 0;
}
