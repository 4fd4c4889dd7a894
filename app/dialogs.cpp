// The configuration dialog and the message box (see dialogs.h). One table
// gives every item of the configuration dialog its role; the enabling of
// the resolutions, the reading of the initial states and the clicks all go
// through it.
#include "app/dialogs.h"

#include <string>

#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "app/registry.h"
#include "app/setup.h"
#include "app/wm_binding.h"
#include "base/base.h"
#include "fr/fr.h"
#include "platform/posix/msgbox.h"
#include "platform/video/video.h"
#include "tl/tl.h"
#include "tm/tm.h"
#include "wm/gl_stub.h"

namespace app::dialogs {
namespace {

// Framework key codes the dialogs answer.
constexpr int32_t kKeyEscape = 1, kKeyReturn = 51, kKeyReturnAlt = 92;

// Item IDs of the message box.
constexpr int32_t kMessageText = 100, kMessageClose = 23;

enum class Role { quit, start, resolution, quality, noSound, vsync, windowed };

struct ItemRole {
  int32_t id;
  Role role;
  int32_t width = 0, height = 0;  // resolution
  int32_t quality = 0;            // texture quality
};

// The items of "cfg.xml". The check boxes and radio buttons are read in this
// order, so of several quality items ticked the last one wins.
constexpr ItemRole kItems[] = {
    {23, Role::quit},
    {1000, Role::start},
    {101, Role::resolution, 800, 600},
    {102, Role::resolution, 1024, 768},
    {103, Role::resolution, 1280, 720},
    {104, Role::resolution, 1280, 800},
    {105, Role::resolution, 1280, 1024},
    {106, Role::resolution, 1440, 900},
    {107, Role::resolution, 1600, 1200},
    {108, Role::resolution, 1680, 1050},
    {109, Role::resolution, 1920, 1080},
    {110, Role::resolution, 1920, 1200},
    {120, Role::noSound},
    {121, Role::vsync},
    {122, Role::windowed},
    {115, Role::quality, 0, 0, 0},
    {116, Role::quality, 0, 0, 1},
    {117, Role::quality, 0, 0, 2},
};

const ItemRole* roleOf(int32_t id) {
  for (const ItemRole& r : kItems)
    if (r.id == id) return &r;
  return nullptr;
}

// A check box's state into its variable; a missing item reads as -1.
void readToggle(Role role, int32_t value) {
  switch (role) {
    case Role::noSound: appNoSound = value != 0; break;
    case Role::vsync: appVSync = value != 0; break;
    case Role::windowed: appFullscreen = value == 0; break;
    default: break;
  }
}

bool isToggle(Role role) { return role == Role::noSound || role == Role::vsync || role == Role::windowed; }

int32_t valueOf(int32_t id) { return wdgGetValueInt(wdgGetById(appConfigSet, id)); }

// Resolutions start disabled and grey; those the display offers at 32 bits
// per pixel are enabled and lit.
void offerModes() {
  for (const ItemRole& r : kItems) {
    if (r.role != Role::resolution) continue;
    widget_item_p w = wdgGetById(appConfigSet, r.id);
    wdgDisable(w);
    wdgSetTextColorRGBA(w, 100, 100, 100, 255);
  }
  SYS_List_p modes = wmGetVideoModes();
  if (!modes) {
    SYS_LogLn("[cfg] ! no available video modes?");
    return;
  }
  SYS_LogLn("[cfg] yep.");
  for (SYS_List_p n = modes; n; n = n->next) {
    const auto* m = static_cast<const wm_videomode_t*>(n->data);
    if (!m || m->bpp != 32) continue;
    SYS_LogLn("[cfg] - " + std::to_string(m->width) + "x" + std::to_string(m->height) + " " +
              std::to_string(m->bpp) + "bits");
    for (const ItemRole& r : kItems) {
      if (r.role != Role::resolution || r.width != m->width || r.height != m->height) continue;
      widget_item_p w = wdgGetById(appConfigSet, r.id);
      wdgEnable(w);
      wdgSetTextColorRGBA(w, 228, 228, 228, 255);
    }
  }
  // The list and its records belong to the caller.
  for (SYS_List_p n = modes; n; n = n->next) SYS_MEM_FREE(n->data);
  SYS_ListRemove(modes);
}

void readInitialStates() {
  for (const ItemRole& r : kItems) {
    if (isToggle(r.role)) readToggle(r.role, valueOf(r.id));
    if (r.role == Role::quality && valueOf(r.id) == 1) appTexQuality = r.quality;
  }
}

// Every pending OpenGL error of the dialog's context, to the log.
void logGlErrors() {
  if (!app::gl::glGetError) return;
  for (GLenum code; (code = app::gl::glGetError()) != GL_NO_ERROR;) {
    const GLubyte* text = app::gl::gluErrorString ? app::gl::gluErrorString(code) : nullptr;
    // Codes GLU does not know give no text: the number stands in for it.
    SYS_LogLn(text ? std::string(reinterpret_cast<const char*>(text)) : std::to_string(code));
  }
}

// The set's one window, or null when the description gives none or more
// than one: the engine hands the events of the first window alone to the
// set, so keys and clicks in a second one would never reach the dialog.
widget_item_p soleWindow(SYS_List_p set) {
  widget_item_p window = nullptr;
  for (SYS_List_p n = set; n; n = n->next) {
    auto* w = static_cast<widget_item_p>(n->data);
    if (!w || w->kindId != WDG_WINDOW || !w->kind) continue;
    if (window) return nullptr;
    window = w;
  }
  return window;
}

// Whether the dialog's window came up on screen with its context; one the
// display cannot make (a size past what it offers) gets no input at all.
bool shown(const widget_item_p window) {
  return window && window->window && window->window->nativeWindow && window->window->glContext;
}

void runConfigDialog() {
  // Without a window that can take input nothing would ever end the loop.
  widget_item_p window = soleWindow(appConfigSet);
  if (!window) SYS_ErrorBox("Error in dialog file cfg.xml.");
  wdgShow(appConfigSet);
  if (!shown(window)) {
    wdgHide(appConfigSet);
    SYS_ErrorBox("Error in dialog file cfg.xml.");
  }
  appDialogState = 0;
  for (;;) {
    wdgProcess(appConfigSet);
    // Quit ends the process here: no stop procedures, no closing log line.
    if (appDialogState == 2) base::quickExit(0);
    if (appDialogState == 1) break;
    SYS_Sleep(0);
    logGlErrors();
  }
  wdgHide(appConfigSet);
}

void logChoices() {
  SYS_LogLn("[cfg] width: " + std::to_string(appWidth));
  SYS_LogLn("[cfg] height: " + std::to_string(appHeight));
  SYS_LogLn(appFullscreen ? "[cfg] windowed: false" : "[cfg] windowed: true");
  SYS_LogLn(appVSync ? "[cfg] vsync on" : "[cfg] vsync off");
  SYS_LogLn(appNoSound ? "[cfg] nosound" : "[cfg] sound on");
  static constexpr const char* kQuality[] = {"[cfg] texture quality high", "[cfg] texture quality medium",
                                             "[cfg] texture quality low"};
  if (appTexQuality >= 0 && appTexQuality <= 2) SYS_LogLn(kQuality[appTexQuality]);
}

bool isReturn(int32_t code) { return code == kKeyReturn || code == kKeyReturnAlt; }

bool leftHeld(const wm_event_t* e) {
  return e->type != WM_EVENT_KEY && e->type != WM_EVENT_WINDOW && e->mouse.left == 1;
}

bool closing(const wm_event_t* e) { return e->type == WM_EVENT_WINDOW && e->conf.action == WM_WINDOW_CLOSE; }

bool released(const wm_event_t* e) { return e->type == WM_EVENT_KEY && e->key.action == WM_KEY_UP; }

// True while the first appDialogInit runs: the file-error callback, entered
// from its load of "msgbox.xml", must not start the engine a second time.
bool gStarting = false;

}  // namespace
}  // namespace app::dialogs

