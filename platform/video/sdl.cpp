// The real video backend: SDL2 for windows, OpenGL contexts, events, display
// modes, full screen, the screen-saver hold and the message box, and a few
// X11 calls on SDL's own connection for what SDL does not tell (the user's
// screen-saver and power-off settings, the GLX extension string, the
// renderer's name and memory). GLX is reached through the run-time loaded
// libGL.so.1; nothing here links OpenGL. Without an X display each of these
// answers "query failed". The desktop's configuration, saved at a mode
// switch for the restore after a fatal signal, is read and put back on a
// connection of its own (randr_restore.h), and held meanwhile by the mode
// keeper (mode_keeper.h) for the ends no restore inside the process sees.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>
#include <dlfcn.h>
#include <unistd.h>

#include <GL/glx.h>
#include <GL/glxext.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/posix/msgbox.h"
#include "platform/video/mode_keeper.h"
#include "platform/video/randr_restore.h"
#include "platform/video/video.h"

namespace vid {
namespace {

Uint32 boxFlags(int32_t icon) {
  switch (icon) {
    case plat::kBoxError: return SDL_MESSAGEBOX_ERROR;
    case plat::kBoxWarning: return SDL_MESSAGEBOX_WARNING;
    default: return SDL_MESSAGEBOX_INFORMATION;
  }
}

SDL_Window* win(WindowId id) { return reinterpret_cast<SDL_Window*>(id); }
WindowId idOf(SDL_Window* w) { return reinterpret_cast<WindowId>(w); }

// Bytes per pixel times 8: a 24-bit-depth visual is a 32-bit mode.
Mode toMode(const SDL_DisplayMode& m) {
  return Mode{m.w, m.h, static_cast<int32_t>(SDL_BYTESPERPIXEL(m.format)) * 8, m.refresh_rate};
}

// When the X server goes away (it ended, the session was closed) every
// further call on any connection to it fails, and Xlib's own answer, exit(1),
// runs the exit handlers: SDL's, the GL driver's and OpenAL Soft's clean-ups
// then wait on the dead connection, spin, or abort. Nothing can be shown or
// given back on a display that is gone, so the process says so in one line
// and ends at once with 1; the sound stops with it.
std::atomic<bool> gDisplayLost{false};

int onDisplayLost(Display* dpy) {
  // Two connections (SDL's and that of SDL's message box) can fail at once;
  // one line is enough.
  if (!gDisplayLost.exchange(true)) {
    const char* name = dpy ? DisplayString(dpy) : nullptr;
    char text[256];
    std::snprintf(text, sizeof text, "%s (%s)", kDisplayLostText, name && *name ? name : "?");
    printMessageBox("Error!", text);
  }
  std::fflush(nullptr);
  _exit(1);
}

// Installed before the first connection opens; Xlib keeps one handler for
// every connection of the process, the message box's own included. A write
// to a connection the server has closed raises SIGPIPE, whose default ends
// the process without a word before Xlib sees the loss; ignored (unless the
// program has a handler of its own), the write fails and the loss takes the
// way above.
void guardDisplayLoss() {
  static std::once_flag once;
  std::call_once(once, [] {
    XSetIOErrorHandler(onDisplayLost);
    struct sigaction pipe {};
    if (sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_DFL) std::signal(SIGPIPE, SIG_IGN);
  });
}

// SDL's connection to the X server that shows the window; null when the
// video driver is not X11's.
Display* x11Display(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  return info.info.x11.display;
}

// The X queries SDL does not make, on SDL's own connection, and the GLX
// entry points taken from libGL.so.1. The GL driver sets itself up once per
// connection (long enough for a server that goes away meanwhile to meet its
// unchecked replies), and the contexts SDL makes are on this connection, so
// the queries add no second setup of their own.
class XSide {
 public:
  explicit XSide(Display* dpy) : dpy_(dpy) {
    if (!dpy_) return;
    screen_ = DefaultScreen(dpy_);
    gl_ = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (!gl_) return;
    queryExtensions_ = reinterpret_cast<const char* (*)(Display*, int)>(
        dlsym(gl_, "glXQueryExtensionsString"));
    auto getProc = reinterpret_cast<void* (*)(const GLubyte*)>(dlsym(gl_, "glXGetProcAddressARB"));
    if (getProc && hasGlx("GLX_MESA_query_renderer")) {
      queryInt_ = reinterpret_cast<PFNGLXQUERYRENDERERINTEGERMESAPROC>(
          getProc(reinterpret_cast<const GLubyte*>("glXQueryRendererIntegerMESA")));
      queryStr_ = reinterpret_cast<PFNGLXQUERYRENDERERSTRINGMESAPROC>(
          getProc(reinterpret_cast<const GLubyte*>("glXQueryRendererStringMESA")));
    }
  }
  // The connection is SDL's, closed by SDL; libGL stays loaded, since SDL's
  // contexts use the same library.
  ~XSide() = default;
  XSide(const XSide&) = delete;
  XSide& operator=(const XSide&) = delete;

