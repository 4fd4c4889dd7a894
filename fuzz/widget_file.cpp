// Fuzzes wdgLoad of a dialog description read from a path: the XML reader's
// buffered reads through the file layer (the input sits in a memory file, so
// nothing is written to disk per input), then the set is drawn and unloaded on
// the video layer's fake backend. The text-source target drives the events.
#include <cstdint>
#include <memory>
#include <string>

#include "base_memfile.h"
#include "platform/video/fake.h"
#include "widget/widget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    vid::setBackend(std::make_unique<vid::FakeBackend>());
    ftInit();
    txOptions(TX_OPT_ORDER, 1);
    return true;
  }();
  (void)ready;
  fuzzmem::MemFile input(data, size);
  if (!input.ok()) return 0;
  const std::string path = input.path();
  if (SYS_List_p set = wdgLoad(WDG_SOURCE_FILE, path.c_str())) {
    wdgShow(set);
    wdgDraw(set);
    wdgHide(set);
    wdgUnload(set);
  }
  return 0;
}
