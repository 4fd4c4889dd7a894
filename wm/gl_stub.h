// The framework's OpenGL and GLU entry points: one process-wide variable per
// function, named like the function, filled by gl_stub and glu_stub from the
// system's libraries by name. A function the library does not export stays
// null; callers that may meet one test the variable first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wm/gl_list.h"

namespace wm::gl {

QL_GL_CORE_LIST(QL_GL_DECL_FW)
QL_GL_EXT_LIST(QL_GL_DECL_FW)
QL_GLU_LIST(QL_GL_DECL_FW)

// The GLU library's handle. The OpenGL library's is wmOpenGLLib (wm/wm.h),
// which the window manager's wglInit fills as well.
extern uintptr_t gluLibrary;

// The sets as they stand, in list order (tests and diagnostics).
std::vector<EntryPoint> glEntryPoints();
std::vector<EntryPoint> gluEntryPoints();

inline constexpr size_t kGlCount = 0 QL_GL_CORE_LIST(QL_GL_COUNT_FW) QL_GL_EXT_LIST(QL_GL_COUNT_FW);
inline constexpr size_t kGluCount = 0 QL_GLU_LIST(QL_GL_COUNT_FW);

}  // namespace wm::gl

// Loads "OpenGL32.dll" and looks every name of the framework's OpenGL set up
// in it. 0, or -1 with the module loader's error code when the library
// cannot be loaded.
int32_t gl_stub();
// The same for "GLU32.dll" and the GLU set.
int32_t glu_stub();
