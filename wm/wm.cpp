// Windows, the numbered option call, the window procedure that turns the
// video layer's events into event records for a window's callback, the
// message pump and the buffer swap.
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "wm/gl_stub.h"
#include "wm/internal.h"

namespace wm {

Globals& globals() {
  static Globals g;
  return g;
}

void cursorAdd(int32_t delta) {
  Globals& g = globals();
  g.cursorCount += delta;
  video().setCursorVisible(g.cursorCount >= 0);
}

namespace {

bool gClassRegistered = false;

int32_t fail(int32_t code) {
  errSetLastError(code);
  return -1;
}

wm_window_t* findWindow(wm_handle_t native) {
  if (!native) return nullptr;
  for (SYS_List_p n = globals().windows; n; n = n->next) {
    auto* w = static_cast<wm_window_t*>(n->data);
    if (w->nativeWindow == native) return w;
  }
  return nullptr;
}

// Writes the record's style into its native window.
void applyStyle(const wm_window_t* w) {
  video().setStyle(w->nativeWindow, (w->style & WM_STYLE_CAPTION) == 0,
                   (w->style & WM_STYLE_SIZEFRAME) != 0);
}

void deliver(wm_window_t* w, wm_event_t& ev) {
  if (w->callback) w->callback(&ev);
}

void deliverClose(wm_window_t* w) {
  wm_event_t ev{};
  ev.window = w;
  ev.type = WM_EVENT_WINDOW;
  ev.conf.action = WM_WINDOW_CLOSE;
  deliver(w, ev);
}

// Records whose wmDestroyWindow is under way: a callback that destroys its
// own window on the close event re-enters, and the outer call finishes.
std::vector<const wm_window_t*>& dying() {
  static std::vector<const wm_window_t*> d;
  return d;
}
bool isDying(const wm_window_t* w) { return std::ranges::find(dying(), w) != dying().end(); }

// The window procedure: one event of the video layer to one event record.
void dispatch(const vid::Event& e) {
  wm_window_t* w = findWindow(e.window);
  if (!w) return;  // not ours (or already gone): the default handling
  wm_event_t ev{};
  ev.window = w;
  using K = vid::EventKind;
  switch (e.kind) {
    case K::close:
      ev.type = WM_EVENT_WINDOW;
      ev.conf.action = WM_WINDOW_CLOSE;
      break;
    case K::resized:
      ev.type = WM_EVENT_WINDOW;
      ev.conf.action = WM_WINDOW_CONF;
      ev.conf.width = w->width = e.width;
      ev.conf.height = w->height = e.height;
      break;
    case K::moved:
      // The position follows a move, so a window hidden and shown again
      // comes back where the user left it.
      ev.type = WM_EVENT_WINDOW;
      ev.conf.action = WM_WINDOW_CONF;
      ev.conf.x = w->x = e.x;
      ev.conf.y = w->y = e.y;
      ev.conf.width = w->width = e.width;
      ev.conf.height = w->height = e.height;
      break;
    case K::keyDown:
    case K::keyUp:
      ev.type = WM_EVENT_KEY;
      ev.key.action = e.kind == K::keyDown ? WM_KEY_DOWN : WM_KEY_UP;
      ev.key.code = wmKeyCode(e.vk);
      break;
    case K::mouseMove:
    case K::buttonDown:
    case K::buttonUp:
    case K::wheel: {
      ev.type = WM_EVENT_MOUSE;
      bool down = e.kind == K::buttonDown;
      if (e.kind == K::buttonDown || e.kind == K::buttonUp) {
        switch (e.button) {
          case vid::BUTTON_LEFT:
            w->leftHeld = down;
            ev.mouse.action = down ? WM_MOUSE_LEFT_DOWN : WM_MOUSE_LEFT_UP;
            break;
          case vid::BUTTON_RIGHT:
            w->rightHeld = down;
            ev.mouse.action = down ? WM_MOUSE_RIGHT_DOWN : WM_MOUSE_RIGHT_UP;
            break;
          case vid::BUTTON_MIDDLE:
            w->middleHeld = down;
            ev.mouse.action = down ? WM_MOUSE_MIDDLE_DOWN : WM_MOUSE_MIDDLE_UP;
            break;
          default:
            return;
        }
      } else if (e.kind == K::wheel) {
        if (e.wheel > 0) ev.mouse.wheelUp = 1; else ev.mouse.wheelDown = 1;
      }
      ev.mouse.left = w->leftHeld;
      ev.mouse.right = w->rightHeld;
      ev.mouse.middle = w->middleHeld;
      // The position travels as two 16-bit halves: x unsigned, y signed.
      ev.mouse.x = static_cast<uint16_t>(e.x);
      ev.mouse.y = static_cast<int16_t>(e.y);
      ev.mouse.dx = ev.mouse.x - w->lastMouseX;
      ev.mouse.dy = ev.mouse.y - w->lastMouseY;
      w->lastMouseX = ev.mouse.x;
      w->lastMouseY = ev.mouse.y;
      break;
    }
  }
  deliver(w, ev);
}

// The renderer's strings and limits, one log line each.
#define WM_GL_STRINGS(X) \
  X(GL_VENDOR) X(GL_RENDERER) X(GL_VERSION) X(GL_SHADING_LANGUAGE_VERSION) X(GL_EXTENSIONS)
#define WM_GL_LIMITS(X)                                                                  \
  X(GL_MAX_TEXTURE_UNITS) X(GL_MAX_VERTEX_ATTRIBS_ARB) X(GL_MAX_VERTEX_UNIFORM_COMPONENTS_ARB) \
  X(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS_ARB) X(GL_MAX_VARYING_FLOATS_ARB)                  \
  X(GL_MAX_TEXTURE_IMAGE_UNITS_ARB) X(GL_MAX_TEXTURE_COORDS_ARB)                         \
  X(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS_ARB) X(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS_ARB)

void logRenderer() {
  OwnEntryPoints& gl = own();
  auto text = [&](GLenum_t name) -> const char* {
    const unsigned char* s = gl.glGetString ? gl.glGetString(name) : nullptr;
    return s ? reinterpret_cast<const char*>(s) : "";
  };
  auto number = [&](GLenum_t name) {
    int32_t v = 0;
    if (gl.glGetIntegerv) gl.glGetIntegerv(name, &v);
    return v;
  };
#define WM_LOG_STRING(name) WM_LOG("- " #name ": %s", text(name));
  WM_GL_STRINGS(WM_LOG_STRING)
#undef WM_LOG_STRING
#define WM_LOG_LIMIT(name) WM_LOG("- " #name ": %d", number(name));
  WM_GL_LIMITS(WM_LOG_LIMIT)
#undef WM_LOG_LIMIT
}

}  // namespace

namespace testing {

void reset() {
  Globals& g = globals();
  while (g.windows) {
    auto* w = static_cast<wm_window_t*>(g.windows->data);
    g.windows = SYS_ListDelItem(g.windows, w);
    if (w->title) SYS_MEM_FREE(w->title);
    SYS_MEM_FREE(w);
  }
  if (g.driverName) SYS_MEM_FREE(g.driverName);
  g = Globals{};
  gClassRegistered = false;
}

int32_t cursorCount() { return globals().cursorCount; }

}  // namespace testing
}  // namespace wm

