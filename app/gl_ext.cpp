// The OpenGL capability check.
//
// The renderer's extension string decides every answer: the flags, the S3TC
// query and which extension functions are fetched at all. A function is only
// taken from the library when the renderer lists its extension, because the
// library exports the functions of every extension it knows, offered by this
// renderer or not. WGL names go to wglGetProcAddress as they are; the window
// manager serves swap control where the system offers it.
#include "app/gl_ext.h"

#include <cstring>
#include <string>

#include "app/registry.h"

namespace app::gl {

QL_GL_EXT_LIST(QL_GL_DEF_APP)

int32_t glMaxTextureSize = 0;
bool glDXT1 = false, glDXT3 = false, glDXT5 = false;
bool glHasCompiledVertexArray = false, glHasCubeMap = false, glHasMultitexture = false,
     glHasEnvCombine = false, glHasEnvDot3 = false, glHasCompression = false,
     glHasAnisotropic = false, glHasMultisample = false, glHasShaders = false,
     glHasVertexShader = false;

namespace {

// Whether the extension string lists name: a plain substring search, so a
// longer name that begins with it counts too.
bool offered(const char* extensions, const char* name) {
  return extensions && name && std::strstr(extensions, name) != nullptr;
}

const char* glString(GLenum name) {
  const GLubyte* s = glGetString ? glGetString(name) : nullptr;
  return s ? reinterpret_cast<const char*>(s) : "";
}

GLint glInteger(GLenum name) {
  GLint value = 0;
  if (glGetIntegerv) glGetIntegerv(name, &value);
  return value;
}

// Renderers whose reported limit is larger than what they can really use.
struct TextureLimit {
  const char* match[2];
  const char* line;
};
const TextureLimit kTextureLimits[] = {
    {{"Intel GMA 950", "Intel 965/963"},
     "[gl]   - Intel GMA950 detected. Maximum texture size overridden to 1024."},
    {{"Intel GMA X3100", nullptr},
     "[gl]   - Intel GMA X3100 detected. Maximum texture size overridden to 1024."},
    {{"ATI Radeon 9200", nullptr},
     "[gl]   - ATI Radeon 9200 detected. Maximum texture size overridden to 1024."},
};

void limitTextureSize(const char* renderer) {
  for (const TextureLimit& limit : kTextureLimits) {
    bool hit = false;
    for (const char* m : limit.match) hit = hit || (m && std::strstr(renderer, m));
    if (!hit) continue;
    glMaxTextureSize = 1024;
    SYS_LogLn(limit.line);
  }
}

// The S3TC formats among the driver's compressed texture formats.
void readCompressedFormats() {
  if (!glHasCompression) {
    SYS_LogLn("[gl] DXTC : not available.");
    return;
  }
  const GLint n = glInteger(GL_NUM_COMPRESSED_TEXTURE_FORMATS);
  SYS_Log("[gl]   - supported DXTC modes (" + std::to_string(n) + "):");
  // The driver writes n values; the block has room for four times as many.
  GLint* formats = n > 0 ? static_cast<GLint*>(memGet(size_t(n) * 16, "glInitExt: DDS Support"))
                         : nullptr;
  if (formats && glGetIntegerv) {
    glGetIntegerv(GL_COMPRESSED_TEXTURE_FORMATS, formats);
    for (GLint i = 0; i < n; ++i) {
      switch (formats[i]) {
        case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: SYS_Log(" DXT1"); glDXT1 = true; break;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: SYS_Log(" DXT3"); glDXT3 = true; break;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: SYS_Log(" DXT5"); glDXT5 = true; break;
        default: break;
      }
    }
  }
  SYS_LogLn("");
  if (formats) memFree(reinterpret_cast<void**>(&formats));
}

// An OpenGL extension function comes from wglGetProcAddress only when the
// renderer lists its extension; a WGL name is always asked for.
template <class Fn>
void fetch(const char* extensions, const char* name, const char* ext, Fn& slot) {
  const bool wgl = std::strncmp(name, "wgl", 3) == 0;
  slot = (wgl || offered(extensions, ext)) ? reinterpret_cast<Fn>(wglGetProc(name)) : nullptr;
}

}  // namespace

std::vector<wm::gl::EntryPoint> extEntryPoints() { return {QL_GL_EXT_LIST(QL_GL_ENTRY_APP)}; }

namespace testing {
void resetCapabilities() {
  glMaxTextureSize = 0;
  glDXT1 = glDXT3 = glDXT5 = false;
#define QL_APP_EXT_FLAG_RESET(flag, ext) flag = false;
  QL_GL_EXT_TESTS(QL_APP_EXT_FLAG_RESET)
#undef QL_APP_EXT_FLAG_RESET
#define QL_APP_EXT_RESET(FW, APP, group, ret, name, params, ext) QL_IF(APP)(name = nullptr;)
  QL_GL_EXT_LIST(QL_APP_EXT_RESET)
#undef QL_APP_EXT_RESET
}
}  // namespace testing

// The check itself, inside the namespace so the set's variables are the
// ones named.
static int32_t initExt() {
  const std::string extensions = glString(GL_EXTENSIONS);
  SYS_LogLn("[gl] --- check extensions:");
#define QL_APP_EXT_TEST(flag, ext) glReportExtension(extensions.c_str(), ext, flag);
  QL_GL_EXT_TESTS(QL_APP_EXT_TEST)
#undef QL_APP_EXT_TEST

  const std::string renderer = glString(GL_RENDERER);
  SYS_LogLn("[gl] - renderer: " + renderer);
  glMaxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
  SYS_LogLn("[gl] - Maximum texture size : " + std::to_string(glMaxTextureSize));
  limitTextureSize(renderer.c_str());

  readCompressedFormats();

#define QL_APP_EXT_FETCH(FW, APP, group, ret, name, params, ext) \
  QL_IF(APP)(fetch(extensions.c_str(), #name, ext, name);)
  QL_GL_EXT_LIST(QL_APP_EXT_FETCH)
#undef QL_APP_EXT_FETCH

  // Image rows are uploaded as they are stored, with no padding to four
  // bytes, whatever their width.
  if (glPixelStorei) glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  return 0;
}

}  // namespace app::gl

void glReportExtension(const char* extensions, const char* name, bool& flag) {
  SYS_Log(std::string("[gl] - ") + (name ? name : "") + " : ");
  flag = app::gl::offered(extensions, name);
  if (!flag) SYS_Log("not ");
  SYS_LogLn("\tavailable");
}

int32_t glInitExt() { return app::gl::initExt(); }
