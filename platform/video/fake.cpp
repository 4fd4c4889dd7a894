// The in-memory video backend (see fake.h).
#include "platform/video/fake.h"

namespace vid {

// Answers the video layer from plain public fields, and writes what each call did back into fields
// a test can read. Window calls look their id up in one shared map, where an unknown id is refused
// or ignored rather than added. A mode switch ties the applied mode to one window; destroying that
// window or showing a message box gives the mode back through the ordinary restore.
std::optional<Mode> FakeBackend::desktopMode() { return desktop; }

std::optional<Mode> FakeBackend::mode(int32_t index) {
  // With the five default modes, 0 to 4 find an entry, while -1 and 5 give nullopt.
  if (index < 0 || static_cast<size_t>(index) >= modes.size()) return std::nullopt;
  return modes[static_cast<size_t>(index)];
}

bool FakeBackend::applyMode(WindowId window, const Mode& m) {
  // Refusing before any write leaves an earlier mode and its window in force.
  if (failApplyMode || !windows.count(window)) return false;
  applied = m;
  appliedWindow = window;
  windows[window].fullscreen = true;
  return true;
}

bool FakeBackend::restoreMode() {
  // Runs before any field changes, so the hook still sees the mode and window being given up.
  if (onRestore) onRestore(false);
  ++restoreCount;
  // The count check keeps operator[] from adding an entry for an id no longer in the map.
  if (appliedWindow && windows.count(appliedWindow)) windows[appliedWindow].fullscreen = false;
  applied.reset();
  appliedWindow = 0;
  return true;
}

// The mode is given back and the window stays as it is, as the real
// backend leaves it to the window system's state it does not touch.
bool FakeBackend::restoreModeFromAnyThread() {
  if (!restoresFromAnyThread || !applied) return false;
  if (onRestore) onRestore(true);
  ++anyThreadRestoreCount;
  // appliedWindow stays set, so a later restoreMode can still clear that window's fullscreen flag.
  applied.reset();
  return true;
}

bool FakeBackend::setDesktopFullscreen(WindowId window, bool on) {
  auto it = windows.find(window);
  if (it == windows.end()) return false;
  // The window tied to the mode switch keeps its flag, yet the call still reports success.
  if (window != appliedWindow) it->second.desktopFullscreen = on;
  return true;
}

WindowId FakeBackend::createWindow(const WindowDesc& desc) {
  if (failCreateWindow) return 0;
  // Contexts draw on the same counter: a window given 0x1000 may be followed by context 0x1001,
  // and 0 stays free to mean failure.
  WindowId id = next_++;
  FakeWindow& w = windows[id];
  w.desc = desc;
  w.rect = {desc.x, desc.y, desc.width, desc.height};
  w.borderless = desc.borderless;
  w.resizable = desc.resizable;
  return id;
}

void FakeBackend::destroyWindow(WindowId window) {
  // Must come before the erase, since the restore clears the flag in this window's entry.
  if (window == appliedWindow) restoreMode();
  windows.erase(window);
  destroyed.push_back(window);
}

void FakeBackend::showWindow(WindowId window) {
  auto it = windows.find(window);
  if (it == windows.end()) return;
  it->second.visible = true;
  it->second.raised = true;
  ++it->second.showCount;
}

void FakeBackend::hideWindow(WindowId window) {
  auto it = windows.find(window);
  if (it == windows.end()) return;
  it->second.visible = false;
  ++it->second.hideCount;
}

void FakeBackend::setTitle(WindowId window, const std::string& title) {
  auto it = windows.find(window);
  if (it != windows.end()) it->second.desc.title = title;
}

void FakeBackend::setGeometry(WindowId window, const Rect& rect) {
  auto it = windows.find(window);
  if (it == windows.end()) return;
  it->second.rect = rect;
  it->second.visible = true;
  it->second.raised = true;
}

Rect FakeBackend::geometry(WindowId window) {
  auto it = windows.find(window);
  return it == windows.end() ? Rect{} : it->second.rect;
}

void FakeBackend::setStyle(WindowId window, bool borderless, bool resizable) {
  auto it = windows.find(window);
  if (it == windows.end()) return;
  it->second.borderless = borderless;
  it->second.resizable = resizable;
}

void FakeBackend::setCursorVisible(bool visible) {
  // Counts changes, not calls: from visible, hide, hide, show adds 2.
  if (visible != cursorVisible) ++cursorChanges;
  cursorVisible = visible;
}

bool FakeBackend::pollEvent(Event& event) {
  if (events.empty()) return false;
  event = events.front();
  events.pop_front();
  return true;
}

std::optional<PixelFormat> FakeBackend::surfaceFormat(WindowId window) {
  auto it = windows.find(window);
  if (it == windows.end()) return std::nullopt;
  return it->second.desc.format;
}

ContextId FakeBackend::createContext(WindowId window) {
  if (failCreateContext || !windows.count(window)) return 0;
  ContextId id = next_++;
  contexts[id] = window;
  // Takes the current context's group, not its id: if 0x1002 is in group 0x1001, a context made
  // under 0x1002 also joins 0x1001.
  shareGroup[id] = current ? shareGroup[current] : id;
  return id;
}

bool FakeBackend::makeCurrent(WindowId window, ContextId context) {
  if (failMakeCurrent) return false;
  // Context 0 skips the lookup and leaves none current.
  if (context && !contexts.count(context)) return false;
  current = context;
  return true;
}

void FakeBackend::deleteContext(ContextId context) {
  contexts.erase(context);
  if (current == context) current = 0;
}

bool FakeBackend::swapBuffers(WindowId window) {
  if (!windows.count(window)) return false;
  ++swaps;
  return true;
}

void* FakeBackend::glProcAddress(const char*) { return nullptr; }

std::string FakeBackend::glxExtensions() { return extensions; }

bool FakeBackend::setSwapInterval(int32_t interval) {
  swapIntervals.push_back(interval);
  return true;
}

std::optional<int32_t> FakeBackend::saverActive(Saver which) {
  return saver[static_cast<int>(which)];
}

// A switch holds the saver off or lifts the hold; the user's setting stays.
bool FakeBackend::setSaverActive(Saver which, int32_t on) {
  // Recorded before the check, so refused writes are listed too.
  saverWrites.emplace_back(which, on);
  if (!saver[static_cast<int>(which)]) return false;
  saverHeld[static_cast<int>(which)] = on == 0;
  return true;
}

std::optional<std::string> FakeBackend::rendererName() { return renderer; }
std::optional<std::string> FakeBackend::rendererVendor() { return vendor; }
std::optional<int32_t> FakeBackend::videoMemoryMB() { return memoryMB; }

void FakeBackend::messageBox(const char* caption, const char* text, int32_t) {
  if (appliedWindow) {
    // Hidden first, because restoreMode resets appliedWindow to 0.
    hideWindow(appliedWindow);
    restoreMode();
  }
  for (auto& [id, w] : windows)
    if (w.desktopFullscreen) hideWindow(id);
  // A null pointer becomes empty text, as a std::string cannot be built from null.
  boxes.emplace_back(caption ? caption : "", text ? text : "");
}

}  // namespace vid