using namespace wm;

int32_t wmInit() {
  errClear();
  WM_LOG("- initialize WGL subsystem...");
  if (wglInit() != 0) {
    WM_LOG("! FATAL ERROR in WGL initialization.");
    return fail(WM_ERR_GL);
  }
  WM_LOG("...done.");
  if (gl_stub() != 0) {
    WM_LOG("! FATAL ERROR in OpenGL initialization.");
    return fail(WM_ERR_GL);
  }
  WM_LOG("- initialize DirectX subsystem...");
  Globals& g = globals();
  if (ddInit() == 0) {
    if (g.driverName) SYS_MEM_FREE(g.driverName);
    g.driverName = ddGetDriverName();
    g.videoMemory = ddCheckVideoMemory();
  }
  WM_LOG("...done.");
  dpmsInit();
  dpmsEnable(0);
  dmInit();
  // Every later box goes through the video layer.
  vid::installMessageBoxHook();
  // The class stands for "windows can be made": a display must be there.
  if (!video().desktopMode()) return fail(WM_ERR_CLASS);
  gClassRegistered = true;
  errClear();
  return 0;
}

int32_t wmDone() {
  ddDone();
  wglDone();
  dpmsDone();
  dmDone();
  return 0;
}

wm_window_t* wmNewWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
  errClear();
  auto* w = static_cast<wm_window_t*>(SYS_MEM_GET(sizeof(wm_window_t), "New Window"));
  if (!w) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  w->x = x;
  w->y = y;
  w->width = width;
  w->height = height;
  w->style = WM_STYLE_DEFAULT;
  SYS_List_p head = SYS_ListAddFirst(globals().windows, w);
  if (!head) {
    SYS_MEM_FREE(w);
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  globals().windows = head;
  errClear();
  return w;
}

