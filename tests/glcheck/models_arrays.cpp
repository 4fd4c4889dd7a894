// The models of client arrays, buffer objects and the draws that read them.
#include <algorithm>

#include "tests/glcheck/internal.h"

namespace glcheck {
namespace detail {
namespace {

// These functions stand in for GL's client array, buffer object and draw calls, working on the
// shared record that state() returns. The gl entry points in models hand their arguments to
// helpers here, which check them in turn, report the first failure through error() and otherwise
// update the record. A pointer call stores a layout together with the buffer bound at that moment,
// and a draw later turns both into addresses and passes the bytes each enabled array would supply
// to read(). Buffers therefore have to be bound before the pointer calls that use them, and filled
// before the draw.
State& st() { return state(); }

bool drawModeOk(GLenum mode) { return mode <= GL_POLYGON; }

bool oneOf(GLenum v, std::initializer_list<GLenum> set) { return std::find(set.begin(), set.end(), v) != set.end(); }

// Sets an array's pointer after GL's checks of its size, type and stride.
void setPointer(int array, GLint size, std::initializer_list<GLint> sizes, GLenum type,
                std::initializer_list<GLenum> types, GLsizei stride, const void* pointer, bool normalized = false) {
  // Nothing is stored until both checks pass, so a refused call leaves the array's earlier layout
  // in force.
  if (std::find(sizes.begin(), sizes.end(), size) == sizes.end() || stride < 0) return error(GL_INVALID_VALUE);
  if (!oneOf(type, types)) return error(GL_INVALID_ENUM);
  ClientArray& a = st().arrays[size_t(array)];
  a.size = size;
  a.type = type;
  a.stride = stride;
  a.pointer = pointer;
  a.normalized = normalized;
  // The array keeps the buffer bound now. A later bindBuffer doesn't move it, and a draw looks at
  // this field, not at the current array binding.
  a.buffer = st().arrayBuffer;
}

// Color, secondary color and generic attribute arrays take this full set; the other pointer calls
// pass shorter lists of their own.
constexpr std::initializer_list<GLenum> kAllTypes = {GL_BYTE, GL_UNSIGNED_BYTE, GL_SHORT, GL_UNSIGNED_SHORT,
                                                     GL_INT, GL_UNSIGNED_INT, GL_FLOAT, GL_DOUBLE};

// Where a pointer set while buffer was bound points: into the buffer's
// bytes (an allocation of exactly its size) or the caller's memory.
const std::byte* resolve(GLuint buffer, const void* pointer) {
  // With no buffer the pointer is a real address in the caller's memory.
  if (!buffer) return static_cast<const std::byte*>(pointer);
  const auto it = st().buffers.find(buffer);
  const std::byte* base = it == st().buffers.end() ? nullptr : it->second.data.data();
  // With a buffer the pointer's value is a byte offset: a pointer of 16 means 16 bytes past the
  // start of the buffer's data.
  return base + reinterpret_cast<uintptr_t>(pointer);
}

// Reads element i of every enabled array.
void readElement(size_t i) {
  for (const ClientArray& a : st().arrays) {
    if (!a.enabled) continue;
    const size_t element = size_t(a.size) * typeBytes(a.type);
    // A stride of 0 means tightly packed. Three GL_FLOATs make an element of 12 bytes, so element
    // 5 starts at byte 60; with a stride of 32 it starts at byte 160. Either way just the 12 bytes
    // of the element are read, not the gap after it.
    const size_t stride = a.stride ? size_t(a.stride) : element;
    read(resolve(a.buffer, a.pointer) + i * stride, element);
  }
}

// Lets a draw skip its loop over the vertices when no array would be read.
bool anyDrawnArray() {
  return std::any_of(st().arrays.begin(), st().arrays.end(), [](const ClientArray& a) { return a.enabled; });
}

// The indices of an indexed draw, read from the element buffer or the
// caller's memory; each then reads every enabled array at its index.
void drawIndexed(GLenum mode, GLsizei count, GLenum type, const void* indices) {
  // The order of these checks decides which error is reported when several arguments are bad,
  // since the first failure returns.
  if (!drawModeOk(mode)) return error(GL_INVALID_ENUM);
  if (count < 0) return error(GL_INVALID_VALUE);
  if (!oneOf(type, {GL_UNSIGNED_BYTE, GL_UNSIGNED_SHORT, GL_UNSIGNED_INT})) return error(GL_INVALID_ENUM);
  if (st().inBegin) return error(GL_INVALID_OPERATION);
  // A count of zero is valid: it raises no error, touches no memory and isn't reported as a drawn
  // primitive.
  if (!count) return;
  const std::byte* at = resolve(st().elementBuffer, indices);
  const size_t size = typeBytes(type);
  // The whole index range goes through read() before the loop dereferences any of it, and it does
  // so even when no array is enabled. Six GL_UNSIGNED_SHORT indices make 12 bytes.
  read(at, size_t(count) * size);
  if (anyDrawnArray())
    for (GLsizei i = 0; i < count; ++i) {
      const std::byte* p = at + size_t(i) * size;
      uint32_t index = 0;
      // The wider indices are copied with memcpy because the caller's offset needn't be aligned
      // for their type. Starting index at zero leaves the bytes that a short doesn't fill clear.
      if (type == GL_UNSIGNED_BYTE) index = *reinterpret_cast<const GLubyte*>(p);
      else if (type == GL_UNSIGNED_SHORT) std::memcpy(&index, p, 2), index &= 0xffff;
      else std::memcpy(&index, p, 4);
      // An index that occurs twice is read twice; nothing here remembers earlier elements.
      readElement(index);
    }
  // Called once for a draw that got through the checks with a nonzero count, however many
  // primitives it holds.
  primitiveDrawn();
}

// Reads elements first to first + count - 1, so a first of 4 and a count of 3 reads 4, 5 and 6.
// The checks and the early return on zero follow drawIndexed, without an index type to test.
void drawArrays(GLenum mode, GLint first, GLsizei count) {
  if (!drawModeOk(mode)) return error(GL_INVALID_ENUM);
  if (count < 0 || first < 0) return error(GL_INVALID_VALUE);
  if (st().inBegin) return error(GL_INVALID_OPERATION);
  if (!count) return;
  if (anyDrawnArray())
    for (GLsizei i = 0; i < count; ++i) readElement(size_t(first) + size_t(i));
  primitiveDrawn();
}

// ---- buffer objects ---------------------------------------------------------------------

GLuint* bufferBinding(GLenum target) {
  // Gives the address of the binding, not its value, so that bindBuffer can write through it and
  // boundBuffer can read it. Null marks a target that isn't modelled, which both callers turn into
  // GL_INVALID_ENUM.
  switch (target) {
    case GL_ARRAY_BUFFER: return &st().arrayBuffer;
    case GL_ELEMENT_ARRAY_BUFFER: return &st().elementBuffer;
    default: return nullptr;
  }
}

// The buffer bound to target, or null with the error GL sets.
Buffer* boundBuffer(GLenum target) {
  GLuint* binding = bufferBinding(target);
  if (!binding) return error(GL_INVALID_ENUM), nullptr;
  // Name zero means nothing is bound, and there is no buffer object to work on.
  if (!*binding) return error(GL_INVALID_OPERATION), nullptr;
  // operator[] finds an existing entry here: bindBuffer creates one before it stores a name, and
  // deleteBuffers clears the bindings of a name it erases.
  return &st().buffers[*binding];
}

void genBuffers(GLsizei n, GLuint* buffers) {
  if (n < 0) return error(GL_INVALID_VALUE);
  State& s = st();
  // Both the live buffers and the reserved names are passed, because a generated name isn't a
  // buffer until bindBuffer moves it from one set to the other.
  generateNames(n, buffers, s.nextBuffer, s.buffers, s.reservedBuffers);
}

void deleteBuffers(GLsizei n, const GLuint* buffers) {
  if (n < 0) return error(GL_INVALID_VALUE);
  read(buffers, size_t(n) * sizeof(GLuint));
  State& s = st();
  for (GLsizei i = 0; i < n; ++i) {
    const GLuint name = buffers[i];
    // Zero is skipped silently. Unknown or repeated names do no harm either, as erasing a missing
    // key does nothing.
    if (!name) continue;
    s.buffers.erase(name);
    s.reservedBuffers.erase(name);
    // A binding left on the erased name would make boundBuffer create an empty buffer under it.
    if (s.arrayBuffer == name) s.arrayBuffer = 0;
    if (s.elementBuffer == name) s.elementBuffer = 0;
    // Arrays hold their own copy of the buffer name, taken in setPointer, so clearing the two
    // bindings isn't enough.
    for (ClientArray& a : s.arrays)
      if (a.buffer == name) a.buffer = 0;
  }
}

void bindBuffer(GLenum target, GLuint buffer) {
  GLuint* binding = bufferBinding(target);
  if (!binding) return error(GL_INVALID_ENUM);
  // The first bind of a name creates its buffer, whether or not the name was generated.
  // try_emplace leaves an existing buffer's contents alone, and binding zero just clears the
  // binding.
  if (buffer) {
    st().reservedBuffers.erase(buffer);
    st().buffers.try_emplace(buffer);
  }
  *binding = buffer;
}

void bufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  if (size < 0) return error(GL_INVALID_VALUE);
  if (!oneOf(usage, {GL_STREAM_DRAW, GL_STREAM_READ, GL_STREAM_COPY, GL_STATIC_DRAW, GL_STATIC_READ,
                     GL_STATIC_COPY, GL_DYNAMIC_DRAW, GL_DYNAMIC_READ, GL_DYNAMIC_COPY}))
    return error(GL_INVALID_ENUM);
  Buffer* b = boundBuffer(target);
  if (!b) return;
  // Exactly size bytes, so a draw reading past the end faults.
  b->data = GuardedBlock(size_t(size));
  b->size = size;
  b->usage = usage;
  // The new store starts unmapped, so the sub-data calls accept the buffer again even if the old
  // store was mapped.
  b->mapped = false;
  if (data) {
    read(data, size_t(size));
    std::memcpy(b->data.data(), data, size_t(size));
  } else {
    // GL leaves the contents undefined when data is null; zeros make later reads of them
    // repeatable.
    std::memset(b->data.data(), 0, size_t(size));
  }
}

// The range of a sub-data call, or null with the error GL sets.
Buffer* bufferRange(GLenum target, GLintptr offset, GLsizeiptr size) {
  Buffer* b = boundBuffer(target);
  if (!b) return nullptr;
  // The end may touch the buffer's size but not pass it: in 64 bytes, offset 48 with size 16 is
  // accepted and size 17 is refused.
  if (offset < 0 || size < 0 || offset + size > b->size) return error(GL_INVALID_VALUE), nullptr;
  // While the buffer is mapped, both sub-data calls are refused.
  if (b->mapped) return error(GL_INVALID_OPERATION), nullptr;
  return b;
}

void bufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  Buffer* b = bufferRange(target, offset, size);
  // An empty range is still checked for errors, but the data pointer isn't looked at.
  if (!b || !size) return;
  read(data, size_t(size));
  std::memcpy(b->data.data() + offset, data, size_t(size));
}

void getBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
  Buffer* b = bufferRange(target, offset, size);
  if (!b || !size) return;
  // The caller's memory is the destination, so the copy goes through write() where bufferSubData
  // uses read().
  write(data, b->data.data() + offset, size_t(size));
}

