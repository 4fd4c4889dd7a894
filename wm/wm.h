// The window manager's public edge: window records and the event record,
// the window calls and the numbered option call, the message pump, display
// modes, the OpenGL context of a window with the WGL-style entry points the
// loaders hand out, the screen-saver switch and the adapter queries.
#pragma once

#include <cstdint>

#include "base/base.h"

// Error codes of the window manager.
enum : int32_t {
  WM_ERR_GL = 3001,        // OpenGL library, entry points or a window's context
  WM_ERR_CREATE = 3005,    // the native window cannot be created
  WM_ERR_NOWINDOW = 3006,  // a per-window option with a null window
  WM_ERR_MODE = 3007,      // the display mode cannot be switched
  WM_ERR_CLASS = 3008,     // the window class cannot be registered
};

// Event types, key, mouse and window actions.
enum : int32_t { WM_EVENT_KEY = 0, WM_EVENT_MOUSE = 1, WM_EVENT_WINDOW = 2 };
enum : int32_t {
  WM_MOUSE_MOVE = 0,
  WM_MOUSE_LEFT_DOWN = 1,
  WM_MOUSE_RIGHT_DOWN = 2,
  WM_MOUSE_MIDDLE_DOWN = 3,
  WM_MOUSE_LEFT_UP = 4,
  WM_MOUSE_RIGHT_UP = 5,
  WM_MOUSE_MIDDLE_UP = 6,
  WM_WINDOW_CLOSE = 5,
  WM_KEY_DOWN = 6,
  WM_KEY_UP = 7,
  WM_WINDOW_CONF = 12,
};

// Window options of wmOptions.
enum : uint32_t {
  WM_OPT_DRIVER_NAME = 0,
  WM_OPT_VIDEO_MEMORY = 1,
  WM_OPT_CALLBACK = 3,
  WM_OPT_SET_GEOMETRY = 4,
  WM_OPT_DESKTOP_WIDTH = 5,
  WM_OPT_DESKTOP_HEIGHT = 6,
  WM_OPT_DESKTOP_BPP = 7,
  WM_OPT_DESKTOP_FREQUENCY = 8,
  WM_OPT_WIDTH = 9,
  WM_OPT_HEIGHT = 10,
  WM_OPT_X = 11,
  WM_OPT_Y = 12,
  WM_OPT_GET_GEOMETRY = 13,
  WM_OPT_HIDE_CURSOR = 100,
  WM_OPT_FULLSCREEN = 101,
  WM_OPT_TITLE = 102,
  WM_OPT_BORDERLESS = 104,
  WM_OPT_SET_USERDATA = 105,
  WM_OPT_GET_USERDATA = 106,
  WM_OPT_RESIZABLE = 108,
};

// Window style bits, in the numbering the framework's records keep.
enum : uint32_t {
  WM_STYLE_POPUP = 0x80000000u,
  WM_STYLE_VISIBLE = 0x10000000u,
  WM_STYLE_CAPTION = 0x00C00000u,
  WM_STYLE_SYSMENU = 0x00080000u,
  WM_STYLE_SIZEFRAME = 0x00040000u,
  WM_STYLE_MINIMIZEBOX = 0x00020000u,
  WM_STYLE_DEFAULT = 0x90CE0000u,
};

struct wm_mouse_t {
  int32_t reserved, action, left, right, middle, wheelUp, wheelDown, x, y, dx, dy;
};
struct wm_key_t {
  int32_t action, code, reserved;
};
struct wm_conf_t {
  int32_t action, x, y, width, height;
};

struct wm_window_t;

struct wm_event_t {
  int32_t type;
  wm_window_t* window;
  wm_mouse_t mouse;
  wm_key_t key;
  wm_conf_t conf;
};

// The event callback; its result is ignored. The record lives for the call.
using wm_callback_t = int32_t (*)(wm_event_t* event);