using namespace app::dialogs;

int32_t appDialogInit() {
  if (appDialogReady || gStarting) return 0;
  gStarting = true;
  gl_stub();
  glu_stub();
  ftInit();
  tmInit();
  txOptions(TX_OPT_ORDER, 1);
  if (wdgInit() != 0) SYS_ErrorBox("Unable to initialize dialog engine.");
  if (!appMessageSet) {
    appMessageSet = wdgLoad(WDG_SOURCE_FILE, "msgbox.xml");
    if (appMessageSet) wdgSetCallback(appMessageSet, appMessageOnItem);
  }
  appDialogReady = true;
  gStarting = false;
  return 0;
}

int32_t appConfigDialog() {
  if (appDialogInit() != 0) return -1;
  if (!appConfigSet) {
    appConfigSet = wdgLoad(WDG_SOURCE_FILE, "cfg.xml");
    if (appConfigSet) wdgSetCallback(appConfigSet, appConfigOnItem);
  }
  offerModes();
  appWidth = 800;
  appHeight = 600;
  appFullscreen = 1;
  readInitialStates();
  if (!SYS_CfgFlag("default")) runConfigDialog();
  if (appFullscreen == 0) {
    appWidth = 1024;
    appHeight = 576;
    appAspect = 169;
  }
  logChoices();
  return 0;
}

