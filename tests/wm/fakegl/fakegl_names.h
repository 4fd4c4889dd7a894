// The OpenGL 1.1 functions the stand-in OpenGL library exports, and nothing
// else: a library of the oldest kind, as the loaders must cope with it.
#pragma once

#define QL_FAKEGL_NAMES(X) \
  X(glBegin)               \
  X(glEnd)                 \
  X(glVertex2i)            \
  X(glClear)               \
  X(glClearColor)          \
  X(glViewport)            \
  X(glGetString)           \
  X(glGetIntegerv)         \
  X(glPixelStorei)

// Where the test build puts it: the module loader's first path for
// "OpenGL32.dll" below this folder.
#define QL_FAKEGL_DIR QUELL_BIN_DIR "/fakegl"