// The 40-byte pixel format descriptor a window's context is made from.
struct wm_pixelformat_t {
  uint16_t size, version;
  uint32_t flags;
  uint8_t pixelType, colorBits;
  uint8_t redBits, redShift, greenBits, greenShift, blueBits, blueShift;
  uint8_t alphaBits, alphaShift;
  uint8_t accumBits, accumRedBits, accumGreenBits, accumBlueBits, accumAlphaBits;
  uint8_t depthBits, stencilBits, auxBuffers;
  uint8_t layerType, reserved;
  uint32_t layerMask, visibleMask, damageMask;
};
static_assert(sizeof(wm_pixelformat_t) == 40);
enum : uint32_t { WM_PFD_DOUBLEBUFFER = 0x1, WM_PFD_DRAW_TO_WINDOW = 0x4, WM_PFD_SUPPORT_OPENGL = 0x20 };

// Handles of the video layer: pointer-sized, 0 is none.
using wm_handle_t = uintptr_t;

struct wm_window_t {
  wm_handle_t nativeWindow;
  int32_t x, y, width, height;
  int32_t fullscreen;
  int32_t borderless;
  int32_t resizable;
  uint32_t style;
  int32_t hideCursor;
  int32_t lastMouseX, lastMouseY;
  int32_t leftHeld, middleHeld, rightHeld;
  wm_pixelformat_t pixelFormatDescriptor;
  wm_handle_t deviceContext;
  int32_t pixelFormat;
  wm_handle_t glContext;
  int32_t pixelFormatSet;
  wm_callback_t callback;
  char* title;
  void* userData;
};

struct wm_videomode_t {
  int32_t width, height, bpp;
  float frequency;
};

// Windows, options, events.
int32_t wmInit();
int32_t wmDone();
wm_window_t* wmNewWindow(int32_t x, int32_t y, int32_t width, int32_t height);
int32_t wmShowWindow(wm_window_t* window);
int32_t wmHideWindow(wm_window_t* window);
int32_t wmDestroyWindow(wm_window_t* window);
// Pointer-sized both ways: options 0 and 106 return a pointer.
intptr_t wmOptions(wm_window_t* window, uint32_t number, intptr_t value);
void wmPumpMessages();
int32_t wmSwapBuffers(wm_window_t* window);
int32_t wmMakeCurrent(wm_window_t* window);
int32_t wmNullOption(int32_t flag, float value);
int32_t wmNull();

// The framework key code of a virtual key; 0 for a key without one.
int32_t wmKeyCode(int32_t virtualKey);

// Display modes.
int32_t dmInit();
int32_t dmDone();
SYS_List_p wmGetVideoModes();
int32_t wmSetVideoMode(int32_t width, int32_t height, int32_t bpp, float frequency);
int32_t dmRestoreMode();

// The OpenGL context of a window.
int32_t wglInit();
int32_t wglDone();
int32_t wglContextCreate(wm_window_t* window);
int32_t wglContextDestroy(wm_window_t* window);
// The pixel format for a device of this many bits per pixel.
wm_pixelformat_t wglPixelFormatFor(int32_t deviceBits);
// The stencil bits that windows made from now on ask for (0 to 255; 0 at
// start). A setting of its own beside the numbered options: the pixel format
// above asks for no stencil buffer, and the show keeps it so; a program that
// draws stencil shadows sets it before it makes its window.
extern int32_t wmStencilBits;

// The OpenGL library handle: wglInit stores it, and the framework's OpenGL
// loader stores the same handle into the same variable.
extern uintptr_t wmOpenGLLib;

// WGL-style entry points over the video layer, handed out by the loaders
// under the WGL names. A device context is a window's native handle.
using wm_wgl_proc_t = void (*)();
wm_handle_t wglShimCreateContext(wm_handle_t deviceContext);
int32_t wglShimMakeCurrent(wm_handle_t deviceContext, wm_handle_t context);
int32_t wglShimDeleteContext(wm_handle_t context);
// An OpenGL function of the current context by name; "wglSwapIntervalEXT"
// only where the renderer offers swap control, other WGL names null.
wm_wgl_proc_t wglShimGetProcAddress(const char* name);
// Sets the swap interval; an unchanged value does nothing. 1 on success.
int32_t wglShimSwapIntervalEXT(int32_t interval);
// True when the renderer's extension string offers swap control.
int32_t wglHasSwapControl();

// Screen saver and monitor power-off.
int32_t dpmsInit();
int32_t dpmsEnable(int32_t on);
int32_t dpmsDone();

// The adapter.
int32_t ddInit();
int32_t ddDone();
int32_t ddCheckVideoMemory();
char* ddGetDriverName();
