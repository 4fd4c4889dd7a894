// The OpenGL context of a window: the OpenGL library, the entry points the
// window manager calls itself, the fixed pixel format, and the WGL-style
// context calls over the video layer that the loaders hand out.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "wm/internal.h"

uintptr_t wmOpenGLLib = 0;
int32_t wmStencilBits = 0;

namespace wm {

OwnEntryPoints& own() {
  static OwnEntryPoints e;
  return e;
}

namespace {

std::optional<int32_t> gSwapInterval;  // the value last set, per process

// The context calls of the entry points: the window manager's own, over the
// video layer (what wglInit puts there besides the library's GL names).
void setContextCalls() {
  OwnEntryPoints& e = own();
  e.wglCreateContext = wglShimCreateContext;
  e.wglMakeCurrent = wglShimMakeCurrent;
  e.wglDeleteContext = wglShimDeleteContext;
  e.wglGetProcAddress = wglShimGetProcAddress;
}

}  // namespace

wm_pixelformat_t devicePixelFormat() {
  auto desktop = video().desktopMode();
  wm_pixelformat_t p = wglPixelFormatFor(desktop ? desktop->bpp : 32);
  p.stencilBits = static_cast<uint8_t>(std::clamp(wmStencilBits, 0, 255));
  return p;
}

vid::PixelFormat videoFormat(const wm_pixelformat_t& p) {
  vid::PixelFormat f;
  f.colorBits = p.colorBits;
  f.alphaBits = p.alphaBits;
  f.depthBits = p.depthBits;
  f.stencilBits = p.stencilBits;
  f.doubleBuffer = (p.flags & WM_PFD_DOUBLEBUFFER) != 0;
  return f;
}

namespace testing {
void resetSwapInterval() { gSwapInterval.reset(); }
void contextsWithoutLibrary() { setContextCalls(); }
}  // namespace testing

}  // namespace wm

using namespace wm;

wm_pixelformat_t wglPixelFormatFor(int32_t deviceBits) {
  wm_pixelformat_t p{};
  p.size = sizeof(wm_pixelformat_t);
  p.version = 1;
  p.flags = WM_PFD_DRAW_TO_WINDOW | WM_PFD_SUPPORT_OPENGL | WM_PFD_DOUBLEBUFFER;
  p.pixelType = 0;  // RGBA
  const bool low = deviceBits <= 16;
  p.colorBits = static_cast<uint8_t>(low ? (deviceBits > 0 ? deviceBits : 16) : 24);
  p.alphaBits = low ? 0 : 8;
  p.depthBits = 24;
  return p;
}

int32_t wglInit() {
  WGL_LOG("loading OpenGL32.dll ...");
  wmOpenGLLib = SYS_DlOpen("OpenGL32.dll");
  if (!wmOpenGLLib) {
    WGL_LOG("... failed.");
    return 1;
  }
  WGL_LOG("... loaded.");
  OwnEntryPoints& e = own();
  // The context calls are ours, over the video layer; the GL names come
  // from the library (a missing one stays null).
  setContextCalls();
  e.glViewport = reinterpret_cast<decltype(e.glViewport)>(SYS_DlGetProc(wmOpenGLLib, "glViewport"));
  e.glGetString = reinterpret_cast<decltype(e.glGetString)>(SYS_DlGetProc(wmOpenGLLib, "glGetString"));
  e.glGetIntegerv =
      reinterpret_cast<decltype(e.glGetIntegerv)>(SYS_DlGetProc(wmOpenGLLib, "glGetIntegerv"));
  errClear();
  return 0;
}

int32_t wglDone() {
  if (wmOpenGLLib) SYS_DlClose(wmOpenGLLib);
  wmOpenGLLib = 0;
  own() = OwnEntryPoints{};
  return 0;
}

int32_t wglContextCreate(wm_window_t* window) {
  if (!window) return 1;
  OwnEntryPoints& e = own();
  window->deviceContext = window->nativeWindow;
  window->pixelFormatDescriptor = devicePixelFormat();
  // The video layer made the window's surface from this format; "choosing"
  // finds that surface, "setting" checks it is the one asked for.
  auto surface = video().surfaceFormat(window->deviceContext);
  window->pixelFormat = surface ? 1 : 0;
  if (!window->pixelFormat) {
    WGL_LOG("error in choose pixel format.");
    return 1;
  }
  window->pixelFormatSet = *surface == videoFormat(window->pixelFormatDescriptor) ? 1 : 0;
  if (!window->pixelFormatSet) {
    WGL_LOG("error in pixel format setting.");
    return 1;
  }
  window->glContext = e.wglCreateContext ? e.wglCreateContext(window->deviceContext) : 0;
  if (!window->glContext) {
    WGL_LOG("error in GL context creating.");
    return 1;
  }
  if (!e.wglMakeCurrent || !e.wglMakeCurrent(window->deviceContext, window->glContext)) {
    WGL_LOG("error in context switching.");
    return 1;
  }
  return 0;
}

int32_t wglContextDestroy(wm_window_t* window) {
  if (!window || !window->deviceContext) return 0;
  if (window->glContext) {
    video().makeCurrent(window->deviceContext, 0);
    video().deleteContext(window->glContext);
    window->glContext = 0;
  }
  return 0;
}

wm_handle_t wglShimCreateContext(wm_handle_t deviceContext) {
  if (!deviceContext) return 0;
  return video().createContext(deviceContext);
}

int32_t wglShimMakeCurrent(wm_handle_t deviceContext, wm_handle_t context) {
  return video().makeCurrent(deviceContext, context) ? 1 : 0;
}

int32_t wglShimDeleteContext(wm_handle_t context) {
  if (!context) return 0;
  video().deleteContext(context);
  return 1;
}

int32_t wglHasSwapControl() {
  std::string ext = video().glxExtensions();
  return vid::hasExtension(ext, "GLX_EXT_swap_control") || vid::hasExtension(ext, "GLX_MESA_swap_control") ||
         vid::hasExtension(ext, "GLX_SGI_swap_control");
}

int32_t wglShimSwapIntervalEXT(int32_t interval) {
  if (gSwapInterval && *gSwapInterval == interval) return 1;
  if (!video().setSwapInterval(interval)) return 0;
  gSwapInterval = interval;
  return 1;
}

wm_wgl_proc_t wglShimGetProcAddress(const char* name) {
  if (!name) return nullptr;
  std::string_view n(name);
  if (n.starts_with("wgl")) {
    if (n == "wglSwapIntervalEXT" && wglHasSwapControl())
      return reinterpret_cast<wm_wgl_proc_t>(wglShimSwapIntervalEXT);
    return nullptr;
  }
  // A gl* name is taken from the library itself: the run-time lookup answers
  // for any name and cannot tell what exists.
  if (!wmOpenGLLib) return nullptr;
  return reinterpret_cast<wm_wgl_proc_t>(SYS_DlGetProc(wmOpenGLLib, name));
}
