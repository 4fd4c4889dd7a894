// The WINDOW kind: owns the dialog's window and OpenGL context, clears it and
// sets up the projection every draw pass, and hands the window manager's
// events and its own show and draw to the application's callback.
#include <algorithm>
#include <vector>

#include "widget/internal.h"

#define WIN_LOG(fmt, ...) WDG_LOG_TAGGED("[widget][window]", fmt __VA_OPT__(, ) __VA_ARGS__)

namespace widget {
namespace {

// Dialog windows whose context is alive: a new dialog context is made while
// one of them is current, so it shares texture names with them.
std::vector<wm_window_t*>& liveWindows() {
  static std::vector<wm_window_t*> windows;
  return windows;
}

void forget(wm_window_t* window) {
  auto& v = liveWindows();
  std::erase(v, window);
}

void callBack(widget_item_p w, wm_event_t* ev) {
  if (w->callback) w->callback(w, ev);
}

int32_t init(widget_item_p w, int32_t count, char** names, char** values) {
  const int32_t desktopW = int32_t(wmOptions(nullptr, WM_OPT_DESKTOP_WIDTH, 0));
  const int32_t desktopH = int32_t(wmOptions(nullptr, WM_OPT_DESKTOP_HEIGHT, 0));
  w->x = w->y = -1;
  w->width = 640;
  w->height = 480;
  if (initCommon(w, WDG_WINDOW, look(nullptr, "212B3BFF", nullptr, nullptr, 1, 0, 0), count, names,
                 values) != 0)
    return -1;
  // A 32-bit desktop less a 32-bit size, halved, is a 32-bit value again.
  if (w->x == -1) w->x = int32_t(centring(desktopW, w->width));
  if (w->y == -1) w->y = int32_t(centring(desktopH, w->height));
  w->window = wmNewWindow(w->x, w->y, w->width, w->height);
  if (!w->window) return fail(SYS_ERR_NOMEM);
  wmOptions(w->window, WM_OPT_TITLE, reinterpret_cast<intptr_t>(w->title));
  wmOptions(w->window, WM_OPT_CALLBACK, reinterpret_cast<intptr_t>(&widget_wm_event));
  wmOptions(w->window, WM_OPT_RESIZABLE, w->resizeable);
  wmOptions(w->window, 109, w->dnd);
  WIN_LOG("  - new widget: WINDOW (%d) : %d, %d %dx%d (%d)", w->id, w->x, w->y, w->width,
          w->height, w->fullscreen);
  return 0;
}

int32_t draw(widget_item_p w, wm_event_t* ev) {
  if (!w->visible) return 0;
  if (glReady() && w->window && w->window->glContext) {
    wmMakeCurrent(w->window);
    const wdgColor& bg = w->style.bgColor;
    // GL takes no negative viewport size: such a window shows nothing.
    gl::glViewport(0, 0, std::max(w->width, 0), std::max(w->height, 0));
    gl::glClearColor(bg.r, bg.g, bg.b, bg.a);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glDisable(GL_LIGHTING);
    gl::glDisable(GL_TEXTURE_2D);
    gl::glDisable(GL_BLEND);
    gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl::glEnable(GL_LINE_SMOOTH);
    gl::glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
    gl::glLineWidth(1.0f);
    gl::glShadeModel(GL_SMOOTH);
    gl::glDisable(GL_DEPTH_TEST);
    const double W = double(wmOptions(w->window, WM_OPT_WIDTH, 0));
    const double H = double(wmOptions(w->window, WM_OPT_HEIGHT, 0));
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    // GL refuses a projection with no width or height, and such a window
    // shows nothing either.
    if (W != 0 && H != 0) gl::glOrtho(0, W, 0, H, -10, 10);
    if (w->bg) {
      gl::glEnable(GL_TEXTURE_2D);
      tmBind(w->bg);
      const wdgColor& fg = w->style.fgColor;
      gl::glColor4f(fg.r, fg.g, fg.b, fg.a);
      gl::glBegin(GL_QUADS);
      gl::glTexCoord2f(0, 0);
      gl::glVertex2f(0, float(H));
      gl::glTexCoord2f(0, 1);
      gl::glVertex2f(0, 0);
      gl::glTexCoord2f(1, 1);
      gl::glVertex2f(float(W), 0);
      gl::glTexCoord2f(1, 0);
      gl::glVertex2f(float(W), float(H));
      gl::glEnd();
    }
  }
  callBack(w, ev);
  return 1;
}

int32_t show(widget_item_p w, wm_event_t* ev) {
  if (!w->visible) return 0;
  WIN_LOG("  - show window.");
  if (glReady() && w->window) {
    // Made while another dialog's context is current, the new context shares
    // its texture names.
    for (wm_window_t* other : liveWindows())
      if (other != w->window && other->glContext) {
        wmMakeCurrent(other);
        break;
      }
    if (wmShowWindow(w->window) == 0) {
      if (std::find(liveWindows().begin(), liveWindows().end(), w->window) == liveWindows().end())
        liveWindows().push_back(w->window);
      wmMakeCurrent(w->window);
      // Caption and image rows are byte-packed, whatever their width.
      gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
  }
  WIN_LOG("  - load texutre.");
  if (w->bg && glReady() && w->window && w->window->glContext) holdFileTexture(w, w->bg, w->bgFilter);
  return draw(w, ev);
}

int32_t event(widget_item_p w, wm_event_t* ev) {
  switch (ev->type) {
    case WM_EVENT_KEY:
    case WM_EVENT_MOUSE:
    case WM_EVENT_WINDOW:
      callBack(w, ev);
      return 1;
    case WDG_EVENT_SHOW: return show(w, ev);
    case WDG_EVENT_DRAW: return draw(w, ev);
    case WDG_EVENT_HIDE:
      WIN_LOG("  ! hide window (%s).", w->title ? w->title : "");
      wmHideWindow(w->window);
      return 0;
    case WDG_EVENT_DESTROY:
      // The texture goes while the window's context is still current.
      releaseFileTexture(w, w->bg);
      if (w->window) {
        // The close message that destroying sends must not walk a set that
        // is being taken apart.
        wmOptions(w->window, WM_OPT_SET_USERDATA, 0);
        forget(w->window);
        wmDestroyWindow(w->window);
        w->window = nullptr;
      }
      return 0;
    default: return 0;
  }
}

}  // namespace

widget_kind_t kindWindow = {"WINDOW", WDG_WINDOW, init, event};

}  // namespace widget
