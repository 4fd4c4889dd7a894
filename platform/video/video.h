// The video layer: windows, OpenGL contexts with their pixel format, input
// events, display modes and full screen, the screen saver and monitor
// power-off, the renderer's name and memory, and message boxes.
//
// The window manager talks only to this interface. Two backends implement it:
// SDL2 with a few X11 calls on its connection (the real one), and an in-memory fake
// that unit tests script and inspect. Key events carry the keyboard's virtual
// keys in the numbering the framework's key table is written against.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vid {

// Pointer-sized handles; 0 is "none".
using WindowId = uintptr_t;
using ContextId = uintptr_t;

struct Mode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bpp = 0;      // bytes per pixel times 8
  int32_t refresh = 0;  // Hz, 0 when the system does not say
  bool operator==(const Mode&) const = default;
};

enum class EventKind : int32_t {
  close,       // the user asked to close the window
  resized,     // width/height: the new client size
  moved,       // x/y: new client position; width/height: the client size
  keyDown,     // vk (auto-repeat sends further keyDown events)
  keyUp,       // vk
  mouseMove,   // x/y in client coordinates
  buttonDown,  // button, x/y
  buttonUp,    // button, x/y
  wheel,       // wheel > 0 forward, < 0 backward; x/y in client coordinates
};

enum : int32_t { BUTTON_LEFT = 1, BUTTON_RIGHT = 2, BUTTON_MIDDLE = 3 };

struct Event {
  EventKind kind = EventKind::close;
  WindowId window = 0;
  int32_t vk = 0;
  int32_t button = 0;
  int32_t wheel = 0;
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
};

// What a window's OpenGL surface asks for.
struct PixelFormat {
  int32_t colorBits = 24;
  int32_t alphaBits = 8;
  int32_t depthBits = 24;
  int32_t stencilBits = 0;
  bool doubleBuffer = true;
  bool operator==(const PixelFormat&) const = default;
};

struct WindowDesc {
  std::string title;
  int32_t x = 0, y = 0, width = 0, height = 0;  // client area
  bool borderless = false;
  bool resizable = false;
  PixelFormat format;
};

struct Rect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

// The screen saver or monitor power-off. Reading gives the user's own
// setting (whether it is on), and fails (nullopt) where there is none.
// Switching it off holds it off for this program only, for as long as the
// program runs, without touching the user's setting: the display server and
// the desktop lift the hold when the program's connection closes, however
// the program ends. Switching it on lifts the hold, so the user's setting
// rules again.
enum class Saver : int32_t { screenSaver, powerOff };

class Backend {
 public:
  virtual ~Backend() = default;

  // Display modes. mode(i) answers nullopt past the last mode.
  virtual std::optional<Mode> desktopMode() = 0;
  virtual std::optional<Mode> mode(int32_t index) = 0;
  // Puts the window into full screen at the mode; false when refused. A
  // switch from the desktop's mode saves the desktop's configuration first
  // and starts its keeper (mode_keeper.h), which a refused switch ends.
  virtual bool applyMode(WindowId window, const Mode& mode) = 0;
  // Gives the display its desktop mode back, from the saved configuration
  // where the window system refuses, and ends the keeper once it is back; a
  // no-op when none was applied.
  virtual bool restoreMode() = 0;
  // Gives the desktop mode back from any thread, whatever the program's
  // other threads are in the middle of (stopped by a signal inside a
  // window-system call, holding its connection's lock): with what applyMode
  // saved for it beforehand, on a connection of its own, touching nothing
  // the rest of the backend uses (a window in full screen stays so), and
  // ends the keeper once the mode is back. False when it could not: no mode
  // applied, given back already, nothing saved (no such way on this
  // display), or the display refused.
  virtual bool restoreModeFromAnyThread() = 0;
  // Why the mode applyMode switched to last has no keeper: a process of the
  // program's own that holds the desktop's configuration and puts it back
  // when the program ends without doing so (mode_keeper.h). Empty when it
  // has one, or when nothing was switched; the mode is in force either way.
  virtual std::string modeKeeperProblem() { return {}; }
  // Puts a window at the desktop's own mode into the window system's
  // full-screen state (on), over every panel and dock, or takes it out of
  // it (off); the mode stays the desktop's. A window in a mode applyMode
  // switched to is full screen already and stays as it is. False when
  // refused.
  virtual bool setDesktopFullscreen(WindowId window, bool on) = 0;

