// What both widget fuzzers do with a dialog description: the surroundings
// the dialog engine start sets up (once per process), then for each input
// the set is shown, drawn and driven by the window manager's pump with
// events from the input, each item's state and caption changed as the
// production's dialogs change them, then the set hidden, shown and drawn
// again, hidden and unloaded; every GL call goes through the checking set
// (tests/glcheck/glcheck.h), on the video layer's fake backend.
//
// The input is the description, optionally followed by a NUL byte and an
// event script: the reader ends the description at the NUL, as it ends
// every document there, so the same bytes serve both fuzzers. The script is
// a row of steps, each a byte (its value modulo the number of steps below)
// and the operands it takes, little-endian; operands past the input's end
// read as 0. x16 and y16 are 16-bit signed window positions, as the window
// system reports them; w32 and h32 are 32-bit signed sizes.
//   0 move (x16, y16)          the pointer moves there
//   1 button (b, x16, y16)     bits 0-1: 1 left, 2 right, 3 middle (0 an
//                              unknown button); bit 2: pressed, else released
//   2 wheel (b, x16, y16)      b as a signed byte: forward when above 0
//   3 key (b, vk)              bit 0 of b: pressed, else released
//   4 close                    the user closes the window
//   5 moved (x32, y32, w32, h32)  the window moved (and took this size)
//   6 resized (w32, h32)
//   7 frame                    one dialog frame: pump, then draw (wdgProcess)
//   8 shown again              the set is hidden and shown again (new
//                              native window and context)
// Steps queue events; the pump delivers them at the next frame and after the
// script. A script stops after kMaxSteps steps, frames and shows after
// kMaxFrames and kMaxShows. An input without a NUL gets eight drags instead:
// press, move, release at (2 x byte i, 2 x byte n - 1 - i) of its first and
// last bytes.
//
// Faces: Debian's DejaVu folder (fonts-dejavu-core) is mounted as a folder
// in the file layer, as the production mounts its data packs, and its
// DejaVuSans.ttf is registered at start, so FONT items and STYLE font paths
// naming "DejaVuSans.ttf" (as the data set's dialogs do) render with it and
// read nothing per input. Images: the texture loader reads from its memory
// source, which holds red.tga (4 x 16, 24 bits: a button's four frames of
// 4 x 4), alpha.tga (8 x 8, 32 bits) and grey.tga (3 x 5, 8 bits, rows of
// three bytes). The loader's pixel limit is lowered to kPixelLimit.
//
// After the unload the fuzzer traps when the set left a texture in the
// texture manager or a window in the window manager (neither would be
// reported as a leak: both modules still list them). Then the fake backend
// is made anew and the checking set reset for the next input, so nothing an
// input made outlives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "platform/video/fake.h"
#include "tests/glcheck/glcheck.h"
#include "tests/tl/image_files.h"
#include "tm/tm.h"
#include "widget/widget.h"
#include "wm/internal.h"

namespace wdgfuzz {

inline constexpr const char* kFaceFolder = "/usr/share/fonts/truetype/dejavu";
inline constexpr const char* kFace = "DejaVuSans.ttf";

// The largest bitmap a description may ask for: twice a caption's (512 x 64
// at 32 bits). A label's bitmap is as large as the label, and a few
// kilobytes of labels each as large as the loader allows (256 MB) would
// take gigabytes and seconds to fill and upload: slow, not wrong, so such a
// label is left out at load here, as one past the loader's own bound is.
inline constexpr uint64_t kPixelLimit = uint64_t(512) * 64 * 4 * 2;

inline constexpr int kMaxSteps = 64;
inline constexpr int kMaxFrames = 4;
inline constexpr int kMaxShows = 1;

enum Step : uint8_t { kMove, kButton, kWheel, kKey, kClose, kMoved, kResized, kFrame, kShowAgain, kSteps };

// What the dialog engine start and the window manager's start set up, with
// the checking set in place of the OpenGL library.
inline void start() {
  static const bool ready = [] {
    vid::setBackend(std::make_unique<vid::FakeBackend>());
    dmInit();
    wm::testing::contextsWithoutLibrary();
    glcheck::installFramework();
    ftInit();
    // Without the face every caption would silently stay empty.
    if (SYS_FilePackOpen(kFaceFolder) != 0 || ftAddFaceFromFile(kFace) != 0) {
      std::fprintf(stderr, "widget fuzzer: no face %s in %s (fonts-dejavu-core)\n", kFace, kFaceFolder);
      std::abort();
    }
    tmInit();
    txOptions(TX_OPT_ORDER, 1);
    wdgInit();
    using namespace tltest;
    tl::memoryPut("red.tga", tgaFile(4, 16, 24, pattern(4, 16, 3), true));
    tl::memoryPut("alpha.tga", tgaFile(8, 8, 32, pattern(8, 8, 4, 7), false));
    tl::memoryPut("grey.tga", tgaFile(3, 5, 8, pattern(3, 5, 1, 3), true));
    txInit(tl::memoryFunctions());
    tl::testing::setPixelLimit(kPixelLimit);
    return true;
  }();
  (void)ready;
}

// Reads the script's operands; past the end every byte is 0.
}  // namespace wdgfuzz