int32_t appMessageBox(std::string_view text) {
  if (appDialogInit() != 0) return -1;
  const std::string message = PasStr(text.substr(0, 255));
  widget_item_p window = soleWindow(appMessageSet);
  if (!window) {
    // No box to show it in (its description or font is missing): the
    // platform's box says it instead, so the process can still end.
    vid::backend().messageBox("Error!", message.c_str(), plat::kBoxError);
    return 0;
  }
  wdgSetTitle(wdgGetById(appMessageSet, kMessageText), message.c_str());
  if (vid::messageBoxToStderr()) {
    vid::printMessageBox(window->title ? window->title : "", message.c_str());
    return 0;
  }
  wdgShow(appMessageSet);
  if (!shown(window)) {
    // The box's window cannot come up: the platform's box says it instead.
    wdgHide(appMessageSet);
    vid::backend().messageBox("Error!", message.c_str(), plat::kBoxError);
    return 0;
  }
  appDialogState = 0;
  for (;;) {
    wdgProcess(appMessageSet);
    if (appDialogState == 1) break;
    SYS_Sleep(0);
  }
  wdgHide(appMessageSet);
  return 0;
}

int32_t appConfigOnItem(widget_item_p item, wm_event_t* event) {
  if (!event) return 0;
  if (closing(event)) {
    appDialogState = 2;
  } else if (released(event)) {
    if (event->key.code == kKeyEscape) appDialogState = 2;
    else if (isReturn(event->key.code)) appDialogState = 1;
  } else if (leftHeld(event) && item) {
    const ItemRole* r = roleOf(item->id);
    if (!r) return 0;
    switch (r->role) {
      case Role::quit: appDialogState = 2; break;
      case Role::start: appDialogState = 1; break;
      case Role::resolution:
        appWidth = r->width;
        appHeight = r->height;
        break;
      case Role::quality: break;  // read once, before the dialog shows
      default: readToggle(r->role, wdgGetValueInt(item)); break;
    }
  }
  return 0;
}

int32_t appMessageOnItem(widget_item_p item, wm_event_t* event) {
  if (!event) return 0;
  const bool closeKey = released(event) && (event->key.code == kKeyEscape || isReturn(event->key.code));
  const bool closeClick = leftHeld(event) && item && item->id == kMessageClose;
  if (closing(event) || closeKey || closeClick) appDialogState = 1;
  return 0;
}
