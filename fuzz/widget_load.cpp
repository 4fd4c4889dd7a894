// Fuzzes wdgLoad of a dialog description from memory: every widget kind's
// attribute parsing, the style and font references, then the set shown,
// drawn through the checking OpenGL set and driven by events through the
// window manager's pump, its items changed, the set shown and drawn again
// and unloaded, on the video layer's fake backend (widget_fuzz.h: the
// input's layout, the faces and images at hand).
#include <cstdint>
#include <string>

#include "widget_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The text ends at the first NUL, where the event script starts.
  const std::string text(reinterpret_cast<const char*>(data), size);
  wdgfuzz::fuzz({data, size}, [&] { return wdgLoad(WDG_SOURCE_TEXT, text.c_str()); });
  return 0;
}
