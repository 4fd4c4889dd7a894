// The lists of OpenGL, GLU and WGL entry points that both loader sets are
// generated from, with the system's types and constants they are written in.
//
// Each entry reads X(FW, APP, group, ret, name, params, ext):
//   FW, APP  Y or N: whether the framework's set (gl_stub, glu_stub) and the
//            production's set (glUnitInit, glInitExt, gluUnitInit) hold it;
//   group    the family it is counted in: V1_1 .. V2_0 for core versions, a
//            vendor suffix (EXT, ARB, SGIX ...), WGL for the plain WGL
//            functions, WGL_ARB and so on, ARB_LATE for the production's
//            last ARB run;
//   ext      the extension-string name that offers it ("" for core names).
// QL_IF(FW) or QL_IF(APP) keeps an entry's expansion for one set only.
//
// The lists themselves (gl_list_core.h, gl_list_ext.h, glu_list.h) are
// written by tools/glnames/gen.py and checked in.
//
// The system's headers also declare every OpenGL and GLU function as a
// global prototype. Nothing links those: the entry points are the variables
// in wm::gl and app::gl, so callers name them with their namespace.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "wm/gl_wgl.h"

#define QL_IF_Y(...) __VA_ARGS__
#define QL_IF_N(...)
#define QL_IF(flag) QL_IF_##flag

// The expansions each set is made of, for the framework's (FW) and the
// production's (APP): the variable's declaration and definition, a count,
// and its entry in the set's listing (inside a braced list).
#define QL_GL_DECL_FW(FW, APP, group, ret, name, params, ext) QL_IF(FW)(extern ret(*name) params;)
#define QL_GL_DECL_APP(FW, APP, group, ret, name, params, ext) QL_IF(APP)(extern ret(*name) params;)
#define QL_GL_DEF_FW(FW, APP, group, ret, name, params, ext) QL_IF(FW)(ret(*name) params = nullptr;)
#define QL_GL_DEF_APP(FW, APP, group, ret, name, params, ext) QL_IF(APP)(ret(*name) params = nullptr;)
#define QL_GL_COUNT_FW(FW, APP, group, ret, name, params, ext) QL_IF(FW)(+1)
#define QL_GL_COUNT_APP(FW, APP, group, ret, name, params, ext) QL_IF(APP)(+1)
#define QL_GL_ENTRY_FW(FW, APP, group, ret, name, params, ext) \
  QL_IF(FW)(::wm::gl::EntryPoint{#name, #group, reinterpret_cast<void*>(name)}, )
#define QL_GL_ENTRY_APP(FW, APP, group, ret, name, params, ext) \
  QL_IF(APP)(::wm::gl::EntryPoint{#name, #group, reinterpret_cast<void*>(name)}, )

namespace wm::gl {
// One name of a set with the address its variable holds now.
struct EntryPoint {
  const char* name;
  const char* group;
  void* address;
};
}  // namespace wm::gl

#include "wm/gl_list_core.h"
#include "wm/gl_list_ext.h"
#include "wm/glu_list.h"