  std::string extensions() {
    if (!dpy_ || !queryExtensions_) return {};
    const char* s = queryExtensions_(dpy_, screen_);
    return s ? s : "";
  }
  bool hasGlx(std::string_view name) { return hasExtension(extensions(), name); }
  std::optional<std::string> rendererString(int attribute) {
    if (!dpy_ || !queryStr_) return std::nullopt;
    const char* s = queryStr_(dpy_, screen_, 0, attribute);
    if (!s) return std::nullopt;
    return std::string(s);
  }
  std::optional<int32_t> videoMemoryMB() {
    if (!dpy_ || !queryInt_) return std::nullopt;
    unsigned int v[3] = {0, 0, 0};  // some drivers write more than one value
    if (!queryInt_(dpy_, screen_, 0, GLX_RENDERER_VIDEO_MEMORY_MESA, v)) return std::nullopt;
    return static_cast<int32_t>(v[0]);
  }

  std::optional<int32_t> saver(Saver which) {
    if (!dpy_) return std::nullopt;
    if (which == Saver::screenSaver) {
      int timeout = 0, interval = 0, blanking = 0, exposures = 0;
      XGetScreenSaver(dpy_, &timeout, &interval, &blanking, &exposures);
      return timeout > 0 ? 1 : 0;
    }
    int event = 0, error = 0;
    if (!DPMSQueryExtension(dpy_, &event, &error) || !DPMSCapable(dpy_)) return std::nullopt;
    CARD16 level = 0;
    BOOL state = 0;
    if (!DPMSInfo(dpy_, &level, &state)) return std::nullopt;
    return state ? 1 : 0;
  }

