// installFramework(): the framework's set (wm::gl, GL and GLU) to the
// checking functions, and back.
#include "tests/glcheck/internal.h"
#include "wm/gl_stub.h"

namespace glcheck {
namespace {

// What the first install found, for the uninstall.
struct Saved {
#define QL_GLCHECK_SAVED(FW, APP, group, ret, name, params, ext) QL_IF(FW)(decltype(wm::gl::name) name = nullptr;)
  QL_GL_CORE_LIST(QL_GLCHECK_SAVED)
  QL_GL_EXT_LIST(QL_GLCHECK_SAVED)
  QL_GLU_LIST(QL_GLCHECK_SAVED)
#undef QL_GLCHECK_SAVED
};
Saved gSaved;
bool gInstalled = false;

}  // namespace

void installFramework() {
  reset();
#define QL_GLCHECK_INSTALL(FW, APP, group, ret, name, params, ext)          \
  QL_IF(FW)(if (!gInstalled) gSaved.name = wm::gl::name;                     \
            wm::gl::name = &detail::Thunk<detail::tags::name>::call;)
  QL_GL_CORE_LIST(QL_GLCHECK_INSTALL)
  QL_GL_EXT_LIST(QL_GLCHECK_INSTALL)
  QL_GLU_LIST(QL_GLCHECK_INSTALL)
#undef QL_GLCHECK_INSTALL
  gInstalled = true;
}

void uninstallFramework() {
  if (!gInstalled) return;
#define QL_GLCHECK_RESTORE(FW, APP, group, ret, name, params, ext) QL_IF(FW)(wm::gl::name = gSaved.name;)
  QL_GL_CORE_LIST(QL_GLCHECK_RESTORE)
  QL_GL_EXT_LIST(QL_GLCHECK_RESTORE)
  QL_GLU_LIST(QL_GLCHECK_RESTORE)
#undef QL_GLCHECK_RESTORE
  gInstalled = false;
}

}  // namespace glcheck
