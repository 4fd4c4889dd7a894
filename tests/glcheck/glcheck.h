// A checking OpenGL, GLU and WGL entry-point set for runs with no screen
// (fuzzers, their replayers, unit tests). It draws nothing. Every entry point
// of wm/gl_list_core.h, wm/gl_list_ext.h and wm/glu_list.h has a checking
// function made from those lists; the calls listed in QL_GLCHECK_MODELS and
// QL_GLCHECK_VECTORS are modelled, every other one reads and writes nothing
// and returns zero of its type (null, 0, GL_FALSE).
//
// A modelled call that reads the caller's memory reads exactly the bytes
// OpenGL would read (an upload's rows under the unpack state, each enabled
// client array at every vertex a draw uses, a buffer object's bytes from a
// GuardedBlock of exactly its size, a fixed vector's values, strings to
// their NUL), so AddressSanitizer sees a read past the caller's buffer, and
// a read past a buffer object's end faults in any build. With
// AddressSanitizer a read's range is checked against the sanitizer's shadow
// in one call (its first poisoned byte then read, for the sanitizer's own
// report) and one byte of each of its pages is read; in a build with no
// sanitizer every byte read is folded into a value that decides a branch,
// so Valgrind's memcheck reports bytes never written that reach OpenGL.
// A call GL would refuse (a negative size, an unknown enum, a format that
// does not go with the type, a state call between glBegin and glEnd ...)
// reads nothing and sets the GL error glGetError then returns. A modelled
// getter writes defined values, as many as GL writes, and nothing for a
// name it refuses. The glGet*v queries answer the state kept below, the
// limits below, the enables and client arrays; any other name
// (GL_CURRENT_COLOR, a texture level's component sizes ...) gets
// GL_INVALID_ENUM and nothing written.
//
// Both sets act on one shared state, as both would point into one libGL:
// installFramework() fills every entry of wm::gl (GL and GLU, the FW=Y
// entries), installProduction() every entry of app::gl (core, extensions,
// GLU and WGL, the APP=Y entries) and then runs the production's capability
// check, glInitExt(), against the set. The set answers an extension string
// naming every GL_ extension of the lists, so the check offers every flag
// and fetches every extension entry point through the set's
// wglGetProcAddress, which answers the checking function of any name of the
// lists. glMaxTextureSize is kMaxTextureSize, glDXT1/3/5 are true (the set
// lists the S3TC formats), and the unpack alignment is 1 afterwards, as in
// the show. The WGL names of app::gl are the set's too: wglGetProcAddress
// as above, wglSwapIntervalEXT and wglGetSwapIntervalEXT keep an interval;
// the context functions are not modelled (the window manager makes the
// contexts, through the video layer).
//
// Linking: quell_glcheck holds the set and installFramework() (it links
// wm); quell_glcheck_app adds installProduction() (it links app). A fuzzer
// of wm, tm or widget links only the first.
//
// What the model keeps: the GL error, enables (texture targets and texture
// generation per unit), the depth, alpha and blend functions, the depth and
// colour masks, the cull face, shade model, line width, point size and clear
// colour, pixel store (pack and unpack), texture names, their
// levels' sizes and parameters, bindings per unit, display-list names,
// buffer objects with their bytes, client arrays (vertex, normal, colour,
// secondary colour, fog coordinate, index, edge flag, texture coordinates per
// client-active unit, generic vertex attributes), the matrix stacks, the
// viewport, the raster position, the selection buffer and name stack
// (every primitive drawn in selection mode hits, with depths 0 and
// 0xffffffff), shader and program objects (every compile and link succeeds
// with an empty log), the current program and the swap interval. Matrices
// are computed; nothing is rasterised: glReadPixels and glGetTexImage write
// zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "wm/gl_list.h"