void* mapBuffer(GLenum target, GLenum access) {
  // The access mode is checked but not kept.
  if (!oneOf(access, {GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE})) return error(GL_INVALID_ENUM), nullptr;
  Buffer* b = boundBuffer(target);
  if (!b) return nullptr;
  if (b->mapped) return error(GL_INVALID_OPERATION), nullptr;
  b->mapped = true;
  // The pointer leads to the store itself, not to a copy, so what the caller writes is there for
  // the next draw with no work in unmapBuffer.
  return b->data.data();
}

GLboolean unmapBuffer(GLenum target) {
  Buffer* b = boundBuffer(target);
  if (!b) return GL_FALSE;
  if (!b->mapped) return error(GL_INVALID_OPERATION), GL_FALSE;
  b->mapped = false;
  // GL_FALSE is kept for errors; the model never reports contents lost while mapped.
  return GL_TRUE;
}

void getBufferParameter(GLenum target, GLenum pname, GLint* params) {
  Buffer* b = boundBuffer(target);
  if (!b) return;
  GLint v = 0;
  switch (pname) {
    case GL_BUFFER_SIZE: v = GLint(b->size); break;
    case GL_BUFFER_USAGE: v = GLint(b->usage); break;
    // A constant, because mapBuffer doesn't record the access it was given.
    case GL_BUFFER_ACCESS: v = GL_READ_WRITE; break;
    case GL_BUFFER_MAPPED: v = b->mapped; break;
    // Leaves before put(), so params stays untouched for an unknown name.
    default: return error(GL_INVALID_ENUM);
  }
  put(params, v);
}

void attribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* p) {
  // The index is checked before it is added to kAttribArray0, as the sum picks a slot in the
  // shared arrays table.
  if (index >= GLuint(kMaxVertexAttribs)) return error(GL_INVALID_VALUE);
  setPointer(kAttribArray0 + int(index), size, {1, 2, 3, 4}, type, kAllTypes, stride, p, normalized);
}

void enableAttrib(GLuint index, bool on) {
  if (index >= GLuint(kMaxVertexAttribs)) return error(GL_INVALID_VALUE);
  // Generic attributes occupy consecutive slots from kAttribArray0. Enabling one doesn't need a
  // pointer to have been set first.
  st().arrays[size_t(kAttribArray0) + index].enabled = on;
}

void clientState(GLenum array, bool on) {
  const int a = clientArrayIndex(array);
  // A negative index means that array names no client array.
  if (a < 0) return error(GL_INVALID_ENUM);
  st().arrays[size_t(a)].enabled = on;
}

// Serves both the active unit and the client unit through the reference. GL_TEXTURE0 + 2 stores 2,
// and a refused value leaves the old unit selected.
void setUnit(GLint& unit, GLenum texture) {
  if (texture < GL_TEXTURE0 || texture >= GL_TEXTURE0 + GLenum(kMaxTextureUnits)) return error(GL_INVALID_ENUM);
  unit = GLint(texture - GL_TEXTURE0);
}

}  // namespace
}  // namespace detail

