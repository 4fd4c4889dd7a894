// The production's application set-up: the application-wide variables, the
// show's window made from the viewer's choices in the configuration dialog,
// music start and stop, the window's event callback (quit request, last key,
// mouse position, viewport on resize) and the file-error callback that shows
// the missing file in the message box and ends the process with code 1.
// Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/sys_str.h"
#include "qss/qss.h"
#include "wm/wm.h"

// The show's window; null before appCreateWindow and after appDestroyWindow
// (the window manager frees the record).
extern wm_window_t* appWindow;
// The music handle, owned by the set-up between appSoundStart and
// appSoundStop.
extern QSS_Music_p appMusic;
// 1 once Escape was pressed or released, or the window was closed.
extern int32_t appQuit;
// Framework key code of the last key event, press or release.
extern int32_t appLastKey;
// Position of the last mouse event.
extern int32_t appMouseX, appMouseY;
// Dialog result: 0 running, 1 accepted or closed, 2 quit.
extern int32_t appDialogState;
// The configuration dialog's choices (see the initial values in setup.cpp).
extern int32_t appWidth, appHeight;
extern int32_t appNoSound;
extern int32_t appVSync;
extern int32_t appFullscreen;
extern int32_t appTexQuality;  // 0 high, 1 medium, 2 low
extern int32_t appAspect;      // 43, or 169 for the 1024 x 576 window
// The dialog engine is started; the widget sets of the two dialogs (loaded
// once, never unloaded).
extern bool appDialogReady;
extern SYS_List_p appConfigSet;
extern SYS_List_p appMessageSet;
// The file-error callback has started.
extern bool appErrorShown;

// The module's part of the process start: installs appOnError as the base
// library's error callback.
void appUnitSetup();
// Runs the configuration dialog, then creates, shows and prepares the show's
// window (four black frames); writes the chosen size and mode back. Ends the
// process when the viewer quits or the window cannot be made.
void appCreateWindow(const char* title, int32_t& width, int32_t& height, int32_t& fullscreen);
// Hides and destroys appWindow and forgets it; without a window, nothing.
void appDestroyWindow();
// Starts the sound system and plays the music file from its start; a
// failure ends the process through the error box.
void appSoundStart(std::string_view fileName);
// Stops and frees the music and stops the sound system.
void appSoundStop();
// The show window's event callback; always 0.
int32_t appOnWindowEvent(wm_event_t* event);
// The base library's error callback for a file that failed to open: shows
// the message and ends the process with code 1. Entered again while it runs,
// it returns 0 at once.
int32_t appOnError(int32_t code, const char* path);

namespace app {

// The text appOnError shows for a code and a path (null: none).
std::string errorMessage(int32_t code, const char* path);

// Where the show's window stands: (0, 0) in full screen, else centred on a
// desktop of the size given (division truncating toward zero).
struct WindowPlace {
  int32_t x, y;
  bool operator==(const WindowPlace&) const = default;
};
WindowPlace windowPlace(bool fullscreen, int32_t width, int32_t height, int32_t desktopWidth,
                        int32_t desktopHeight);

namespace testing {
// Every variable of the set-up and the dialogs back to its value at process
// start (the sets are forgotten, not unloaded: the caller unloads them).
void setupReset();
// Replaces the sound system's start that appSoundStart calls (null: the real
// one), so a failing start can be shown.
void setSoundInit(int32_t (*init)(int32_t mode));
}  // namespace testing

}  // namespace app