// The calls with a model of their own. Each name must be an entry of the
// lists, and the set's source must define glcheck::models::<name> with the
// list's exact signature: a listed name without it fails the build.
#define QL_GLCHECK_MODELS(X)                                                                                 \
  /* errors, enables, begin and end */                                                                        \
  X(glGetError) X(glEnable) X(glDisable) X(glIsEnabled) X(glBegin) X(glEnd)                                   \
  X(glEnableClientState) X(glDisableClientState) X(glActiveTexture) X(glActiveTextureARB)                      \
  X(glClientActiveTexture) X(glClientActiveTextureARB) X(glViewport) X(glFinish) X(glFlush)                   \
  X(glDepthMask) X(glDepthFunc) X(glAlphaFunc) X(glBlendFunc) X(glCullFace) X(glShadeModel) X(glLineWidth)     \
  X(glPointSize) X(glColorMask) X(glClearColor)                                                               \
  /* strings and state queries */                                                                             \
  X(glGetString) X(glGetIntegerv) X(glGetFloatv) X(glGetDoublev) X(glGetBooleanv) X(glGetPointerv)             \
  /* pixel store, textures, uploads, read-back */                                                             \
  X(glPixelStorei) X(glPixelStoref) X(glGenTextures) X(glDeleteTextures)                   \
  X(glIsTexture) X(glBindTexture)                 \
  X(glPrioritizeTextures) X(glAreTexturesResident)                                                            \
  X(glTexParameteri) X(glTexParameterf) X(glTexParameteriv) X(glTexParameterfv) X(glGetTexParameteriv)        \
  X(glGetTexParameterfv) X(glGetTexLevelParameteriv) X(glGetTexLevelParameterfv)                              \
  X(glTexImage1D) X(glTexImage2D) X(glTexImage3D) X(glTexSubImage1D) X(glTexSubImage2D) X(glTexSubImage3D)     \
  X(glCopyTexImage1D) X(glCopyTexImage2D) X(glCopyTexSubImage1D) X(glCopyTexSubImage2D)                       \
  X(glCompressedTexImage2D) X(glCompressedTexImage2DARB) X(glCompressedTexSubImage2D)                         \
  X(glCompressedTexSubImage2DARB) X(glGetCompressedTexImage) X(glGetCompressedTexImageARB) X(glGetTexImage)   \
  X(glReadPixels) X(glDrawPixels) X(glBitmap) X(glPolygonStipple) X(glGetPolygonStipple)                      \
  /* client arrays, buffer objects, draws */                                                                  \
  X(glVertexPointer) X(glNormalPointer) X(glColorPointer) X(glTexCoordPointer) X(glIndexPointer)              \
  X(glEdgeFlagPointer) X(glSecondaryColorPointer) X(glFogCoordPointer)          \
  X(glVertexAttribPointer) X(glVertexAttribPointerARB) X(glEnableVertexAttribArray)   \
  X(glEnableVertexAttribArrayARB) X(glDisableVertexAttribArray) X(glDisableVertexAttribArrayARB)               \
  X(glDrawArrays) X(glDrawElements) X(glDrawRangeElements)       \
  X(glArrayElement) X(glMultiDrawArrays) X(glMultiDrawElements)                          \
  X(glGenBuffers) X(glGenBuffersARB) X(glDeleteBuffers) X(glDeleteBuffersARB) X(glIsBuffer) X(glIsBufferARB)  \
  X(glBindBuffer) X(glBindBufferARB) X(glBufferData) X(glBufferDataARB) X(glBufferSubData)                    \
  X(glBufferSubDataARB) X(glGetBufferSubData) X(glGetBufferSubDataARB) X(glMapBuffer) X(glMapBufferARB)       \
  X(glUnmapBuffer) X(glUnmapBufferARB) X(glGetBufferParameteriv) X(glGetBufferParameterivARB)                 \
  /* matrices, raster position */                                                                             \
  X(glMatrixMode) X(glLoadIdentity) X(glPushMatrix) X(glPopMatrix) X(glLoadMatrixf) X(glLoadMatrixd)          \
  X(glMultMatrixf) X(glMultMatrixd) X(glLoadTransposeMatrixf) X(glLoadTransposeMatrixd)                       \
  X(glMultTransposeMatrixf) X(glMultTransposeMatrixd) X(glTranslatef) X(glTranslated) X(glScalef)             \
  X(glScaled) X(glRotatef) X(glRotated) X(glOrtho) X(glFrustum) X(glDepthRange)                               \
  X(glRasterPos2f) X(glRasterPos3f) X(glRasterPos4f) X(glRasterPos2d) X(glRasterPos3d) X(glRasterPos4d)       \
  X(glRasterPos2i) X(glRasterPos3i)                                                                           \
  /* fixed vectors by parameter name */                                                                       \
  X(glLightfv) X(glLightiv) X(glMaterialfv) X(glMaterialiv) X(glLightModelfv) X(glLightModeliv) X(glFogfv)    \
  X(glFogiv) X(glTexEnvfv) X(glTexEnviv) X(glTexGenfv) X(glTexGeniv) X(glTexGendv) X(glPointParameterfv)      \
  X(glPointParameteriv) X(glClipPlane) X(glGetClipPlane)                                                      \
  /* display lists, selection */                                                                              \
  X(glGenLists) X(glDeleteLists) X(glIsList) X(glNewList) X(glEndList) X(glCallList) X(glCallLists)           \
  X(glListBase) X(glSelectBuffer) X(glRenderMode) X(glInitNames) X(glPushName) X(glPopName) X(glLoadName)     \
  /* shader and program objects, uniforms */                                                                  \
  X(glCreateShaderObjectARB) X(glCreateProgramObjectARB) X(glCreateShader) X(glCreateProgram)                 \
  X(glDeleteObjectARB) X(glDeleteShader) X(glDeleteProgram) X(glShaderSourceARB) X(glShaderSource)            \
  X(glCompileShaderARB) X(glCompileShader) X(glAttachObjectARB) X(glAttachShader) X(glDetachObjectARB)        \
  X(glDetachShader) X(glLinkProgramARB) X(glLinkProgram) X(glUseProgramObjectARB) X(glUseProgram)             \
  X(glGetObjectParameterivARB) X(glGetObjectParameterfvARB) X(glGetShaderiv) X(glGetProgramiv)                \
  X(glGetInfoLogARB) X(glGetShaderInfoLog) X(glGetProgramInfoLog) X(glGetUniformLocationARB)                  \
  X(glGetUniformLocation) X(glGetAttribLocationARB) X(glGetAttribLocation) X(glBindAttribLocationARB)         \
  X(glBindAttribLocation)                                                                                     \
  X(glUniform1fvARB) X(glUniform2fvARB) X(glUniform3fvARB) X(glUniform4fvARB) X(glUniform1ivARB)              \
  X(glUniform2ivARB) X(glUniform3ivARB) X(glUniform4ivARB) X(glUniformMatrix2fvARB) X(glUniformMatrix3fvARB)  \
  X(glUniformMatrix4fvARB) X(glUniform1fv) X(glUniform2fv) X(glUniform3fv) X(glUniform4fv) X(glUniform1iv)    \
  X(glUniform2iv) X(glUniform3iv) X(glUniform4iv) X(glUniformMatrix2fv) X(glUniformMatrix3fv)                 \
  X(glUniformMatrix4fv)                                                                                       \
  /* GLU */                                                                                                   \
  X(gluErrorString) X(gluGetString) X(gluCheckExtension) X(gluOrtho2D) X(gluPerspective) X(gluLookAt)         \
  X(gluPickMatrix) X(gluProject) X(gluUnProject) X(gluScaleImage) X(gluBuild1DMipmaps) X(gluBuild2DMipmaps)   \
  X(gluNewQuadric) X(gluDeleteQuadric) X(gluQuadricDrawStyle) X(gluQuadricOrientation) X(gluQuadricNormals)   \
  X(gluQuadricTexture) X(gluCylinder) X(gluSphere) X(gluDisk) X(gluPartialDisk)                               \
  /* WGL */                                                                                                   \
  X(wglGetProcAddress) X(wglSwapIntervalEXT) X(wglGetSwapIntervalEXT)