namespace models {
using namespace detail;

void glEnableClientState(GLenum array) { clientState(array, true); }
void glDisableClientState(GLenum array) { clientState(array, false); }
void glActiveTexture(GLenum texture) { setUnit(st().activeUnit, texture); }
void glActiveTextureARB(GLenum texture) { setUnit(st().activeUnit, texture); }
void glClientActiveTexture(GLenum texture) { setUnit(st().clientUnit, texture); }
void glClientActiveTextureARB(GLenum texture) { setUnit(st().clientUnit, texture); }

void glVertexPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* ptr) {
  setPointer(kVertexArray, size, {2, 3, 4}, type, {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}, stride, ptr);
}
void glNormalPointer(GLenum type, GLsizei stride, const GLvoid* ptr) {
  // Normals have three components by definition, so the size is fixed and its check can't fail.
  setPointer(kNormalArray, 3, {3}, type, {GL_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}, stride, ptr);
}
void glColorPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* ptr) {
  setPointer(kColorArray, size, {3, 4}, type, kAllTypes, stride, ptr);
}
void glTexCoordPointer(GLint size, GLenum type, GLsizei stride, const GLvoid* ptr) {
  // The client unit is read at this call, so changing it later doesn't move a pointer that was
  // already set.
  setPointer(kTexCoordArray0 + st().clientUnit, size, {1, 2, 3, 4}, type, {GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE},
             stride, ptr);
}
void glIndexPointer(GLenum type, GLsizei stride, const GLvoid* ptr) {
  setPointer(kIndexArray, 1, {1}, type, {GL_UNSIGNED_BYTE, GL_SHORT, GL_INT, GL_FLOAT, GL_DOUBLE}, stride, ptr);
}
void glEdgeFlagPointer(GLsizei stride, const GLvoid* ptr) {
  // An edge flag is one unsigned byte, which leaves the stride as the only argument that can be
  // refused.
  setPointer(kEdgeFlagArray, 1, {1}, GL_UNSIGNED_BYTE, {GL_UNSIGNED_BYTE}, stride, ptr);
}
void glSecondaryColorPointer(GLint size, GLenum type, GLsizei stride, const void* pointer) {
  setPointer(kSecondaryColorArray, size, {3}, type, kAllTypes, stride, pointer);
}
void glFogCoordPointer(GLenum type, GLsizei stride, const void* pointer) {
  setPointer(kFogCoordArray, 1, {1}, type, {GL_FLOAT, GL_DOUBLE}, stride, pointer);
}
void glVertexAttribPointer(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                           const void* pointer) {
  attribPointer(index, size, type, normalized, stride, pointer);
}
void glVertexAttribPointerARB(GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride,
                              const void* pointer) {
  attribPointer(index, size, type, normalized, stride, pointer);
}
void glEnableVertexAttribArray(GLuint index) { enableAttrib(index, true); }
void glEnableVertexAttribArrayARB(GLuint index) { enableAttrib(index, true); }
void glDisableVertexAttribArray(GLuint index) { enableAttrib(index, false); }
void glDisableVertexAttribArrayARB(GLuint index) { enableAttrib(index, false); }

