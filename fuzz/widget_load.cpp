// Fuzzes wdgLoad of a dialog description from memory: every widget kind's
// attribute parsing, the style and font references and the unload, on the
// video layer's fake backend (no display is touched).
#include <cstdint>
#include <memory>
#include <string>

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
  const std::string text(reinterpret_cast<const char*>(data), size);
  SYS_List_p set = wdgLoad(WDG_SOURCE_TEXT, text.c_str());
  if (set) {
    wdgGetById(set, 1);
    wdgDisable(static_cast<widget_item_p>(set->data));
    wdgUnload(set);
  }
  return 0;
}
