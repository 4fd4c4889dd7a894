// A small window with a current GL context for the GL tests of the texture
// front ends, opened per test and destroyed at its end: a context still
// alive when the process exits stalls the renderer's threads in the
// display's close.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "wm/wm.h"

namespace gltest {

// Keeps the renderer's driver loaded to the end of the process, so the few
// blocks it never frees still carry its name when the leak checker reports
// them (and its suppression matches) instead of pointing into unmapped code.
inline void pinDrivers() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && std::strstr(info->dlpi_name, "_dri.so"))
          dlopen(info->dlpi_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        return 0;
      },
      nullptr);
}

// Opens a window of w x h; returns null (and the test is skipped) without a
// display.
inline wm_window_t* openWindow(int w, int h) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) return nullptr;
  static const bool started = wmInit() == 0;
  if (!started) return nullptr;
  wm_window_t* window = wmNewWindow(0, 0, w, h);
  if (window && wmShowWindow(window) != 0) {
    wmDestroyWindow(window);
    return nullptr;
  }
  if (window) pinDrivers();
  return window;
}

}  // namespace gltest
