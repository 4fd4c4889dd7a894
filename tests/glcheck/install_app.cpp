// installProduction(): the production's set (app::gl: core, extensions,
// GLU and WGL) to the checking functions, with the capability check run
// against it, and back.
#include "app/gl_ext.h"
#include "app/gl_unit.h"
#include "app/glu_unit.h"
#include "tests/glcheck/internal.h"

#include <utility>
#include <vector>

namespace glcheck {
namespace {

// What the first install found, for the uninstall: the entries and the
// capability results.
struct Saved {
#define QL_GLCHECK_SAVED(FW, APP, group, ret, name, params, ext) QL_IF(APP)(decltype(app::gl::name) name = nullptr;)
  QL_GL_CORE_LIST(QL_GLCHECK_SAVED)
  QL_GL_EXT_LIST(QL_GLCHECK_SAVED)
  QL_GLU_LIST(QL_GLCHECK_SAVED)
#undef QL_GLCHECK_SAVED
  int32_t maxTextureSize = 0;
  bool dxt1 = false, dxt3 = false, dxt5 = false;
  // (A flag is named once per extension that sets it.)
  std::vector<std::pair<bool*, bool>> flags;
};
Saved gSaved;
bool gInstalled = false;

}  // namespace

void installProduction() {
  reset();
  if (!gInstalled) {
    gSaved.maxTextureSize = app::gl::glMaxTextureSize;
    gSaved.dxt1 = app::gl::glDXT1, gSaved.dxt3 = app::gl::glDXT3, gSaved.dxt5 = app::gl::glDXT5;
    gSaved.flags.clear();
#define QL_GLCHECK_SAVE_FLAG(flag, ext) gSaved.flags.emplace_back(&app::gl::flag, app::gl::flag);
    QL_GL_EXT_TESTS(QL_GLCHECK_SAVE_FLAG)
#undef QL_GLCHECK_SAVE_FLAG
  }
#define QL_GLCHECK_INSTALL(FW, APP, group, ret, name, params, ext)          \
  QL_IF(APP)(if (!gInstalled) gSaved.name = app::gl::name;                   \
             app::gl::name = &detail::Thunk<detail::tags::name>::call;)
  QL_GL_CORE_LIST(QL_GLCHECK_INSTALL)
  QL_GL_EXT_LIST(QL_GLCHECK_INSTALL)
  QL_GLU_LIST(QL_GLCHECK_INSTALL)
#undef QL_GLCHECK_INSTALL
  gInstalled = true;
  // The show's own check decides the capability results and fetches the
  // extension entry points again, through the set's wglGetProcAddress.
  glInitExt();
}

void uninstallProduction() {
  if (!gInstalled) return;
#define QL_GLCHECK_RESTORE(FW, APP, group, ret, name, params, ext) QL_IF(APP)(app::gl::name = gSaved.name;)
  QL_GL_CORE_LIST(QL_GLCHECK_RESTORE)
  QL_GL_EXT_LIST(QL_GLCHECK_RESTORE)
  QL_GLU_LIST(QL_GLCHECK_RESTORE)
#undef QL_GLCHECK_RESTORE
  app::gl::glMaxTextureSize = gSaved.maxTextureSize;
  app::gl::glDXT1 = gSaved.dxt1, app::gl::glDXT3 = gSaved.dxt3, app::gl::glDXT5 = gSaved.dxt5;
  for (const auto& [flag, value] : gSaved.flags) *flag = value;
  gInstalled = false;
}

}  // namespace glcheck