 private:
  Display* dpy_ = nullptr;
  int screen_ = 0;
  void* gl_ = nullptr;
  const char* (*queryExtensions_)(Display*, int) = nullptr;
  PFNGLXQUERYRENDERERINTEGERMESAPROC queryInt_ = nullptr;
  PFNGLXQUERYRENDERERSTRINGMESAPROC queryStr_ = nullptr;
};

class SdlBackend final : public Backend {
 public:
  ~SdlBackend() override {
    if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  std::optional<Mode> desktopMode() override {
    if (!video()) return std::nullopt;
    SDL_DisplayMode m;
    if (SDL_GetDesktopDisplayMode(0, &m) != 0) return std::nullopt;
    return toMode(m);
  }
  std::optional<Mode> mode(int32_t index) override {
    if (!video() || index < 0 || index >= SDL_GetNumDisplayModes(0)) return std::nullopt;
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, index, &m) != 0) return std::nullopt;
    return toMode(m);
  }
  bool applyMode(WindowId window, const Mode& mode) override {
    if (!video() || !window) return false;
    // Find the system's mode with this size, depth and (when asked) rate.
    for (int i = 0, n = SDL_GetNumDisplayModes(0); i < n; ++i) {
      SDL_DisplayMode m;
      if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
      Mode have = toMode(m);
      if (have.width != mode.width || have.height != mode.height || have.bpp != mode.bpp) continue;
      if (mode.refresh && have.refresh != mode.refresh) continue;
      guardModeOnExit();
      // The desktop's configuration, saved while it is still in force, here
      // and by the keeper. A switch from one switched mode to another keeps
      // both.
      const bool fromDesktop = !fullscreen_.load();
      if (fromDesktop) keep(win(window));
      // Refused, the mode has not changed: nothing is left to give back.
      if (SDL_SetWindowDisplayMode(win(window), &m) != 0 ||
          SDL_SetWindowFullscreen(win(window), SDL_WINDOW_FULLSCREEN) != 0) {
        if (fromDesktop) {
          desktop_.forget();
          keeper_.release();
        }
        return false;
      }
      fullscreen_.store(win(window));
      return true;
    }
    return false;
  }
  // The window is taken in one step, so a restore from a way out of the
  // process on another thread and one before a message box never both
  // switch it back. Where SDL refuses, the saved configuration goes back on
  // its own connection. The keeper ends once the mode is back; where it is
  // not, the keeper tries itself when the process ends.
  bool restoreMode() override {
    SDL_Window* w = fullscreen_.exchange(nullptr);
    if (!w) return true;
    const bool back = SDL_SetWindowFullscreen(w, 0) == 0 || desktop_.putBack();
    desktop_.forget();
    if (back) keeper_.release();
    return back;
  }
  // Touches neither SDL nor its connection: only what applyMode saved, and
  // the keeper's socket.
  bool restoreModeFromAnyThread() override {
    if (!desktop_.putBack()) return false;
    keeper_.release();
    return true;
  }
  std::string modeKeeperProblem() override { return keeperProblem_; }
  // SDL's full screen at the desktop's mode: on X the window manager's
  // full-screen state, which puts the window over the whole screen and
  // above every panel. Without a window manager nothing moves the window;
  // one made borderless at 0,0 with the desktop's size covers it anyway.
  bool setDesktopFullscreen(WindowId window, bool on) override {
    if (!videoUp_ || !window) return false;
    if (win(window) == fullscreen_.load()) return true;
    if (SDL_SetWindowFullscreen(win(window), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
    if (on) desktopFullscreen_ = win(window);
    else if (desktopFullscreen_ == win(window)) desktopFullscreen_ = nullptr;
    return true;
  }

  WindowId createWindow(const WindowDesc& d) override {
    if (!video()) return 0;
    const PixelFormat& f = d.format;
    bool low = f.colorBits <= 16;
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, low ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, low ? 6 : 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, low ? 5 : 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alphaBits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencilBits);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, f.doubleBuffer ? 1 : 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (d.borderless) flags |= SDL_WINDOW_BORDERLESS;
    if (d.resizable) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* w = SDL_CreateWindow(d.title.c_str(), d.x, d.y, d.width, d.height, flags);
    if (!w) return 0;
    formats_[w] = f;
    return idOf(w);
  }
  void destroyWindow(WindowId window) override {
    if (!window) return;
    SDL_Window* w = win(window);
    // SDL gives the mode back itself; the keeper holds it until then.
    const bool switched = fullscreen_.compare_exchange_strong(w, nullptr);
    if (switched) desktop_.forget();
    if (desktopFullscreen_ == win(window)) desktopFullscreen_ = nullptr;
    formats_.erase(win(window));
    SDL_DestroyWindow(win(window));
    if (switched) keeper_.release();
  }
  void showWindow(WindowId window) override {
    if (!window) return;
    SDL_ShowWindow(win(window));
    SDL_RaiseWindow(win(window));
  }
  void hideWindow(WindowId window) override {
    if (window) SDL_HideWindow(win(window));
  }
  void setTitle(WindowId window, const std::string& title) override {
    if (window) SDL_SetWindowTitle(win(window), title.c_str());
  }
  void setGeometry(WindowId window, const Rect& r) override {
    if (!window) return;
    SDL_SetWindowPosition(win(window), r.x, r.y);
    SDL_SetWindowSize(win(window), r.width, r.height);
    SDL_ShowWindow(win(window));
    SDL_RaiseWindow(win(window));
  }
  Rect geometry(WindowId window) override {
    Rect r;
    if (!window) return r;
    SDL_GetWindowPosition(win(window), &r.x, &r.y);
    SDL_GetWindowSize(win(window), &r.width, &r.height);
    return r;
  }
  void setStyle(WindowId window, bool borderless, bool resizable) override {
    if (!window) return;
    SDL_SetWindowBordered(win(window), borderless ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowResizable(win(window), resizable ? SDL_TRUE : SDL_FALSE);
  }
  void setCursorVisible(bool visible) override {
    if (video()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
  }
  bool pollEvent(Event& e) override {
    if (!videoUp_) return false;
    SDL_Event s;
    while (SDL_PollEvent(&s)) {
      if (translate(s, e)) return true;
    }
    return false;
  }

  std::optional<PixelFormat> surfaceFormat(WindowId window) override {
    auto it = formats_.find(win(window));
    if (it == formats_.end()) return std::nullopt;
    return it->second;
  }
  ContextId createContext(WindowId window) override {
    if (!window) return 0;
    // A new context shares its objects with the one current now, so texture
    // names made in one dialog window stay valid in the next; where the two
    // cannot share, the context is made on its own.
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, SDL_GL_GetCurrentContext() ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(win(window));
    if (!context) {
      SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
      context = SDL_GL_CreateContext(win(window));
    }
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    return reinterpret_cast<ContextId>(context);
  }
  bool makeCurrent(WindowId window, ContextId context) override {
    if (!videoUp_) return false;
    return SDL_GL_MakeCurrent(win(window), reinterpret_cast<SDL_GLContext>(context)) == 0;
  }
  void deleteContext(ContextId context) override {
    if (context) SDL_GL_DeleteContext(reinterpret_cast<SDL_GLContext>(context));
  }
  bool swapBuffers(WindowId window) override {
    if (!window) return false;
    SDL_GL_SwapWindow(win(window));
    return true;
  }
  void* glProcAddress(const char* name) override {
    return video() ? SDL_GL_GetProcAddress(name) : nullptr;
  }
  std::string glxExtensions() override { return x().extensions(); }
  bool setSwapInterval(int32_t interval) override {
    return videoUp_ && SDL_GL_SetSwapInterval(interval) == 0;
  }

  std::optional<int32_t> saverActive(Saver which) override { return x().saver(which); }
  // SDL's hold covers both at once: on X the screen-saver extension's
  // suspension of this client (the server then starts neither the saver nor
  // power-off, and lifts it when the connection closes, kill -9 and a lost
  // display included) and the desktop's screen-saver service over D-Bus,
  // which a desktop obeys where it does not go by the X server's timeout.
  // The user's timeout and power-off settings are never written.
  bool setSaverActive(Saver, int32_t on) override {
    if (!video()) return false;
    if (on) SDL_EnableScreenSaver();
    else SDL_DisableScreenSaver();
    return true;
  }
  std::optional<std::string> rendererName() override {
    return x().rendererString(GLX_RENDERER_DEVICE_ID_MESA);
  }
  std::optional<std::string> rendererVendor() override {
    return x().rendererString(GLX_RENDERER_VENDOR_ID_MESA);
  }
  std::optional<int32_t> videoMemoryMB() override { return x().videoMemoryMB(); }

  bool displayMissing() override {
    video();
    return noDisplay_;
  }

  void messageBox(const char* caption, const char* text, int32_t icon) override {
    if (SDL_Window* w = fullscreen_.load()) {
      SDL_HideWindow(w);
      restoreMode();
    }
    if (desktopFullscreen_) SDL_HideWindow(desktopFullscreen_);
    if (messageBoxToStderr() || !video() ||
        SDL_ShowSimpleMessageBox(boxFlags(icon), caption ? caption : "", text ? text : "",
                                 nullptr) != 0)
      printMessageBox(caption, text);
  }

 private:
  bool video() {
    if (videoUp_ || videoFailed_) return videoUp_;
    // The system decides about signals and the screen saver, not SDL: the
    // saver stays the user's until the window manager holds it off.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The window class every window of the program has.
    SDL_SetHint(SDL_HINT_APP_NAME, "Quellory");
    setenv("SDL_VIDEO_X11_WMCLASS", "Quellory", 0);
    guardDisplayLoss();
    videoUp_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    // With no display reachable SDL settles on a driver that draws into
    // memory: a show there plays unseen, so the layer takes it as no video.
    if (videoUp_ && offScreenUnasked()) {
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      videoUp_ = false;
      noDisplay_ = true;
    }
    videoFailed_ = !videoUp_;
    if (videoUp_) SDL_EnableScreenSaver();
    return videoUp_;
  }
  static bool offScreenUnasked() {
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);  // SDL_VIDEODRIVER too
    if (asked && *asked) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    const std::string_view name = driver;
    return name == "offscreen" || name == "dummy" || name == "evdev";
  }
  // Saves the desktop's configuration for the restore in the process and
  // starts its keeper, before a switch from the desktop's mode. Without a
  // configuration to save (no RandR 1.3) there is nothing for one to keep.
  void keep(SDL_Window* window) {
    Display* dpy = x11Display(window);
    if (!dpy) {
      keeperProblem_ = "the video driver is not X11's";
    } else if (!desktop_.save(DisplayString(dpy))) {
      keeperProblem_ = "the display's configuration cannot be read (no RandR 1.3)";
    } else {
      keeper_.start(DisplayString(dpy));
      keeperProblem_ = keeper_.problem();
    }
  }
  XSide& x() {
    if (!x_) x_ = std::make_unique<XSide>(sdlDisplay());
    return *x_;
  }
  // SDL's connection to the X server, read from a window made hidden for
  // the asking (SDL names its connection only through a window); null
  // without video, or when the video driver is not X11's.
  Display* sdlDisplay() {
    if (!video()) return nullptr;
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (!probe) return nullptr;
    Display* dpy = x11Display(probe);
    SDL_DestroyWindow(probe);
    return dpy;
  }

  bool translate(const SDL_Event& s, Event& e) {
    e = Event{};
    switch (s.type) {
      case SDL_WINDOWEVENT: {
        SDL_Window* w = SDL_GetWindowFromID(s.window.windowID);
        if (!w) return false;
        e.window = idOf(w);
        switch (s.window.event) {
          case SDL_WINDOWEVENT_CLOSE:
            e.kind = EventKind::close;
            return true;
          case SDL_WINDOWEVENT_SIZE_CHANGED:
            e.kind = EventKind::resized;
            e.width = s.window.data1;
            e.height = s.window.data2;
            return true;
          case SDL_WINDOWEVENT_MOVED:
            e.kind = EventKind::moved;
            e.x = s.window.data1;
            e.y = s.window.data2;
            SDL_GetWindowSize(w, &e.width, &e.height);
            return true;
          default:
            return false;
        }
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        SDL_Window* w = SDL_GetWindowFromID(s.key.windowID);
        if (!w) return false;
        e.window = idOf(w);
        e.kind = s.type == SDL_KEYDOWN ? EventKind::keyDown : EventKind::keyUp;
        e.vk = vkFromScancode(s.key.keysym.scancode);
        return true;
      }
      case SDL_MOUSEMOTION: {
        SDL_Window* w = SDL_GetWindowFromID(s.motion.windowID);
        if (!w) return false;
        e.window = idOf(w);
        e.kind = EventKind::mouseMove;
        e.x = s.motion.x;
        e.y = s.motion.y;
        return true;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        SDL_Window* w = SDL_GetWindowFromID(s.button.windowID);
        if (!w) return false;
        switch (s.button.button) {
          case SDL_BUTTON_LEFT: e.button = BUTTON_LEFT; break;
          case SDL_BUTTON_RIGHT: e.button = BUTTON_RIGHT; break;
          case SDL_BUTTON_MIDDLE: e.button = BUTTON_MIDDLE; break;
          default: return false;
        }
        e.window = idOf(w);
        e.kind = s.type == SDL_MOUSEBUTTONDOWN ? EventKind::buttonDown : EventKind::buttonUp;
        e.x = s.button.x;
        e.y = s.button.y;
        return true;
      }
      case SDL_MOUSEWHEEL: {
        SDL_Window* w = SDL_GetWindowFromID(s.wheel.windowID);
        if (!w || s.wheel.y == 0) return false;
        e.window = idOf(w);
        e.kind = EventKind::wheel;
        int32_t y = s.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -s.wheel.y : s.wheel.y;
        e.wheel = y > 0 ? 1 : -1;
        // The client position, which is what the widgets test against.
        SDL_GetMouseState(&e.x, &e.y);
        return true;
      }
      default:
        return false;
    }
  }

  bool videoUp_ = false;
  bool videoFailed_ = false;
  bool noDisplay_ = false;
  std::atomic<SDL_Window*> fullscreen_{nullptr};  // in a switched mode
  RandrRestore desktop_;                          // saved while a mode is switched
  std::string keeperProblem_;                     // why the last switch has no keeper
  SDL_Window* desktopFullscreen_ = nullptr;       // full screen at the desktop's mode
  std::unique_ptr<XSide> x_;
  std::map<SDL_Window*, PixelFormat> formats_;
  // Declared last, so released first after the destructor's body, whose
  // end of SDL gives a switched mode back.
  ModeKeeper keeper_;
};

}  // namespace

std::unique_ptr<Backend> makeSdlBackend() { return std::make_unique<SdlBackend>(); }

}  // namespace vid
