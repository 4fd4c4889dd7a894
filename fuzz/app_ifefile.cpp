// The layer-file reader over a path: the file layer's text-mode line reads
// (the input sits in a memory file, so nothing is written to disk per
// input), then key evaluation of what was read. Textures are not resolved.
#include <cstddef>
#include <cstdint>

#include "base_memfile.h"
#include "ife_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzmem::MemFile input(data, size);
  if (!input.ok()) return 0;
  SYS_File_p f = SYS_FileOpen(input.path().c_str(), SYS_FILE_TEXT);
  if (!f) return 0;
  ife_interface iface{};
  const int32_t rc = app::ife::parse(app::ife::FileLines(f), iface, nullptr, nullptr);
  SYS_FileClose(f);
  if (rc == 0) fuzzife::evaluateAndFree(iface);
  return 0;
}
