// Shader programs (see q3d_shader.h).
#include "app/q3d/q3d_shader.h"

#include <cstdint>
#include <string>

#include "app/gl_ext.h"
#include "app/registry.h"
#include "base/base.h"

namespace {

namespace gl = app::gl;

// The file's bytes as a zero-terminated text: the buffer is sized to the
// file, so a source of any length fits. A file that does not open, or whose
// size cannot be read, gives what could be read (at worst nothing).
std::string readSource(std::string_view path) {
  const std::string p = PasStr(path);
  std::string text;
  SYS_File_p f = SYS_FileOpen(p.c_str(), 0);
  if (!f) return text;
  const int32_t size = SYS_FileSize(p.c_str());
  if (size > 0) {
    text.resize(size_t(size));
    const int32_t got = SYS_FileRead(f, text.data(), size);
    text.resize(got > 0 ? size_t(got) : 0);
  }
  SYS_FileClose(f);
  return text;
}

bool haveEntryPoints() {
  return gl::glCreateProgramObjectARB && gl::glCreateShaderObjectARB && gl::glShaderSourceARB &&
         gl::glCompileShaderARB && gl::glGetInfoLogARB && gl::glAttachObjectARB && gl::glLinkProgramARB;
}

// Whether the object's last compile or link failed: a non-empty info log
// counts as failure (warnings included), and so does a failed status with an
// empty log.
bool failed(GLhandleARB object, GLenum statusName, char* log, GLsizei logSize) {
  GLsizei length = 0;
  gl::glGetInfoLogARB(object, logSize, &length, log);
  if (length > 0) return true;
  if (!gl::glGetObjectParameterivARB) return false;
  GLint status = GL_TRUE;
  gl::glGetObjectParameterivARB(object, statusName, &status);
  return status == GL_FALSE;
}

}  // namespace

void shaderLoad(GLhandleARB& vertexShader, GLhandleARB& pixelShader, GLhandleARB& program,
                std::string_view vertexPath, std::string_view pixelPath) {
  constexpr GLsizei kLogSize = 2048;
  SYS_LogLn(std::string(" - loading ") + std::string(vertexPath) + " and " + std::string(pixelPath) +
            " shader.");
  if (!haveEntryPoints()) {
    vertexShader = pixelShader = program = 0;
    SYS_LogLn(" - shader objects are not available.");
    return;
  }
  void* logBlock = app::memGet(kLogSize, "pchar");
  if (!logBlock) {
    vertexShader = pixelShader = program = 0;
    return;
  }
  program = gl::glCreateProgramObjectARB();
  vertexShader = gl::glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
  pixelShader = gl::glCreateShaderObjectARB(GL_FRAGMENT_SHADER_ARB);
  const std::string pixelSource = readSource(pixelPath);
  const std::string vertexSource = readSource(vertexPath);

  struct Stage {
    GLhandleARB shader;
    const std::string& source;
    const char* failure;
  };
  for (const Stage& s : {Stage{vertexShader, vertexSource, " - unable to compile vertex shader."},
                         Stage{pixelShader, pixelSource, " - unable to compile pixel shader."}}) {
    const GLcharARB* text = s.source.c_str();
    gl::glShaderSourceARB(s.shader, 1, &text, nullptr);
    gl::glCompileShaderARB(s.shader);
    if (failed(s.shader, GL_OBJECT_COMPILE_STATUS_ARB, static_cast<char*>(logBlock), kLogSize)) SYS_LogLn(s.failure);
  }
  gl::glAttachObjectARB(program, vertexShader);
  gl::glAttachObjectARB(program, pixelShader);
  gl::glLinkProgramARB(program);
  if (failed(program, GL_OBJECT_LINK_STATUS_ARB, static_cast<char*>(logBlock), kLogSize))
    SYS_LogLn(" - unable to link shader program.");
  app::memFree(&logBlock);
}
