// The Windows types that the WGL entry points are declared with.
//
// A device context (HDC) carries a window's native handle and a rendering
// context (HGLRC) a context of the video layer, each in a pointer-sized
// opaque handle (the window manager's shims, wm/wm.h). Only context
// creation, switching, deletion, the entry-point lookup and swap control have
// a meaning on this platform; every other WGL entry point is left null.
#pragma once

#include <cstdint>

// The Windows types of the WGL prototypes, as opaque handles and plain
// integers of the sizes the system gives them.
struct HDC__;
struct HGLRC__;
struct HPBUFFERARB__;
struct HPBUFFEREXT__;
using HDC = HDC__*;
using HGLRC = HGLRC__*;
using HPBUFFERARB = HPBUFFERARB__*;
using HPBUFFEREXT = HPBUFFEREXT__*;
using HANDLE = void*;
using BOOL = int;
using INT = int;
using UINT = unsigned int;
using USHORT = unsigned short;
using DWORD = uint32_t;
using COLORREF = uint32_t;
using INT32 = int32_t;
using INT64 = int64_t;
using FLOAT = float;
using VOID = void;
using LPVOID = void*;
using LPCSTR = const char*;
using PROC = void (*)();
struct LAYERPLANEDESCRIPTOR;
struct GLYPHMETRICSFLOAT;
using LPGLYPHMETRICSFLOAT = GLYPHMETRICSFLOAT*;
struct WGLSWAP {
  HDC hdc;
  UINT uiFlags;
};
