// The in-memory video backend. Tests script its display (desktop mode, mode
// list, screen-saver answers, failures) and queue events; it records what
// the window manager did to its windows, cursor, modes and boxes.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/video/video.h"

namespace vid {

struct FakeWindow {
  WindowDesc desc;
  Rect rect;
  bool visible = false;
  bool raised = false;
  bool borderless = false;
  bool resizable = false;
  bool fullscreen = false;         // in a mode applyMode switched to
  bool desktopFullscreen = false;  // full screen at the desktop's own mode
  int32_t showCount = 0;
  int32_t hideCount = 0;
};

class FakeBackend final : public Backend {
 public:
  // The scripted display.
  std::optional<Mode> desktop = Mode{1920, 1080, 32, 60};
  std::vector<Mode> modes{{640, 480, 32, 60}, {800, 600, 32, 60}, {1024, 768, 16, 60},
                          {1024, 768, 32, 60}, {1920, 1080, 32, 60}};
  std::optional<int32_t> saver[2] = {1, 1};  // the user's setting; nullopt: the query fails
  std::optional<std::string> renderer = "Fake Renderer";
  std::optional<std::string> vendor = "Fake Vendor";
  std::optional<int32_t> memoryMB = 256;
  std::string extensions = "GLX_ARB_create_context";
  bool failCreateWindow = false;
  bool failCreateContext = false;
  bool failMakeCurrent = false;
  bool failApplyMode = false;
  // Whether the display offers the restore from any thread.
  bool restoresFromAnyThread = false;
  // Why a switch has no mode keeper ("": it has one).
  std::string keeperProblem;
  // Run as either restore starts (true: the one from any thread); tests
  // stage a fault or note the thread there.
  std::function<void(bool fromAnyThread)> onRestore;
  std::deque<Event> events;

  // What was done.
  std::map<WindowId, FakeWindow> windows;
  std::vector<WindowId> destroyed;
  bool cursorVisible = true;
  int32_t cursorChanges = 0;
  std::optional<Mode> applied;        // the mode in force, if any
  WindowId appliedWindow = 0;
  int32_t restoreCount = 0;
  int32_t anyThreadRestoreCount = 0;  // modes given back from any thread
  std::map<ContextId, WindowId> contexts;
  // Each context's share group: the group of the context current when it
  // was made, else its own.
  std::map<ContextId, ContextId> shareGroup;
  ContextId current = 0;
  int32_t swaps = 0;
  std::vector<int32_t> swapIntervals;
  std::vector<std::pair<std::string, std::string>> boxes;  // caption, text
  std::vector<std::pair<Saver, int32_t>> saverWrites;
  bool saverHeld[2] = {false, false};  // held off for the program's run

  void push(const Event& e) { events.push_back(e); }

  std::optional<Mode> desktopMode() override;
  std::optional<Mode> mode(int32_t index) override;
  bool applyMode(WindowId window, const Mode& mode) override;
  bool restoreMode() override;
  bool restoreModeFromAnyThread() override;
  std::string modeKeeperProblem() override { return applied ? keeperProblem : std::string(); }
  bool setDesktopFullscreen(WindowId window, bool on) override;
  WindowId createWindow(const WindowDesc& desc) override;
  void destroyWindow(WindowId window) override;
  void showWindow(WindowId window) override;
  void hideWindow(WindowId window) override;
  void setTitle(WindowId window, const std::string& title) override;
  void setGeometry(WindowId window, const Rect& rect) override;
  Rect geometry(WindowId window) override;
  void setStyle(WindowId window, bool borderless, bool resizable) override;
  void setCursorVisible(bool visible) override;
  bool pollEvent(Event& event) override;
  std::optional<PixelFormat> surfaceFormat(WindowId window) override;
  ContextId createContext(WindowId window) override;
  bool makeCurrent(WindowId window, ContextId context) override;
  void deleteContext(ContextId context) override;
  bool swapBuffers(WindowId window) override;
  void* glProcAddress(const char* name) override;
  std::string glxExtensions() override;
  bool setSwapInterval(int32_t interval) override;
  std::optional<int32_t> saverActive(Saver which) override;
  bool setSaverActive(Saver which, int32_t on) override;
  std::optional<std::string> rendererName() override;
  std::optional<std::string> rendererVendor() override;
  std::optional<int32_t> videoMemoryMB() override;
  bool displayMissing() override { return false; }  // its display is the scripted one
  void messageBox(const char* caption, const char* text, int32_t icon) override;

 private:
  uintptr_t next_ = 0x1000;
};

}  // namespace vid