// The surroundings are set up before the first input, so that input's run
// ends with as many blocks as it began with: libFuzzer runs an input a second
// time, with a leak search over the whole heap, when it ends with more.
// Each fuzzer's one source includes this header.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  wdgfuzz::start();
  return 0;
}

namespace wdgfuzz {

class Script {
 public:
  explicit Script(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  bool done() const { return at_ >= bytes_.size(); }
  uint8_t u8() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
  int16_t i16() {
    const uint16_t low = u8();
    return int16_t(uint16_t(low | u8() << 8));
  }
  int32_t i32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
    return int32_t(v);
  }

 private:
  std::span<const uint8_t> bytes_;
  size_t at_ = 0;
};

// Every field of the event an item callback gets, folded into a value that
// decides a branch (so memcheck sees a field the engine left unset).
inline int32_t onItem(widget_item_p item, wm_event_t* ev) {
  static volatile int32_t sink = 0;
  int32_t v = item->id ^ wdgGetValueInt(item) ^ ev->type;
  if (ev->type <= WM_EVENT_WINDOW) {
    const wm_mouse_t& m = ev->mouse;
    v ^= m.action ^ m.left ^ m.right ^ m.middle ^ m.wheelUp ^ m.wheelDown ^ m.x ^ m.y ^ m.dx ^ m.dy;
    v ^= ev->key.action ^ ev->key.code;
    v ^= ev->conf.action ^ ev->conf.x ^ ev->conf.y ^ ev->conf.width ^ ev->conf.height;
  }
  if (v & 1) sink = sink + 1;
  return 0;
}

class Dialog {
 public:
  explicit Dialog(vid::FakeBackend& fake, SYS_List_p set) : fake_(fake), set_(set) {}

  // One event of the video layer for the set's window, if it has a native
  // one (a window the engine did not show gets nothing, as on a desktop).
  void push(vid::Event e) {
    widget_item_p window = wdgGetByType(set_, WDG_WINDOW);
    if (!window || !window->window || !window->window->nativeWindow) return;
    e.window = window->window->nativeWindow;
    fake_.push(e);
  }
  void pointer(vid::EventKind kind, int32_t x, int32_t y, int32_t button = 0, int32_t wheel = 0) {
    vid::Event e;
    e.kind = kind;
    e.x = x;
    e.y = y;
    e.button = button;
    e.wheel = wheel;
    push(e);
  }

  void run(Script& s) {
    using K = vid::EventKind;
    int frames = 0, shows = 0;
    for (int step = 0; step < kMaxSteps && !s.done(); ++step) {
      vid::Event e;
      bool event = true;
      const int op = s.u8() % kSteps;
      switch (op) {
        case kMove:
          e.kind = K::mouseMove;
          e.x = s.i16();
          e.y = s.i16();
          break;
        case kButton: {
          const uint8_t b = s.u8();
          e.kind = b & 4 ? K::buttonDown : K::buttonUp;
          e.button = b & 3;
          e.x = s.i16();
          e.y = s.i16();
          break;
        }
        case kWheel:
          e.kind = K::wheel;
          e.wheel = int8_t(s.u8());
          e.x = s.i16();
          e.y = s.i16();
          break;
        case kKey:
          e.kind = s.u8() & 1 ? K::keyDown : K::keyUp;
          e.vk = s.u8();
          break;
        case kClose: e.kind = K::close; break;
        case kMoved:
        case kResized:
          e.kind = op == kMoved ? K::moved : K::resized;
          if (op == kMoved) {
            e.x = s.i32();
            e.y = s.i32();
          }
          e.width = s.i32();
          e.height = s.i32();
          break;
        case kFrame:
          event = false;
          if (frames++ < kMaxFrames) wdgProcess(set_);
          break;
        default:  // kShowAgain
          event = false;
          if (shows++ < kMaxShows) {
            wdgHide(set_);
            wdgShow(set_);
          }
          break;
      }
      if (event) push(e);
    }
  }