void glDrawArrays(GLenum mode, GLint first, GLsizei count) { drawArrays(mode, first, count); }
void glDrawElements(GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  drawIndexed(mode, count, type, indices);
}
void glDrawRangeElements(GLenum mode, GLuint start, GLuint end, GLsizei count, GLenum type, const GLvoid* indices) {
  // start and end are compared only with each other; the elements read come from the indices.
  if (end < start) return error(GL_INVALID_VALUE);
  drawIndexed(mode, count, type, indices);
}
void glArrayElement(GLint i) {
  // A negative index is ignored without an error, before the conversion to size_t could turn it
  // into a huge one.
  if (i < 0) return;
  readElement(size_t(i));
}
void glMultiDrawArrays(GLenum mode, const GLint* first, const GLsizei* count, GLsizei drawcount) {
  if (drawcount < 0) return error(GL_INVALID_VALUE);
  // Both lists are read in full before the loop uses them. Each draw then makes its own checks, so
  // one that is refused doesn't stop those after it.
  read(first, size_t(drawcount) * sizeof(GLint));
  read(count, size_t(drawcount) * sizeof(GLsizei));
  for (GLsizei i = 0; i < drawcount; ++i) drawArrays(mode, first[i], count[i]);
}
void glMultiDrawElements(GLenum mode, const GLsizei* count, GLenum type, const void* const* indices,
                         GLsizei drawcount) {
  if (drawcount < 0) return error(GL_INVALID_VALUE);
  read(count, size_t(drawcount) * sizeof(GLsizei));
  read(indices, size_t(drawcount) * sizeof(void*));
  // Each entry of indices is resolved on its own, as an offset when an element buffer is bound and
  // as an address otherwise.
  for (GLsizei i = 0; i < drawcount; ++i) drawIndexed(mode, count[i], type, indices[i]);
}

void glGenBuffers(GLsizei n, GLuint* buffers) { genBuffers(n, buffers); }
void glGenBuffersARB(GLsizei n, GLuint* buffers) { genBuffers(n, buffers); }
void glDeleteBuffers(GLsizei n, const GLuint* buffers) { deleteBuffers(n, buffers); }
void glDeleteBuffersARB(GLsizei n, const GLuint* buffers) { deleteBuffers(n, buffers); }
// A name that was generated but never bound is still only reserved, so it isn't a buffer yet.
GLboolean glIsBuffer(GLuint buffer) { return buffer && st().buffers.contains(buffer) ? GL_TRUE : GL_FALSE; }
GLboolean glIsBufferARB(GLuint buffer) { return glIsBuffer(buffer); }
void glBindBuffer(GLenum target, GLuint buffer) { bindBuffer(target, buffer); }
void glBindBufferARB(GLenum target, GLuint buffer) { bindBuffer(target, buffer); }
void glBufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
  bufferData(target, size, data, usage);
}
void glBufferDataARB(GLenum target, GLsizeiptrARB size, const void* data, GLenum usage) {
  bufferData(target, size, data, usage);
}
void glBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
  bufferSubData(target, offset, size, data);
}
void glBufferSubDataARB(GLenum target, GLintptrARB offset, GLsizeiptrARB size, const void* data) {
  bufferSubData(target, offset, size, data);
}
void glGetBufferSubData(GLenum target, GLintptr offset, GLsizeiptr size, void* data) {
  getBufferSubData(target, offset, size, data);
}
void glGetBufferSubDataARB(GLenum target, GLintptrARB offset, GLsizeiptrARB size, void* data) {
  getBufferSubData(target, offset, size, data);
}
void* glMapBuffer(GLenum target, GLenum access) { return mapBuffer(target, access); }
void* glMapBufferARB(GLenum target, GLenum access) { return mapBuffer(target, access); }
GLboolean glUnmapBuffer(GLenum target) { return unmapBuffer(target); }
GLboolean glUnmapBufferARB(GLenum target) { return unmapBuffer(target); }
void glGetBufferParameteriv(GLenum target, GLenum pname, GLint* params) { getBufferParameter(target, pname, params); }
void glGetBufferParameterivARB(GLenum target, GLenum pname, GLint* params) {
  getBufferParameter(target, pname, params);
}

}  // namespace models
}  // namespace glcheck
