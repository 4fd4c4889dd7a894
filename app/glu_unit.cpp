// The production's GLU binding: loading the library, looking the set's names
// up, and its registry slot.
#include "app/glu_unit.h"

#include <string>

#include "app/gl_unit.h"
#include "app/registry.h"
#include "base/base.h"

namespace app::gl {

// Holds one pointer for each GLU function the list marks for this set. The start procedure loads
// the library before it looks up the names, and the stop procedure closes it, so no GLU call may
// come after that.
QL_GLU_LIST(QL_GL_DEF_APP)

uintptr_t gluLibrary = 0;

namespace {
std::string gLibraryName = "glu32.dll";
}  // namespace

std::vector<wm::gl::EntryPoint> gluEntryPoints() { return {QL_GLU_LIST(QL_GL_ENTRY_APP)}; }

namespace testing {
void setGluLibraryName(const char* name) { gLibraryName = name; }
}  // namespace testing

static void unitInit() {
  gluLibrary = loadOrStop(gLibraryName, "Sorry, OpenGL Utils lib not loaded. Please check your configuraion.");
// The name serves twice, as the variable to fill and, made a string, as the export to find.
#define QL_APP_GLU_LOOKUP(FW, APP, group, ret, name, params, ext) \
  QL_IF(APP)(name = reinterpret_cast<decltype(name)>(SYS_DlGetProc(gluLibrary, #name));)
  QL_GLU_LIST(QL_APP_GLU_LOOKUP)
#undef QL_APP_GLU_LOOKUP
}

}  // namespace app::gl

void gluUnitInit() { app::gl::unitInit(); }

void gluUnitDone() { app::gl::unload(app::gl::gluLibrary); }

void gluUnitSetup() {
  SYS_AddInitProc("GLU unit ...", 3, gluUnitInit);
  SYS_AddExitProc("Uninit GLU unit ...", 3, gluUnitDone);
}