  // Eight drags at positions from the description's own first and last bytes.
  void drags(std::span<const uint8_t> text) {
    const size_t n = text.size(), steps = n < 8 ? n : 8;
    for (size_t i = 0; i < steps; ++i) {
      const int32_t x = text[i] * 2, y = text[n - 1 - i] * 2;
      pointer(vid::EventKind::mouseMove, x, y);
      pointer(vid::EventKind::buttonDown, x, y, vid::BUTTON_LEFT);
      pointer(vid::EventKind::mouseMove, x + 1, y + 1);
      pointer(vid::EventKind::buttonUp, x + 1, y + 1, vid::BUTTON_LEFT);
    }
  }

 private:
  vid::FakeBackend& fake_;
  SYS_List_p set_;
};

// What the production's dialogs do to their items, each item taking one of
// their parts in turn (so every set with three items has all three): the
// configuration dialog greys and disables an item it does not offer, and
// enables and lights one it offers; the message box sets its text and asks
// the item to update. Each item is also hidden and shown. Each colour, text
// or update makes the item's caption anew (filled, rendered, uploaded: most
// of an input's time), hence one part an item.
inline void changeItems(SYS_List_p set) {
  int part = 0;
  for (SYS_List_p n = set; n; n = n->next, part = (part + 1) % 3) {
    auto* w = static_cast<widget_item_p>(n->data);
    if (part == 0) {
      wdgDisable(w);
      wdgSetTextColorRGBA(w, 100, 100, 100, 255);
    } else if (part == 1) {
      wdgEnable(w);
      wdgSetTextColorRGBA(w, 228, 228, 228, 255);
    } else if (w->title) {
      wdgSetTitle(w, "Ag 50.0% W");  // updates the item
    } else {
      wdgUpdate(w);
    }
    wdgHideItem(w);
    wdgShowItem(w);
  }
}

// The whole pass over an input: load makes the set from it (null when the
// description was refused).
template <class Load>
void fuzz(std::span<const uint8_t> input, Load load) {
  start();
  // start() or the last input left a fresh fake backend and a fresh
  // checking state.
  auto& f = static_cast<vid::FakeBackend&>(vid::backend());
  if (SYS_List_p set = load()) {
    Dialog dialog(f, set);
    wdgSetCallback(set, onItem);
    wdgGetById(set, 1);
    wdgShow(set);
    const auto* nul = static_cast<const uint8_t*>(std::memchr(input.data(), 0, input.size()));
    if (nul) {
      Script script(input.subspan(size_t(nul - input.data()) + 1));
      dialog.run(script);
    } else {
      dialog.drags(input);
    }
    // What the script left queued reaches the items; the next draw shows
    // it, with the items changed.
    wmPumpMessages();
    changeItems(set);
    // Hidden and shown again with its changed items: a new native window
    // and context, every item shown and drawn anew.
    wdgHide(set);
    wdgShow(set);
    wdgHide(set);
    wdgUnload(set);
  }
  // A set gives back every texture and window it made.
  if (texman::cache() || wm::globals().windows) __builtin_trap();
  // The next input's backend and checking state are made now, as this
  // input's are dropped: what an input allocates it also frees, so
  // libFuzzer's count of mallocs and frees over an input balances, and it
  // runs an input a second time to look for a leak only when the input kept
  // memory (it does so whenever an input ends with more mallocs than frees).
  vid::setBackend(std::make_unique<vid::FakeBackend>());
  glcheck::reset();
}

}  // namespace wdgfuzz