int32_t wmShowWindow(wm_window_t* window) {
  errClear();
  if (!window) return fail(SYS_ERR_ARG);
  // A window shown again gets a new native window and context. The old
  // context stays until the new one exists and is current while it is made,
  // so the new context shares its textures and lists.
  const wm_handle_t oldWindow = window->nativeWindow;
  const wm_handle_t oldContext = oldWindow ? window->glContext : 0;
  auto dropOld = [&] {
    if (!oldWindow) return;
    if (oldContext) video().deleteContext(oldContext);
    video().destroyWindow(oldWindow);
  };
  window->nativeWindow = 0;
  window->deviceContext = 0;
  window->glContext = 0;
  wmOptions(window, WM_OPT_RESIZABLE, window->resizable);
  // The video layer places a window by its client area, so the outer
  // rectangle is the client rectangle.
  vid::WindowDesc desc;
  desc.title = window->title ? window->title : "";
  desc.x = window->x;
  desc.y = window->y;
  desc.width = window->width;
  desc.height = window->height;
  desc.borderless = (window->style & WM_STYLE_CAPTION) == 0;
  desc.resizable = (window->style & WM_STYLE_SIZEFRAME) != 0;
  desc.format = videoFormat(devicePixelFormat());
  window->nativeWindow = video().createWindow(desc);
  if (!window->nativeWindow) {
    dropOld();
    return fail(WM_ERR_CREATE);
  }
  wmOptions(window, WM_OPT_HIDE_CURSOR, window->hideCursor);
  video().showWindow(window->nativeWindow);
  if (oldContext) video().makeCurrent(oldWindow, oldContext);
  const int32_t made = wglContextCreate(window);
  dropOld();
  if (made != 0) return fail(WM_ERR_GL);
  // The mode is switched once the old native window is gone, so its
  // teardown cannot undo the switch.
  if (applyPendingMode(window) != 0) return fail(WM_ERR_MODE);
  logRenderer();
  errClear();
  return 0;
}

int32_t wmHideWindow(wm_window_t* window) {
  errClear();
  if (!window) return fail(SYS_ERR_ARG);
  if (window->nativeWindow) video().hideWindow(window->nativeWindow);
  return 0;
}

int32_t wmDestroyWindow(wm_window_t* window) {
  errClear();
  if (!window) return fail(SYS_ERR_ARG);
  // Called again from the window's own callback while the close event is
  // delivered: the outer call frees the record.
  if (isDying(window)) return 0;
  dying().push_back(window);
  if (window->nativeWindow) video().hideWindow(window->nativeWindow);
  cursorAdd(1);
  wglContextDestroy(window);
  if (window->nativeWindow) {
    // The destroy message, while the record is still listed.
    deliverClose(window);
    video().destroyWindow(window->nativeWindow);
    window->nativeWindow = 0;
  }
  forgetMode(window);
  Globals& g = globals();
  g.windows = SYS_ListDelItem(g.windows, window);
  if (window->title) SYS_MEM_FREE(window->title);
  std::erase(dying(), window);
  SYS_MEM_FREE(window);
  errClear();
  return 0;
}

