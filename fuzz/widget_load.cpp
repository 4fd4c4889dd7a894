// Fuzzes wdgLoad of a dialog description from memory: every widget kind's
// attribute parsing, the style and font references, then an event pass (show,
// draw, mouse moves and clicks through the window manager's pump, each item
// shown, hidden, enabled and disabled, the set hidden) and the unload, on the
// video layer's fake backend (no display is touched, no GL is loaded).
#include <cstdint>
#include <memory>
#include <string>

#include "platform/video/fake.h"
#include "widget/widget.h"

namespace {

vid::FakeBackend* gFake = nullptr;

// Mouse events over the set's window at positions taken from the input's
// bytes, delivered by the pump as the user's would be.
void mousePass(widget_item_p window, const uint8_t* data, size_t size) {
  if (!window || !window->window || !window->window->nativeWindow) return;
  const vid::WindowId native = window->window->nativeWindow;
  const size_t steps = size < 8 ? size : 8;
  for (size_t i = 0; i < steps; ++i) {
    vid::Event e;
    e.window = native;
    e.x = data[i] * 2;
    e.y = data[size - 1 - i] * 2;
    e.button = vid::BUTTON_LEFT;
    for (vid::EventKind kind : {vid::EventKind::mouseMove, vid::EventKind::buttonDown,
                                vid::EventKind::mouseMove, vid::EventKind::buttonUp}) {
      e.kind = kind;
      gFake->push(e);
    }
  }
  wmPumpMessages();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    auto fake = std::make_unique<vid::FakeBackend>();
    gFake = fake.get();
    vid::setBackend(std::move(fake));
    ftInit();
    txOptions(TX_OPT_ORDER, 1);
    return true;
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  SYS_List_p set = wdgLoad(WDG_SOURCE_TEXT, text.c_str());
  if (set) {
    wdgGetById(set, 1);
    wdgShow(set);
    wdgDraw(set);
    mousePass(wdgGetByType(set, WDG_WINDOW), data, size);
    for (SYS_List_p n = set; n; n = n->next) {
      auto* w = static_cast<widget_item_p>(n->data);
      wdgDisable(w);
      wdgHideItem(w);
      wdgShowItem(w);
      wdgEnable(w);
    }
    wdgDraw(set);
    wdgHide(set);
    wdgUnload(set);
  }
  gFake->events.clear();
  return 0;
}
