// The layer-file reader over a path, as ifeLoad reads: the file layer's
// text-mode line reads (the input sits in a memory file, so nothing is
// written to disk per input), then the layers drawn as the show draws them
// (fuzz/ife_fuzz.h). ifeLoad itself is not called: a file it cannot read
// ends the process with the start-up error box.
#include <cstddef>
#include <cstdint>

#include "base_memfile.h"
#include "ife_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzmem::MemFile input(data, size);
  if (!input.ok()) return 0;
  SYS_File_p f = SYS_FileOpen(input.path().c_str(), SYS_FILE_TEXT);
  if (!f) return 0;
  fuzzife::startInput();
  ife_interface iface{};
  const int32_t rc = app::ife::parse(app::ife::FileLines(f), iface, fuzzife::resolver(), nullptr);
  SYS_FileClose(f);
  fuzzife::drawAndFree(rc, iface);
  return 0;
}