// The fixed vectors of the per-vertex and raster calls: each reads its
// pointer's values, as many as the digit before the type in the name says
// (one with no digit, two pairs for glRect*v). They read and keep nothing
// else: the current colour, normal and so on are not tracked, and
// glRasterPos*v leaves the raster position as it was.
#define QL_GLCHECK_VECTORS(X)                                                                                \
  X(glColor3bv) X(glColor3dv) X(glColor3fv) X(glColor3iv) X(glColor3sv) X(glColor3ubv) X(glColor3uiv)         \
  X(glColor3usv) X(glColor4bv) X(glColor4dv) X(glColor4fv) X(glColor4iv) X(glColor4sv) X(glColor4ubv)         \
  X(glColor4uiv) X(glColor4usv) X(glEdgeFlagv) X(glIndexdv) X(glIndexfv) X(glIndexiv) X(glIndexsv)            \
  X(glIndexubv) X(glNormal3bv) X(glNormal3dv) X(glNormal3fv) X(glNormal3iv) X(glNormal3sv) X(glRasterPos2dv)  \
  X(glRasterPos2fv) X(glRasterPos2iv) X(glRasterPos2sv) X(glRasterPos3dv) X(glRasterPos3fv) X(glRasterPos3iv) \
  X(glRasterPos3sv) X(glRasterPos4dv) X(glRasterPos4fv) X(glRasterPos4iv) X(glRasterPos4sv) X(glRectdv)       \
  X(glRectfv) X(glRectiv) X(glRectsv) X(glTexCoord1dv) X(glTexCoord1fv) X(glTexCoord1iv) X(glTexCoord1sv)     \
  X(glTexCoord2dv) X(glTexCoord2fv) X(glTexCoord2iv) X(glTexCoord2sv) X(glTexCoord3dv) X(glTexCoord3fv)       \
  X(glTexCoord3iv) X(glTexCoord3sv) X(glTexCoord4dv) X(glTexCoord4fv) X(glTexCoord4iv) X(glTexCoord4sv)       \
  X(glVertex2dv) X(glVertex2fv) X(glVertex2iv) X(glVertex2sv) X(glVertex3dv) X(glVertex3fv) X(glVertex3iv)    \
  X(glVertex3sv) X(glVertex4dv) X(glVertex4fv) X(glVertex4iv) X(glVertex4sv) X(glEvalCoord1dv)                \
  X(glEvalCoord1fv) X(glEvalCoord2dv) X(glEvalCoord2fv) X(glMultiTexCoord1dv) X(glMultiTexCoord1fv)           \
  X(glMultiTexCoord1iv) X(glMultiTexCoord1sv) X(glMultiTexCoord2dv) X(glMultiTexCoord2fv)                     \
  X(glMultiTexCoord2iv) X(glMultiTexCoord2sv) X(glMultiTexCoord3dv) X(glMultiTexCoord3fv)                     \
  X(glMultiTexCoord3iv) X(glMultiTexCoord3sv) X(glMultiTexCoord4dv) X(glMultiTexCoord4fv)                     \
  X(glMultiTexCoord4iv) X(glMultiTexCoord4sv) X(glMultiTexCoord2fvARB) X(glFogCoordfv) X(glFogCoorddv)        \
  X(glSecondaryColor3bv) X(glSecondaryColor3dv) X(glSecondaryColor3fv) X(glSecondaryColor3iv)                 \
  X(glSecondaryColor3sv) X(glSecondaryColor3ubv) X(glSecondaryColor3uiv) X(glSecondaryColor3usv)              \
  X(glWindowPos2dv) X(glWindowPos2fv) X(glWindowPos2iv) X(glWindowPos2sv) X(glWindowPos3dv) X(glWindowPos3fv) \
  X(glWindowPos3iv) X(glWindowPos3sv) X(glVertexAttrib1dv) X(glVertexAttrib1fv) X(glVertexAttrib1sv)          \
  X(glVertexAttrib2dv) X(glVertexAttrib2fv) X(glVertexAttrib2sv) X(glVertexAttrib3dv) X(glVertexAttrib3fv)    \
  X(glVertexAttrib3sv) X(glVertexAttrib4Nbv) X(glVertexAttrib4Niv) X(glVertexAttrib4Nsv)                      \
  X(glVertexAttrib4Nubv) X(glVertexAttrib4Nuiv) X(glVertexAttrib4Nusv) X(glVertexAttrib4bv)                   \
  X(glVertexAttrib4dv) X(glVertexAttrib4fv) X(glVertexAttrib4iv) X(glVertexAttrib4sv) X(glVertexAttrib4ubv)   \
  X(glVertexAttrib4uiv) X(glVertexAttrib4usv)

