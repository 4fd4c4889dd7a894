// Fuzzes wdgLoad of a dialog description read from a path: the XML reader's
// whole-file read through the file layer (the input sits in a memory file,
// so nothing is written to disk per input; the reader ends the document at
// its first NUL, where the event script starts), then the set shown, drawn
// through the checking OpenGL set and driven by events through the window
// manager's pump, its items changed, the set shown and drawn again and
// unloaded, on the video layer's fake backend (widget_fuzz.h).
#include <cstdint>
#include <string>

#include "base_memfile.h"
#include "widget_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzmem::MemFile input(data, size);
  if (!input.ok()) return 0;
  const std::string path = input.path();
  wdgfuzz::fuzz({data, size}, [&] { return wdgLoad(WDG_SOURCE_FILE, path.c_str()); });
  return 0;
}
