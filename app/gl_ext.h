// The OpenGL capability check: which extensions the renderer offers, the
// largest texture the production may make, the S3TC formats the driver
// takes, and the production's extension entry points, fetched through its
// wglGetProcAddress for the extensions the renderer offers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/gl_unit.h"

namespace app::gl {

QL_GL_EXT_LIST(QL_GL_DECL_APP)

inline constexpr size_t kExtCount = 0 QL_GL_EXT_LIST(QL_GL_COUNT_APP);

// The renderer's maximum texture size after the renderer-specific limits.
extern int32_t glMaxTextureSize;
// The S3TC formats the driver lists.
extern bool glDXT1, glDXT3, glDXT5;

// The extension flags: (flag, extension tested). A flag named twice is set
// by both tests, the later one standing.
#define QL_GL_EXT_TESTS(X)                                   \
  X(glHasCompiledVertexArray, "GL_EXT_compiled_vertex_array") \
  X(glHasCubeMap, "GL_EXT_texture_cube_map")                  \
  X(glHasMultitexture, "GL_ARB_multitexture")                 \
  X(glHasEnvCombine, "GL_ARB_texture_env_combine")            \
  X(glHasEnvDot3, "GL_ARB_texture_env_dot3")                  \
  X(glHasCompression, "GL_ARB_texture_compression")           \
  X(glHasAnisotropic, "GL_EXT_texture_filter_anisotropic")    \
  X(glHasMultisample, "GL_ARB_multisample")                   \
  X(glHasCompression, "GL_EXT_texture_compression_s3tc")      \
  X(glHasShaders, "GL_ARB_shading_language_100")              \
  X(glHasShaders, "GL_ARB_fragment_shader")                   \
  X(glHasVertexShader, "GL_ARB_vertex_shader")

extern bool glHasCompiledVertexArray, glHasCubeMap, glHasMultitexture, glHasEnvCombine,
    glHasEnvDot3, glHasCompression, glHasAnisotropic, glHasMultisample, glHasShaders,
    glHasVertexShader;

std::vector<wm::gl::EntryPoint> extEntryPoints();

namespace testing {
// Every result back to its state before the check ran: size 0, flags false,
// extension entry points null.
void resetCapabilities();
}  // namespace testing

}  // namespace app::gl

// Runs the check; needs a current OpenGL context. Returns 0. Also sets the
// pixel unpack alignment of the context to 1, so image rows of any width
// upload as they are stored.
int32_t glInitExt();
// Logs whether name occurs in the extension string and stores the answer in
// flag.
void glReportExtension(const char* extensions, const char* name, bool& flag);
