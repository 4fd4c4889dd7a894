// What the window manager's files share behind its edge: the module state,
// the log call with the module tags, the window manager's own OpenGL entry
// points and the library calls it loads them with.
#pragma once

#include <cstdint>

#include "platform/video/video.h"
#include "wm/wm.h"

// A routine line at level 2 with the module's tag and the source position,
// ended with its line end.
#define WM_LOG_TAG(tag, fmt, ...) \
  SYS_DbgMessage(SYS_LOG_NORMAL, tag "[%s:%d:%s()] " fmt "\n", SYS_POS __VA_OPT__(, ) __VA_ARGS__)
#define WM_LOG(fmt, ...) WM_LOG_TAG("[wm]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define DM_LOG(fmt, ...) WM_LOG_TAG("[wm][dm]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define WGL_LOG(fmt, ...) WM_LOG_TAG("[wm][gl]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define DPMS_LOG(fmt, ...) WM_LOG_TAG("[wm][dpms]", fmt __VA_OPT__(, ) __VA_ARGS__)
#define DD_LOG(fmt, ...) WM_LOG_TAG("[wm][ddraw]", fmt __VA_OPT__(, ) __VA_ARGS__)

namespace wm {

inline vid::Backend& video() { return vid::backend(); }

// Values the option call reads without a window.
struct Globals {
  SYS_List_p windows = nullptr;  // newest first
  char* driverName = nullptr;    // option 0, null when the adapter queries failed
  int32_t videoMemory = 0;       // option 1, MB
  int32_t desktopWidth = 0, desktopHeight = 0, desktopBpp = 0, desktopFrequency = 0;
  int32_t cursorCount = 0;       // the cursor is hidden while this is below 0
};
Globals& globals();

// Changes the cursor display count by delta and shows or hides the cursor.
void cursorAdd(int32_t delta);

// The window manager's own OpenGL and WGL entry points.
using GLenum_t = uint32_t;
struct OwnEntryPoints {
  wm_handle_t (*wglCreateContext)(wm_handle_t) = nullptr;
  int32_t (*wglMakeCurrent)(wm_handle_t, wm_handle_t) = nullptr;
  int32_t (*wglDeleteContext)(wm_handle_t) = nullptr;
  wm_wgl_proc_t (*wglGetProcAddress)(const char*) = nullptr;
  void (*glViewport)(int32_t, int32_t, int32_t, int32_t) = nullptr;
  const unsigned char* (*glGetString)(GLenum_t) = nullptr;
  void (*glGetIntegerv)(GLenum_t, int32_t*) = nullptr;
};
OwnEntryPoints& own();

// The pixel format for the desktop's depth as it is now.
wm_pixelformat_t devicePixelFormat();
// The video layer's form of a pixel format descriptor.
vid::PixelFormat videoFormat(const wm_pixelformat_t& pfd);

// Applies the display mode that wmSetVideoMode recorded for this window, if
// any, to it once shown: 0, or -1 when the display refuses the mode (the
// request stays with its window).
int32_t applyPendingMode(wm_window_t* window);
// Drops a request held for a window that goes.
void forgetMode(const wm_window_t* window);
// Puts a shown, borderless window as large as the desktop into the window
// system's full-screen state (on), or takes it out (off).
void markFullscreen(const wm_window_t* window, bool on);

}  // namespace wm

namespace wm::testing {
// Module state back to "never started", for tests on the fake backend.
void reset();
int32_t cursorCount();
}  // namespace wm::testing

namespace wm::testing {
void resetModes();
bool modeSwitched();
bool modePending();
}  // namespace wm::testing

namespace wm::testing {
void resetSwapInterval();
// The context calls as wglInit sets them, with no OpenGL library loaded and
// the GL names left as they are: windows shown on the fake backend get a
// context, for runs whose GL entry points are the checking set's (the
// fuzzers that draw).
void contextsWithoutLibrary();
}  // namespace wm::testing