  // Windows. createWindow makes a hidden window; 0 on failure.
  virtual WindowId createWindow(const WindowDesc& desc) = 0;
  virtual void destroyWindow(WindowId window) = 0;
  virtual void showWindow(WindowId window) = 0;  // show, raise, take the focus
  virtual void hideWindow(WindowId window) = 0;
  virtual void setTitle(WindowId window, const std::string& title) = 0;
  virtual void setGeometry(WindowId window, const Rect& rect) = 0;  // also shows and raises
  virtual Rect geometry(WindowId window) = 0;                       // client area on the desktop
  virtual void setStyle(WindowId window, bool borderless, bool resizable) = 0;
  virtual void setCursorVisible(bool visible) = 0;
  // Takes one waiting event; false when the queue is empty. Never waits.
  virtual bool pollEvent(Event& event) = 0;

  // OpenGL. The format a window was created with is the one its surface
  // has; surfaceFormat reports what the system actually gave.
  virtual std::optional<PixelFormat> surfaceFormat(WindowId window) = 0;
  virtual ContextId createContext(WindowId window) = 0;
  virtual bool makeCurrent(WindowId window, ContextId context) = 0;
  virtual void deleteContext(ContextId context) = 0;
  virtual bool swapBuffers(WindowId window) = 0;
  virtual void* glProcAddress(const char* name) = 0;
  // The window system's GL extension string ("" when it cannot be read).
  virtual std::string glxExtensions() = 0;
  virtual bool setSwapInterval(int32_t interval) = 0;

  // Screen saver and power-off.
  virtual std::optional<int32_t> saverActive(Saver which) = 0;
  virtual bool setSaverActive(Saver which, int32_t on) = 0;

  // The renderer: its device name, vendor and memory in MB (nullopt: the
  // query failed).
  virtual std::optional<std::string> rendererName() = 0;
  virtual std::optional<std::string> rendererVendor() = 0;
  virtual std::optional<int32_t> videoMemoryMB() = 0;

  // True when no real display could be opened: the video system found none
  // and fell back, unasked, to an off-screen driver, so the layer refused to
  // run (every query fails, as with no video at all). A driver named in
  // SDL_VIDEODRIVER is taken as asked for, off-screen or not.
  virtual bool displayMissing() = 0;

  // A modal box with an OK button; returns when it is closed. A full-screen
  // window is hidden and the desktop mode restored first.
  // icon: the base library's box icons (plat::kBoxPlain ... kBoxError).
  virtual void messageBox(const char* caption, const char* text, int32_t icon) = 0;
};

// What a person is told when displayMissing() holds.
inline constexpr const char* kNoDisplayText = "No display: set DISPLAY to an X server, or run under Xvfb";
// What a person is told, followed by the display's name, when the X server
// goes away under a running program, which then ends with 1.
inline constexpr const char* kDisplayLostText = "Display lost: the connection to the X server was closed";

// The backend every call goes through. The first use makes the SDL one.
Backend& backend();
// Replaces the backend (tests install the fake); returns the old one.
std::unique_ptr<Backend> setBackend(std::unique_ptr<Backend> next);
std::unique_ptr<Backend> makeSdlBackend();

// True when message boxes print to standard error instead of showing:
// QUELL_MSGBOX=stderr, or no display to show them on.
bool messageBoxToStderr();
// The non-interactive box: caption and text on standard error.
void printMessageBox(const char* caption, const char* text);
// Installs the video layer's message box as the base library's hook.
void installMessageBoxHook();

// Called by a backend as it applies a display mode, which outlives the
// process under X. The first call registers the restore with every way out
// of the process (the normal end, the base library's quick exit and the
// fatal signals); each call marks a mode to give back. The first of the
// normal end and the quick exit that gets there, on whichever thread,
// restores it once through backend().restoreMode(); the other, on another
// thread meanwhile, waits until that restore is done. A fatal signal gives
// it back through restoreModeFromAnyThread(), which waits for nothing the
// signalled thread may hold, and only where that fails takes the way of the
// others.
void guardModeOnExit();

namespace testing {
// Runs the restore that each way out of the process runs.
void restoreModeOnExit();
// The display-mode keeper's program for the switches that follow ("": the
// one beside the running program); a path with nothing there stages a
// keeper that cannot start.
void setModeKeeperProgram(const std::string& path);
}  // namespace testing

// True when a space-separated extension list holds the name as a whole word.
bool hasExtension(std::string_view list, std::string_view name);

// The keyboard's virtual key for an SDL scancode; 0 for a key that has none.
// Both Shift keys give the common Shift key, likewise Control and Alt.
int32_t vkFromScancode(int32_t scancode);

}  // namespace vid
