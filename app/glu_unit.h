// The production's GLU binding: its own GLU entry points, one process-wide
// variable per function named like it, filled by gluUnitInit from the
// system's GLU library (null for a name the library does not give), and the
// unit's place in the subsystem registry (slot 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "wm/gl_list.h"

namespace app::gl {

QL_GLU_LIST(QL_GL_DECL_APP)

// The production's handle of the GLU library (0 before gluUnitInit).
extern uintptr_t gluLibrary;

inline constexpr size_t kGluCount = 0 QL_GLU_LIST(QL_GL_COUNT_APP);

std::vector<wm::gl::EntryPoint> gluEntryPoints();

namespace testing {
void setGluLibraryName(const char* name);
}  // namespace testing

}  // namespace app::gl

// Start procedure of slot 3 ("GLU unit ..."): loads "glu32.dll" and looks the
// set's names up; without the library it ends the process through the
// start-up error box.
void gluUnitInit();
// Stop procedure of slot 3 ("Uninit GLU unit ..."): unloads the library if
// gluUnitInit loaded it.
void gluUnitDone();
// Registers gluUnitInit and gluUnitDone in slot 3 of the subsystem registry.
void gluUnitSetup();