namespace glcheck {

// What the set answers for the limits a caller asks.
inline constexpr GLint kMaxTextureSize = 2048;
inline constexpr GLint kMaxTextureUnits = 4;
inline constexpr GLint kMaxVertexAttribs = 16;
// The viewport of a fresh state (a 640 x 480 window).
inline constexpr GLint kInitialViewport[4] = {0, 0, 640, 480};

// ---- installing ---------------------------------------------------------------

// Every FW=Y entry of wm::gl (GL and GLU) to the checking functions, after
// reset(); uninstallFramework() puts back what the first install found.
void installFramework();
void uninstallFramework();
// Every APP=Y entry of app::gl (core, extensions, GLU, WGL) to the checking
// functions, after reset(), then glInitExt() against the set (see above);
// uninstallProduction() puts back the entries and the capability results
// the first install found. In quell_glcheck_app.
void installProduction();
void uninstallProduction();

// The checking function of a name of the lists (null for any other name):
// what the set's wglGetProcAddress answers.
void* proc(std::string_view name);

// ---- state ----------------------------------------------------------------------

// Puts the shared state back to a fresh context's: no error, no texture,
// list, buffer, shader or program names, every client array disabled and
// unset, pixel store and enables at their defaults (only GL_DITHER on),
// identity matrices, the initial viewport, render mode GL_RENDER, swap
// interval 0. A fuzzer calls it (or an installer, which calls it) at the
// start of each input. Quadrics stay: the caller owns them until
// gluDeleteQuadric.
void reset();

// One range of the caller's memory a call read or wrote.
struct Span {
  const void* from;
  size_t bytes;
  bool operator==(const Span&) const = default;
};
// The name of the last entry point called through the set, and the ranges
// it read and wrote (adjacent ranges merged, in the order touched).
std::string_view lastCall();
const std::vector<Span>& lastReads();
const std::vector<Span>& lastWrites();
size_t lastReadBytes();
size_t lastWriteBytes();
// The GL error the set holds now, without clearing it (glGetError clears).
GLenum pendingError();
// How many calls went through the set since the last reset(), and how
// many of them have no model (they did nothing).
uint64_t callCount();
uint64_t unmodelledCallCount();

// A block of exactly size bytes that ends where an unreadable page begins,
// so a read one byte past its end faults in any build, with or without a
// sanitizer (empty ones all end at one such page, so they map nothing).
// The set keeps each buffer object's bytes in one; a test puts its own
// caller memory in one to show a read past its end.
class GuardedBlock {
 public:
  explicit GuardedBlock(size_t size = 0);
  GuardedBlock(GuardedBlock&& other) noexcept;
  GuardedBlock& operator=(GuardedBlock&& other) noexcept;
  GuardedBlock(const GuardedBlock&) = delete;
  GuardedBlock& operator=(const GuardedBlock&) = delete;
  ~GuardedBlock();
  std::byte* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  void* map_ = nullptr;  // the pages, the guard page last
  size_t mapBytes_ = 0;
  std::byte* data_ = nullptr;
  size_t size_ = 0;
};

// ---- sizing (shared with bench/app/gl_recorder.cpp) ------------------------------

// One direction of the pixel store (GL_UNPACK_* or GL_PACK_*).
struct PixelStore {
  GLint alignment = 4;
  GLint rowLength = 0;
  GLint skipRows = 0;
  GLint skipPixels = 0;
  GLint imageHeight = 0;
  GLint skipImages = 0;
  bool swapBytes = false;
  bool lsbFirst = false;
};
// The unpack state as a getter of GL_UNPACK_* integers reports it.
PixelStore unpackState(void (*getIntegerv)(GLenum, GLint*));

// GL_NO_ERROR when a transfer of format and type is valid, else the error
// GL sets for it (GL_INVALID_ENUM, GL_INVALID_OPERATION).
GLenum pixelTypeError(GLenum format, GLenum type);
// The bytes of one pixel of format and type; 0 for GL_BITMAP (bits, see
// forEachPixelRow) and for a pair GL refuses.
size_t pixelBytes(GLenum format, GLenum type);

// Calls f(offset, bytes) for each row a transfer of width x height x depth
// pixels reads or writes under the store, offsets from the caller's
// pointer; the padding between rows is not part of any row. Nothing for a
// refused pair or a size below 1.
void forEachPixelRow(const PixelStore& store, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                     GLenum type, void (*f)(size_t offset, size_t bytes, void* user), void* user);
// One past the last byte of such a transfer (0 for none): what the caller's
// buffer must hold.
size_t pixelExtent(const PixelStore& store, GLsizei width, GLsizei height, GLsizei depth, GLenum format,
                   GLenum type);
// The bytes of an S3TC image of width x height (0 for another format).
size_t compressedBytes(GLenum format, GLsizei width, GLsizei height);

// The bytes of one element of a client array, index or list name of the
// type (GL_BYTE to GL_DOUBLE, and GL_2_BYTES to GL_4_BYTES); 0 otherwise.
size_t typeBytes(GLenum type);

// The calls that take a fixed vector named by a parameter.
enum class Params { light, material, lightModel, fog, texEnv, texGen, texParameter, pointParameter };
// How many values the vector of pname holds for the calls of kind; 0 for a
// name GL refuses there.
size_t paramValues(Params kind, GLenum pname);

}  // namespace glcheck
