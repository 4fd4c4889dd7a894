// The production's OpenGL binding: its own OpenGL 1.1 to 1.4 and WGL entry
// points, one process-wide variable per function named like it, filled by
// glUnitInit from the system's OpenGL library (null for a name the library
// does not give), and the unit's place in the subsystem registry (slot 2).
//
// These variables are separate from the framework's (wm::gl); nothing copies
// one set into the other. The WGL names are served by the window manager's
// shims over the video layer: wglCreateContext, wglMakeCurrent,
// wglDeleteContext and wglGetProcAddress; wglCopyContext and
// wglCreateLayerContext have no meaning here and stay null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wm/gl_list.h"

namespace app::gl {

QL_GL_CORE_LIST(QL_GL_DECL_APP)

// The production's handle of the OpenGL library (0 before glUnitInit).
extern uintptr_t glLibrary;

inline constexpr size_t kGlCount = 0 QL_GL_CORE_LIST(QL_GL_COUNT_APP);

// The set as it stands, in list order (tests and diagnostics).
std::vector<wm::gl::EntryPoint> glEntryPoints();

// Shared by the two binding units: loads a library, or ends the process
// through the start-up error box with the text; and unloads a library that
// was loaded, forgetting its handle.
uintptr_t loadOrStop(const std::string& library, std::string_view boxText);
void unload(uintptr_t& handle);

namespace testing {
// The library name glUnitInit loads ("OpenGL32.dll"); a test names a
// library that is not there to reach the error box.
void setGlLibraryName(const char* name);
}  // namespace testing

}  // namespace app::gl

// Start procedure of slot 2 ("GL unit ..."): loads "OpenGL32.dll" and looks
// the set's names up; without the library it ends the process through the
// start-up error box "OpenGL lib not found.".
void glUnitInit();
// Stop procedure of slot 2 ("Uninit GL unit ..."): unloads the library if
// glUnitInit loaded it.
void glUnitDone();
// Registers glUnitInit and glUnitDone in slot 2 of the subsystem registry.
void glUnitSetup();
// The address of an OpenGL or WGL extension function through the
// production's wglGetProcAddress; null without it or for a name it lacks.
PROC wglGetProc(const char* name);