intptr_t wmOptions(wm_window_t* window, uint32_t number, intptr_t value) {
  errClear();
  Globals& g = globals();
  switch (number) {
    case WM_OPT_DRIVER_NAME: return reinterpret_cast<intptr_t>(g.driverName);
    case WM_OPT_VIDEO_MEMORY: return g.videoMemory;
    case WM_OPT_DESKTOP_WIDTH: return g.desktopWidth;
    case WM_OPT_DESKTOP_HEIGHT: return g.desktopHeight;
    case WM_OPT_DESKTOP_BPP: return g.desktopBpp;
    case WM_OPT_DESKTOP_FREQUENCY: return g.desktopFrequency;
    default: break;
  }
  if (!window) return fail(WM_ERR_NOWINDOW);
  wm_window_t* w = window;
  const bool on = value != 0;
  switch (number) {
    case WM_OPT_CALLBACK:
      w->callback = reinterpret_cast<wm_callback_t>(value);
      return 0;
    case WM_OPT_SET_GEOMETRY: {
      auto* c = reinterpret_cast<const wm_conf_t*>(value);
      if (!c) return fail(SYS_ERR_ARG);
      w->x = c->x;
      w->y = c->y;
      w->width = c->width;
      w->height = c->height;
      if (w->nativeWindow) video().setGeometry(w->nativeWindow, {c->x, c->y, c->width, c->height});
      return 0;
    }
    case WM_OPT_WIDTH: return w->width;
    case WM_OPT_HEIGHT: return w->height;
    case WM_OPT_X: return w->x;
    case WM_OPT_Y: return w->y;
    case WM_OPT_GET_GEOMETRY: {
      auto* c = reinterpret_cast<wm_conf_t*>(value);
      if (c) {
        c->x = w->x;
        c->y = w->y;
        c->width = w->width;
        c->height = w->height;
      }
      return 0;
    }
    case WM_OPT_HIDE_CURSOR:
      w->hideCursor = on;
      cursorAdd(on ? -2 : 2);
      return 0;
    case WM_OPT_FULLSCREEN:
      w->fullscreen = on;
      if (w->nativeWindow) {
        WM_LOG("! TODO: switch fullscreen (%s:%d)", __FILE__, __LINE__);
        markFullscreen(w, on);
      }
      return 0;
    case WM_OPT_TITLE: {
      if (w->title) SYS_MEM_FREE(w->title);
      auto* text = reinterpret_cast<const char*>(value);
      w->title = text ? SYS_STRDUP(text) : nullptr;
      if (w->nativeWindow) video().setTitle(w->nativeWindow, w->title ? w->title : "");
      errClear();
      return 0;
    }
    case WM_OPT_BORDERLESS:
      w->borderless = on;
      if (on) w->style &= ~WM_STYLE_DEFAULT; else w->style |= WM_STYLE_DEFAULT;
      if (w->nativeWindow) {
        video().hideWindow(w->nativeWindow);
        applyStyle(w);
        video().showWindow(w->nativeWindow);
      }
      return 0;
    case WM_OPT_SET_USERDATA:
      w->userData = reinterpret_cast<void*>(value);
      return 0;
    case WM_OPT_GET_USERDATA: return reinterpret_cast<intptr_t>(w->userData);
    case WM_OPT_RESIZABLE:
      w->resizable = on;
      if (on) w->style |= WM_STYLE_SIZEFRAME; else w->style &= ~WM_STYLE_SIZEFRAME;
      if (w->nativeWindow) applyStyle(w);
      return 0;
    default:
      return 0;
  }
}

void wmPumpMessages() {
  vid::Event e;
  while (video().pollEvent(e)) dispatch(e);
}

int32_t wmSwapBuffers(wm_window_t* window) {
  if (!window || !window->deviceContext) return 0;
  return video().swapBuffers(window->deviceContext) ? 1 : 0;
}

int32_t wmMakeCurrent(wm_window_t* window) {
  if (!window || !own().wglMakeCurrent) return 0;
  return own().wglMakeCurrent(window->deviceContext, window->glContext);
}

int32_t wmNullOption(int32_t, float) {
  errClear();
  return 0;
}

int32_t wmNull() {
  errClear();
  return 0;
}
