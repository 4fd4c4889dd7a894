// The application set-up (see setup.h): the show's window, the music, the
// window's events and the file-error exit.
#include "app/setup.h"

#include "app/dialogs.h"
#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/registry.h"
#include "app/wm_binding.h"

wm_window_t* appWindow = nullptr;
QSS_Music_p appMusic = nullptr;
int32_t appQuit = 0;
int32_t appLastKey = 0;
int32_t appMouseX = 0, appMouseY = 0;
int32_t appDialogState = 0;
int32_t appWidth = 0, appHeight = 0;
int32_t appNoSound = 0;
int32_t appVSync = 1;
int32_t appFullscreen = 1;
int32_t appTexQuality = 0;
int32_t appAspect = 43;
bool appDialogReady = false;
SYS_List_p appConfigSet = nullptr;
SYS_List_p appMessageSet = nullptr;
bool appErrorShown = false;

namespace app {
namespace {

constexpr int32_t kEscape = 1;
// The packed mode of the sound system: 44,100 Hz, stereo.
constexpr int32_t kSoundMode = 0x203;
// The framework's error codes that mean the file is not there.
constexpr bool notFound(int32_t code) {
  return code == SYS_ERR_NOTFOUND || code == SYS_ERR_OPEN || code == 3 || code == SYS_ERR_UNSUPPORTED;
}

int32_t (*gSoundInit)(int32_t) = QSS_Init;

}  // namespace

std::string errorMessage(int32_t code, const char* path) {
  std::string message = path ? std::string(path).substr(0, 255) : "Unknown error.";
  if (notFound(code)) message = "File not found: " + message + ".";
  return message;
}

WindowPlace windowPlace(bool fullscreen, int32_t width, int32_t height, int32_t desktopWidth,
                        int32_t desktopHeight) {
  if (fullscreen) return {0, 0};
  return {(desktopWidth - width) / 2, (desktopHeight - height) / 2};
}

namespace testing {
void setupReset() {
  appWindow = nullptr;
  appMusic = nullptr;
  appQuit = appLastKey = appMouseX = appMouseY = appDialogState = 0;
  appWidth = appHeight = appNoSound = appTexQuality = 0;
  appVSync = appFullscreen = 1;
  appAspect = 43;
  appDialogReady = false;
  appConfigSet = appMessageSet = nullptr;
  appErrorShown = false;
  gSoundInit = QSS_Init;
}
void setSoundInit(int32_t (*init)(int32_t mode)) { gSoundInit = init ? init : QSS_Init; }
}  // namespace testing

}  // namespace app

void appUnitSetup() { errSetCallback(appOnError); }

void appCreateWindow(const char* title, int32_t& width, int32_t& height, int32_t& fullscreen) {
  namespace gl = app::gl;
  SYS_LogLn("creatwindow");
  if (appConfigDialog() != 0) SYS_Exit(0);
  SYS_LogLn("creatwindow2");
  width = appWidth;
  height = appHeight;
  fullscreen = appFullscreen;

  const auto desktopWidth = static_cast<int32_t>(wmOptions(nullptr, WM_OPT_DESKTOP_WIDTH, 0));
  const auto desktopHeight = static_cast<int32_t>(wmOptions(nullptr, WM_OPT_DESKTOP_HEIGHT, 0));
  const app::WindowPlace at = app::windowPlace(fullscreen != 0, width, height, desktopWidth, desktopHeight);
  appWindow = wmNewWindow(at.x, at.y, width, height);
  if (!appWindow) SYS_ErrorBox("Unable to create window.");
  wmOptions(appWindow, WM_OPT_TITLE, reinterpret_cast<intptr_t>(title));
  wmOptions(appWindow, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&appOnWindowEvent));
  SYS_LogLn(" - set view mode.");
  wmNullOption(0, 0.5f);
  if (fullscreen) {
    wmOptions(appWindow, WM_OPT_HIDE_CURSOR, 1);
    wmSetVideoMode(width, height, 32, 0);
  }
  // The native window and its OpenGL context come into being here; without
  // them no later GL call has a context to draw in.
  if (wmShowWindow(appWindow) != 0) SYS_ErrorBox("Unable to create window.");
  glInitExt();
  // The window manager has no such option; the frame loop applies vsync.
  wmOptions(appWindow, 200, appVSync);
  for (int i = 0; i < 4; ++i) {
    gl::glClearColor(0, 0, 0, 0);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    wmSwapBuffers(appWindow);
  }
  if (fullscreen) {
    wmOptions(appWindow, WM_OPT_BORDERLESS, 1);
    wmOptions(appWindow, WM_OPT_FULLSCREEN, 1);
  }
  wmNull();
}

void appDestroyWindow() {
  wmNullOption(1, 4.0f);
  // The window manager frees the record, so the set-up forgets it.
  if (appWindow) {
    wmHideWindow(appWindow);
    wmDestroyWindow(appWindow);
    appWindow = nullptr;
  }
  wmNull();
}

void appSoundStart(std::string_view fileName) {
  if (app::gSoundInit(app::kSoundMode) != 0) SYS_ErrorBox("Unable to initialise sound system.");
  appMusic = QSS_NewMusic(QSS_KIND_OGG, PasStr(fileName).c_str(), 0);
  if (!appMusic) SYS_ErrorBox("Unable to load music.");
  QSS_PlayMusic(appMusic);
}

void appSoundStop() {
  QSS_StopMusic(appMusic);
  QSS_FreeMusic(appMusic);
  appMusic = nullptr;
  QSS_Done();
}

int32_t appOnWindowEvent(wm_event_t* event) {
  if (!event) return 0;
  switch (event->type) {
    case WM_EVENT_KEY:
      // Press and release alike.
      appLastKey = event->key.code;
      if (event->key.code == app::kEscape) appQuit = 1;
      break;
    case WM_EVENT_MOUSE:
      appMouseX = event->mouse.x;
      appMouseY = event->mouse.y;
      break;
    case WM_EVENT_WINDOW:
      if (event->conf.action == WM_WINDOW_CLOSE) {
        appQuit = 1;
      } else if (event->conf.action == WM_WINDOW_CONF) {
        wmMakeCurrent(event->window);
        if (app::gl::glViewport) app::gl::glViewport(0, 0, event->conf.width, event->conf.height);
      }
      break;
    default:
      break;
  }
  return 0;
}

int32_t appOnError(int32_t code, const char* path) {
  // Set before anything else: a file that fails while the message box loads
  // its own files comes back here and is ignored.
  if (appErrorShown) return 0;
  appErrorShown = true;
  appDestroyWindow();
  dmRestoreMode();
  appMessageBox(app::errorMessage(code, path));
  SYS_Exit(1);
}
