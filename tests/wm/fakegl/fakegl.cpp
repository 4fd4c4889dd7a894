// A stand-in OpenGL library exporting only the functions of fakegl_names.h.
// The loaders' tests load it in place of the system's library; the
// functions do nothing, and glGetString and glGetIntegerv answer like a
// renderer of OpenGL 1.1 with no extensions.
#include <GL/gl.h>

extern "C" {

void glBegin(GLenum) {}
void glEnd() {}
void glVertex2i(GLint, GLint) {}
void glClear(GLbitfield) {}
void glClearColor(GLclampf, GLclampf, GLclampf, GLclampf) {}
void glViewport(GLint, GLint, GLsizei, GLsizei) {}
void glPixelStorei(GLenum, GLint) {}

const GLubyte* glGetString(GLenum name) {
  switch (name) {
    case GL_VENDOR: return reinterpret_cast<const GLubyte*>("stand-in");
    case GL_RENDERER: return reinterpret_cast<const GLubyte*>("stand-in OpenGL 1.1");
    case GL_VERSION: return reinterpret_cast<const GLubyte*>("1.1");
    case GL_EXTENSIONS: return reinterpret_cast<const GLubyte*>("");
    default: return nullptr;
  }
}

void glGetIntegerv(GLenum name, GLint* value) {
  if (value) *value = name == GL_MAX_TEXTURE_SIZE ? 256 : 0;
}

}  // extern "C"
