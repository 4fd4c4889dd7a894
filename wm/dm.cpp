// Display modes: the desktop mode read at start-up, the list of modes, the
// full-screen switch and its undoing. A switch is bound to a window in the
// video layer, so wmSetVideoMode checks and records the mode for the window
// about to be shown, and showing that window applies it.
#include <optional>

#include "wm/internal.h"

namespace wm {
namespace {

// A checked mode waits for its window: the newest window not yet shown
// when the mode was asked (none: the next window shown). Showing that
// window switches; the request stays with it, so showing it again switches
// again and a refused switch can be tried once more.
struct ModeState {
  bool switched = false;               // a switch took place; stays set
  std::optional<vid::Mode> requested;  // checked by wmSetVideoMode
  const wm_window_t* owner = nullptr;  // the window the request belongs to
  bool applied = false;                // the request is in force
};

ModeState& modes() {
  static ModeState s;
  return s;
}

// The system's mode with this size and depth, and this rate when one is asked.
std::optional<vid::Mode> findMode(int32_t width, int32_t height, int32_t bpp, int32_t refresh) {
  for (int32_t i = 0;; ++i) {
    auto m = video().mode(i);
    if (!m) return std::nullopt;
    if (m->width == width && m->height == height && m->bpp == bpp &&
        (refresh == 0 || m->refresh == refresh))
      return vid::Mode{width, height, bpp, refresh ? refresh : m->refresh};
  }
}

}  // namespace

int32_t applyPendingMode(wm_window_t* window) {
  ModeState& s = modes();
  if (!s.requested || !window->nativeWindow) return 0;
  if (s.owner && s.owner != window) return 0;
  s.owner = window;
  s.applied = video().applyMode(window->nativeWindow, *s.requested);
  if (!s.applied) {
    DM_LOG("! unable to switch to requested mode.");
    return -1;
  }
  s.switched = true;
  const std::string keeper = video().modeKeeperProblem();
  if (!keeper.empty()) DM_LOG("! no display-mode keeper (%s): a kill leaves the mode switched.", keeper.c_str());
  return 0;
}

void forgetMode(const wm_window_t* window) {
  ModeState& s = modes();
  if (s.owner != window) return;
  s.requested.reset();
  s.owner = nullptr;
  s.applied = false;
}

// A borderless window as large as the desktop is what the system the
// framework was written for takes as a full-screen window, above its
// panels. Here that is the window system's full-screen state, asked for
// when the window is marked full screen: a window the desktop's mode
// serves (no switch was made, or none was needed) goes into it; one in a
// switched mode is in it already.
void markFullscreen(const wm_window_t* window, bool on) {
  const Globals& g = globals();
  const bool coversDesktop = (window->style & WM_STYLE_CAPTION) == 0 &&
                             window->width == g.desktopWidth && window->height == g.desktopHeight;
  if (on && !coversDesktop) return;
  video().setDesktopFullscreen(window->nativeWindow, on);
}

namespace testing {
void resetModes() { modes() = ModeState{}; }
bool modeSwitched() { return modes().switched; }
bool modePending() { return modes().requested && !modes().applied; }
}  // namespace testing

}  // namespace wm

using namespace wm;

int32_t dmInit() {
  Globals& g = globals();
  if (auto d = video().desktopMode()) {
    g.desktopWidth = d->width;
    g.desktopHeight = d->height;
    g.desktopBpp = d->bpp;
    g.desktopFrequency = d->refresh;
  }
  DM_LOG("Screen size: %dx%d %.2fHz %dbits", g.desktopWidth, g.desktopHeight,
         static_cast<double>(g.desktopFrequency), g.desktopBpp);
  return 0;
}

SYS_List_p wmGetVideoModes() {
  SYS_List_p list = nullptr;
  for (int32_t i = 0;; ++i) {
    auto m = video().mode(i);
    if (!m) break;
    auto* rec = static_cast<wm_videomode_t*>(SYS_MEM_GET(sizeof(wm_videomode_t), "wmGetVideoModes"));
    if (!rec) break;
    rec->width = m->width;
    rec->height = m->height;
    rec->bpp = m->bpp;
    rec->frequency = static_cast<float>(m->refresh);
    SYS_List_p head = SYS_ListAddLast(list, rec);
    if (!head) {
      SYS_MEM_FREE(rec);
      break;
    }
    list = head;
  }
  return list;
}

int32_t wmSetVideoMode(int32_t width, int32_t height, int32_t bpp, float frequency) {
  errClear();
  const Globals& g = globals();
  if (width == g.desktopWidth && height == g.desktopHeight && bpp == g.desktopBpp &&
      frequency == static_cast<float>(g.desktopFrequency))
    return 0;
  DM_LOG("switch to %dx%d (%.2fHz) %d bits", width, height, static_cast<double>(frequency), bpp);
  // A rate is asked only when it is not 0, truncated toward zero; one that no
  // display has (negative, not a number, absurdly large) matches nothing.
  std::optional<vid::Mode> mode;
  if (frequency >= 0.0f && frequency < 100000.0f)
    mode = findMode(width, height, bpp, static_cast<int32_t>(frequency));
  if (!mode) {
    DM_LOG("! unable to switch to requested mode.");
    errSetLastError(WM_ERR_MODE);
    return -1;
  }
  ModeState& s = modes();
  s.requested = *mode;
  s.applied = false;
  s.owner = nullptr;
  for (SYS_List_p n = globals().windows; n && !s.owner; n = n->next) {
    auto* w = static_cast<const wm_window_t*>(n->data);
    if (!w->nativeWindow) s.owner = w;
  }
  return 0;
}

int32_t dmRestoreMode() {
  ModeState& s = modes();
  const bool switched = s.switched;
  s.requested.reset();
  s.owner = nullptr;
  s.applied = false;
  if (!switched) return 0;
  return video().restoreMode() ? 0 : -1;
}

int32_t dmDone() {
  dmRestoreMode();
  return 0;
}
