// The checking OpenGL set (tests/glcheck/glcheck.h) through the framework's
// entry points: the bytes each kind of call reads and writes, the errors GL
// would set, the getters' answers, and planted overreads that fault at the
// end of the caller's buffer in every build.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/glcheck/glcheck.h"
#include "wm/gl_stub.h"

namespace {

namespace gl = wm::gl;
using glcheck::Span;

// Puts the checking set behind the wm::gl variables for the length of one test and takes it out
// afterwards. A test makes a call through wm::gl and then asks glcheck what that call read or
// wrote, so the questions must come before the next call that replaces the record. The death tests
// at the end share this fixture through an alias.
class CheckingSet : public ::testing::Test {
 protected:
  void SetUp() override { glcheck::installFramework(); }
  void TearDown() override { glcheck::uninstallFramework(); }

  // The last call's reads as offsets from base.
  static std::vector<std::pair<size_t, size_t>> readsFrom(const void* base) {
    std::vector<std::pair<size_t, size_t>> out;
    // The spans keep the order in which the call read them. Each must lie in the buffer that base
    // points to, or the subtraction gives no usable offset.
    for (const Span& s : glcheck::lastReads())
      out.emplace_back(size_t(static_cast<const std::byte*>(s.from) - static_cast<const std::byte*>(base)), s.bytes);
    return out;
  }
  using Ranges = std::vector<std::pair<size_t, size_t>>;
};

TEST_F(CheckingSet, FillsEveryEntryAndPutsThemBack) {
  // Comparing with proc by name catches an entry filled with another name's function, which the
  // null check alone would let through.
  for (const auto& e : gl::glEntryPoints()) {
    EXPECT_NE(e.address, nullptr) << e.name;
    EXPECT_EQ(e.address, glcheck::proc(e.name)) << e.name;
  }
  for (const auto& e : gl::gluEntryPoints()) EXPECT_EQ(e.address, glcheck::proc(e.name)) << e.name;
  EXPECT_EQ(glcheck::proc("glNoSuchEntryPoint"), nullptr);
  // Taking the set out must null the OpenGL variables again. It is then put back so that TearDown
  // finds an installed set to remove.
  glcheck::uninstallFramework();
  for (const auto& e : gl::glEntryPoints()) EXPECT_EQ(e.address, nullptr) << e.name;
  glcheck::installFramework();
}

// One upload: the four unpack values go to glPixelStorei and the sizes, format and type to the
// upload calls. The offsets in rows count from the start of the caller's buffer, skipped pixels
// included.
struct UploadCase {
  const char* what;
  GLint alignment, rowLength, skipPixels, skipRows;
  GLsizei width, height;
  GLenum format, type;
  std::vector<std::pair<size_t, size_t>> rows;  // (offset, bytes), adjacent rows merged
};

// A row's stride is the row length, or the width when that is 0, times the pixel size, rounded up
// to the alignment. Three RGB byte pixels are 9 bytes, so rows start 12 apart under alignment 4.
// With a row length of 5 the stride is 15 rounded up to 16, while each row still reads 9 bytes.
TEST_F(CheckingSet, UploadsReadEachRowUnderTheUnpackState) {
  // Skips move the start by whole strides and then pixels: 1 x 4 + 1 = 5, and the next row is at
  // 9. Rows that touch merge into one range, as for three RGB floats: 36 bytes is already a
  // multiple of 4, so two rows read as 72 bytes. Under alignment 8 a 12-byte row is padded to 16
  // and the rows stay apart.
  const UploadCase cases[] = {
      {"packed rows", 1, 0, 0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, {{0, 18}}},
      {"odd width padded to 4", 4, 0, 0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, {{0, 9}, {12, 9}}},
      {"odd width, three rows", 4, 0, 0, 0, 5, 3, GL_LUMINANCE, GL_UNSIGNED_BYTE, {{0, 5}, {8, 5}, {16, 5}}},
      {"row length", 4, 5, 0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, {{0, 9}, {16, 9}}},
      {"skips", 1, 4, 1, 1, 2, 2, GL_LUMINANCE, GL_UNSIGNED_BYTE, {{5, 2}, {9, 2}}},
      {"floats are aligned already", 4, 0, 0, 0, 3, 2, GL_RGB, GL_FLOAT, {{0, 72}}},
      {"alignment 8 pads float rows", 8, 0, 0, 0, 1, 3, GL_RGB, GL_FLOAT, {{0, 12}, {16, 12}, {32, 12}}},
      {"packed 16-bit pixels", 4, 0, 0, 0, 5, 2, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, {{0, 10}, {12, 10}}},
      {"packed 32-bit pixels", 8, 0, 0, 0, 3, 2, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, {{0, 12}, {16, 12}}},
      {"two-byte elements over alignment 1", 1, 0, 0, 0, 3, 2, GL_LUMINANCE_ALPHA, GL_UNSIGNED_SHORT, {{0, 24}}},
  };
  // Far larger than any case needs, so a wrong row calculation shows as a failed comparison rather
  // than as a fault.
  std::vector<std::byte> pixels(4096);
  for (const UploadCase& c : cases) {
    // Starts each case from the default state, so an error or a texture level left by one case
    // cannot affect the next.
    glcheck::reset();
    gl::glPixelStorei(GL_UNPACK_ALIGNMENT, c.alignment);
    gl::glPixelStorei(GL_UNPACK_ROW_LENGTH, c.rowLength);
    gl::glPixelStorei(GL_UNPACK_SKIP_PIXELS, c.skipPixels);
    gl::glPixelStorei(GL_UNPACK_SKIP_ROWS, c.skipRows);
    // The internal format stays GL_RGBA throughout, because the bytes read from the caller follow
    // from the format and type arguments.
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, c.width, c.height, 0, c.format, c.type, pixels.data());
    EXPECT_EQ(readsFrom(pixels.data()), c.rows) << c.what;
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR)) << c.what;
    // The sub-image of the same size reads the same rows; the extent is
    // what the caller's buffer must hold.
    gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, c.width, c.height, c.format, c.type, pixels.data());
    EXPECT_EQ(readsFrom(pixels.data()), c.rows) << c.what;
    glcheck::PixelStore store;
    // The same unpack values again, this time in a plain struct, since pixelExtent takes them as
    // an argument.
    store.alignment = c.alignment, store.rowLength = c.rowLength, store.skipPixels = c.skipPixels,
    store.skipRows = c.skipRows;
    // The extent runs from the buffer's start to the last byte read. It includes skipped pixels
    // but no padding after the last row: for the odd width padded to 4 it is 12 + 9 = 21, not 24.
    EXPECT_EQ(glcheck::pixelExtent(store, c.width, c.height, 1, c.format, c.type),
              c.rows.back().first + c.rows.back().second)
        << c.what;
  }
}

TEST_F(CheckingSet, RefusedUploadsReadNothingAndSetTheError) {
  struct Case {
    const char* what;
    GLenum target;
    GLint internal;
    GLsizei width, height;
    GLint border;
    GLenum format, type, error;
  };
  // A size or border out of range gives GL_INVALID_VALUE, an unknown enum GL_INVALID_ENUM, and two
  // known enums that do not fit together GL_INVALID_OPERATION, as a four-component packed type
  // with a three-component format. A bad internal format is the exception: it is an enum but
  // counts as a bad value.
  const Case cases[] = {
      {"negative width", GL_TEXTURE_2D, GL_RGB, -1, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
      {"too large", GL_TEXTURE_2D, GL_RGB, glcheck::kMaxTextureSize + 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE,
       GL_INVALID_VALUE},
      {"border 2", GL_TEXTURE_2D, GL_RGB, 4, 4, 2, GL_RGB, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
      {"unknown format", GL_TEXTURE_2D, GL_RGB, 4, 4, 0, GL_INTENSITY, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
      {"unknown type", GL_TEXTURE_2D, GL_RGB, 4, 4, 0, GL_RGB, GL_RGB, GL_INVALID_ENUM},
      {"packed type of another format", GL_TEXTURE_2D, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4,
       GL_INVALID_OPERATION},
      {"bad internal format", GL_TEXTURE_2D, GL_BGRA, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, GL_INVALID_VALUE},
      {"bad target", GL_TEXTURE_1D, GL_RGB, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, GL_INVALID_ENUM},
      {"cube face not square", GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_RGB, 4, 2, 0, GL_RGB, GL_UNSIGNED_BYTE,
       GL_INVALID_VALUE},
  };
  std::vector<std::byte> pixels(256);
  for (const Case& c : cases) {
    gl::glTexImage2D(c.target, 0, c.internal, c.width, c.height, c.border, c.format, c.type, pixels.data());
    // The arguments must be checked before the pixels are touched; a negative width used in a size
    // calculation could otherwise become a huge read.
    EXPECT_EQ(glcheck::lastReadBytes(), 0u) << c.what;
    EXPECT_EQ(gl::glGetError(), c.error) << c.what;
    // The first glGetError cleared the flag, so a second error here would mean that the refused
    // call had set more than one.
    EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR)) << c.what;
  }
  // A null pointer defines the level and reads nothing.
  gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
  EXPECT_EQ(glcheck::lastReadBytes(), 0u);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
  GLint w = 0;
  // Shows that the null upload did define level 0, eight pixels wide. The sub-image checks below
  // depend on that size.
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 8);
  // A sub-image past its level, and one of a level never defined.
  gl::glTexSubImage2D(GL_TEXTURE_2D, 0, 4, 0, 5, 1, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  EXPECT_EQ(glcheck::lastReadBytes(), 0u);
  // Offset 4 plus width 5 ends at 9, one pixel past the level's width of 8.
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_VALUE));
  gl::glTexSubImage2D(GL_TEXTURE_2D, 1, 0, 0, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  // Level 1 was not defined by any upload in this test, so there is nothing to replace, however
  // small the rectangle.
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_OPERATION));
  // The first error stands until it is read.
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 3);
  // An alignment of 3 is not one of 1, 2, 4 and 8 and sets GL_INVALID_VALUE. The unknown
  // capability here would set GL_INVALID_ENUM, but an error is already waiting, so this one is
  // dropped.
  gl::glEnable(0x1234);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_VALUE));
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CheckingSet, CompressedUploadsReadTheirImageSize) {
  std::vector<std::byte> blocks(256);
  struct Case {
    GLenum format;
    GLsizei width, height, size;
    GLenum error;
  };
  // The size must equal the number of 4 x 4 blocks, rounded up each way, times the block size. 8 x
  // 8 in DXT5 is 2 x 2 blocks of 16 bytes, so 64 is accepted and 63 is refused. A 1 x 1 DXT3 image
  // still takes one whole block of 16.
  const Case cases[] = {
      {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 5, 3, 16, GL_NO_ERROR},  // 2 x 1 blocks of 8 bytes
      {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 8, 64, GL_NO_ERROR},
      {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 1, 1, 16, GL_NO_ERROR},
      {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 8, 63, GL_INVALID_VALUE},
      {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 8, -1, GL_INVALID_VALUE},
      {GL_RGBA, 8, 8, 64, GL_INVALID_ENUM},
  };
  for (const Case& c : cases) {
    gl::glCompressedTexImage2DARB(GL_TEXTURE_2D, 0, c.format, c.width, c.height, 0, c.size, blocks.data());
    // GL_NO_ERROR is zero, so a case with an error expects no reads and the others expect one
    // range of the full image size.
    EXPECT_EQ(readsFrom(blocks.data()), (c.error ? Ranges{} : Ranges{{0, size_t(c.size)}}));
    EXPECT_EQ(gl::glGetError(), c.error) << c.format << " " << c.width << "x" << c.height;
  }
  GLint compressed = 0, size = 0;
  // The refused uploads must leave level 0 as the last accepted one made it, the 1 x 1 DXT3 image
  // of 16 bytes.
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE, &size);
  EXPECT_EQ(compressed, GL_TRUE);
  EXPECT_EQ(size, 16);
}

TEST_F(CheckingSet, GluImageCallsReadAndWriteWholeImages) {
  // in holds exactly one tightly packed 5 x 3 RGB image, 45 bytes.
  std::vector<std::byte> in(5 * 3 * 3), out(4 * 4 * 4);
  // Under the default alignment of 4 the 15-byte rows would start 16 apart and the last would end
  // at 47, past the 45 bytes held.
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  EXPECT_EQ(gl::gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 5, 3, GL_RGB, GL_UNSIGNED_BYTE, in.data()), 0);
  EXPECT_EQ(readsFrom(in.data()), (Ranges{{0, 45}}));
  // Levels from the power of two below the image down to one pixel.
  GLint w = 0, h = 0;
  // 5 x 3 becomes 4 x 2 at level 0, then 2 x 1 and 1 x 1, so level 2 is the last.
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 2, GL_TEXTURE_WIDTH, &w);
  EXPECT_EQ(w, 1);
  // The GLU image calls report a refusal in their return value, so the result is compared directly
  // instead of asking glGetError.
  EXPECT_EQ(gl::gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 0, 3, GL_RGB, GL_UNSIGNED_BYTE, in.data()), GLU_INVALID_VALUE);
  EXPECT_EQ(glcheck::lastReadBytes(), 0u);
  EXPECT_EQ(gl::gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 4, 4, GL_RGB, GL_BITMAP, in.data()), GLU_INVALID_ENUM);

  // Pack alignment governs what is written and unpack alignment what is read. The source is still
  // read as packed rows, while the result's 9-byte rows are padded to 12.
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
  EXPECT_EQ(gl::gluScaleImage(GL_RGB, 5, 3, GL_UNSIGNED_BYTE, in.data(), 3, 2, GL_UNSIGNED_BYTE, out.data()), 0);
  EXPECT_EQ(readsFrom(in.data()), (Ranges{{0, 45}}));
  ASSERT_EQ(glcheck::lastWrites().size(), 2u);  // rows of 9 bytes, 12 apart
  EXPECT_EQ(glcheck::lastWrites()[0], (Span{out.data(), 9}));
  EXPECT_EQ(glcheck::lastWrites()[1], (Span{out.data() + 12, 9}));
}

TEST_F(CheckingSet, DrawsReadEveryEnabledArrayAtItsStride) {
  std::vector<float> vertices(40), coords(20);
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  gl::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // A stride of 20 leaves 8 unused bytes after each 12-byte vertex. The coordinates' stride of 0
  // means tightly packed, 8 bytes apart.
  gl::glVertexPointer(3, GL_FLOAT, 20, vertices.data());
  gl::glTexCoordPointer(2, GL_FLOAT, 0, coords.data());
  gl::glDrawArrays(GL_TRIANGLES, 2, 3);
  const auto* v = reinterpret_cast<const std::byte*>(vertices.data());
  const auto* t = reinterpret_cast<const std::byte*>(coords.data());
  // Vertex i is read at 20i and its coordinate at 8i, one vertex after another. Starting at 2,
  // that gives 40 and 16, then 60 and 24, then 80 and 32.
  std::vector<Span> want = {{v + 40, 12}, {t + 16, 8}, {v + 60, 12}, {t + 24, 8}, {v + 80, 12}, {t + 32, 8}};
  EXPECT_EQ(glcheck::lastReads(), want);

  // Indices first, then every array at each index. A disabled array is
  // not read.
  gl::glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  const GLushort indices[] = {4, 0, 2};
  gl::glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, indices);
  // Three 16-bit indices are 6 bytes. Indices 4, 0 and 2 then read at 80, 0 and 40, in the order
  // of the index list and not of memory.
  want = {{indices, 6}, {v + 80, 12}, {v, 12}, {v + 40, 12}};
  EXPECT_EQ(glcheck::lastReads(), want);

  // The texture coordinates of the second unit are their own array.
  gl::glClientActiveTexture(GL_TEXTURE1);
  gl::glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  gl::glTexCoordPointer(1, GL_FLOAT, 8, coords.data());
  gl::glDrawArrays(GL_POINTS, 0, 2);
  want = {{v, 12}, {t, 4}, {v + 20, 12}, {t + 8, 4}};
  EXPECT_EQ(glcheck::lastReads(), want);

  // Refused draws read nothing.
  gl::glDrawArrays(GL_TRIANGLES, 0, -1);
  // A negative count is a bad value, while GL_FLOAT as an index type is a bad enum. Both are
  // refused before the arrays or indices are read.
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_VALUE));
  gl::glDrawElements(GL_TRIANGLES, 3, GL_FLOAT, indices);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_ENUM));
  EXPECT_EQ(glcheck::lastReadBytes(), 0u);
  // A vertex has 2 to 4 components, so the pointer call itself refuses 5.
  gl::glVertexPointer(5, GL_FLOAT, 0, vertices.data());
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_VALUE));
}

TEST_F(CheckingSet, ArraysInABufferObjectReadTheBuffersBytes) {
  GLuint buffers[2] = {};
  gl::glGenBuffers(2, buffers);
  EXPECT_NE(buffers[0], 0u);
  EXPECT_NE(buffers[0], buffers[1]);
  std::vector<float> data(12, 1.0f);
  gl::glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  gl::glBufferData(GL_ARRAY_BUFFER, 48, data.data(), GL_STATIC_DRAW);
  // The upload copies the caller's bytes once. The later draws read the buffer's own block, so
  // their spans are checked against mapped addresses and not against data.
  EXPECT_EQ(readsFrom(data.data()), (Ranges{{0, 48}}));
  const GLubyte indices[] = {2, 0};
  gl::glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
  gl::glBufferData(GL_ELEMENT_ARRAY_BUFFER, 2, indices, GL_STATIC_DRAW);

  // Offsets into the buffer, whose bytes sit in a block of exactly its size.
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  // With an array buffer bound, the pointer argument is a byte offset. Vertex i then starts at 8 +
  // 16i, so index 2 reads bytes 40 to 47, the last of the 48.
  gl::glVertexPointer(2, GL_FLOAT, 16, reinterpret_cast<const void*>(8));
  gl::glBindBuffer(GL_ARRAY_BUFFER, 0);  // the pointer keeps its buffer
  // Mapping is used here to learn where the buffer's bytes are. The address is compared after
  // unmapping, so the check relies on the map handing out the storage itself and not a copy.
  const auto* store = static_cast<const std::byte*>(gl::glMapBuffer(GL_ELEMENT_ARRAY_BUFFER, GL_READ_ONLY));
  ASSERT_NE(store, nullptr);
  gl::glUnmapBuffer(GL_ELEMENT_ARRAY_BUFFER);
  // Mapping works on the bound buffer, so the one unbound above has to be bound again first.
  gl::glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
  const auto* vertices = static_cast<const std::byte*>(gl::glMapBuffer(GL_ARRAY_BUFFER, GL_READ_ONLY));
  gl::glUnmapBuffer(GL_ARRAY_BUFFER);
  // With an element buffer bound, the null index pointer means offset 0 in that buffer. Its two
  // byte indices are 2 and 0, hence the vertex reads at 40 and then 8.
  gl::glDrawElements(GL_LINES, 2, GL_UNSIGNED_BYTE, nullptr);
  const std::vector<Span> want = {{store, 2}, {vertices + 40, 8}, {vertices + 8, 8}};
  EXPECT_EQ(glcheck::lastReads(), want);
  GLint size = 0;
  gl::glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  EXPECT_EQ(size, 48);
  // Offset 40 plus 9 bytes ends at 49, one past the buffer's 48.
  gl::glBufferSubData(GL_ARRAY_BUFFER, 40, 9, data.data());
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_VALUE));
  gl::glDeleteBuffers(2, buffers);
  EXPECT_EQ(gl::glIsBuffer(buffers[0]), GL_FALSE);
}

TEST_F(CheckingSet, FixedVectorsReadWhatTheirNamesHold) {
  // 128 bytes, twice the largest read in the table, and aligned for doubles, so the pointer can be
  // cast to each smaller element type.
  const double values[16] = {};
  // The lambdas capture nothing, so they convert to plain function pointers and each case can hold
  // its own call.
  struct Case {
    const char* what;
    void (*call)(const double*);
    size_t bytes;
  };
  // The size comes from the function's suffix or from the parameter name. glLightfv reads 4 floats
  // for a position but 3 for a spot direction, and glMaterialfv reads 1 for the shininess.
  // glRectsv reads two corners of 2 shorts, 8 bytes together, and three GL_3_BYTES list names are
  // 9 bytes.
  const Case cases[] = {
      {"light position", [](const double* p) { gl::glLightfv(GL_LIGHT1, GL_POSITION, reinterpret_cast<const GLfloat*>(p)); }, 16},
      {"spot direction", [](const double* p) { gl::glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, reinterpret_cast<const GLfloat*>(p)); }, 12},
      {"shininess", [](const double* p) { gl::glMaterialfv(GL_FRONT, GL_SHININESS, reinterpret_cast<const GLfloat*>(p)); }, 4},
      {"fog colour", [](const double* p) { gl::glFogfv(GL_FOG_COLOR, reinterpret_cast<const GLfloat*>(p)); }, 16},
      {"eye plane", [](const double* p) { gl::glTexGeniv(GL_S, GL_EYE_PLANE, reinterpret_cast<const GLint*>(p)); }, 16},
      {"border colour", [](const double* p) { gl::glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, reinterpret_cast<const GLfloat*>(p)); }, 16},
      {"clip plane", [](const double* p) { gl::glClipPlane(GL_CLIP_PLANE0, p); }, 32},
      {"matrix", [](const double* p) { gl::glMultMatrixf(reinterpret_cast<const GLfloat*>(p)); }, 64},
      {"colour", [](const double* p) { gl::glColor4ubv(reinterpret_cast<const GLubyte*>(p)); }, 4},
      {"vertex", [](const double* p) { gl::glVertex3dv(p); }, 24},
      {"attribute", [](const double* p) { gl::glVertexAttrib4Nusv(1, reinterpret_cast<const GLushort*>(p)); }, 8},
      {"rectangle", [](const double* p) { gl::glRectsv(reinterpret_cast<const GLshort*>(p), reinterpret_cast<const GLshort*>(p + 1)); }, 8},
      {"index", [](const double* p) { gl::glIndexubv(reinterpret_cast<const GLubyte*>(p)); }, 1},
      {"list names", [](const double* p) { gl::glCallLists(3, GL_3_BYTES, p); }, 9},
      {"deleted names", [](const double* p) { gl::glDeleteTextures(3, reinterpret_cast<const GLuint*>(p)); }, 12},
      {"light name refused", [](const double* p) { gl::glLightfv(GL_LIGHT0, GL_FOG_COLOR, reinterpret_cast<const GLfloat*>(p)); }, 0},
  };
  for (const Case& c : cases) {
    c.call(values);
    EXPECT_EQ(glcheck::lastReadBytes(), c.bytes) << c.what;
  }
  // No error is read inside the loop and the first one stands, so a different error set by an
  // earlier case would show here.
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_ENUM));  // the refused light name
}

TEST_F(CheckingSet, GettersWriteDefinedValuesAsManyAsGlWrites) {
  GLuint names[3] = {};
  gl::glGenTextures(3, names);
  EXPECT_EQ(glcheck::lastWriteBytes(), 12u);
  EXPECT_NE(names[0], 0u);
  EXPECT_NE(names[0], names[1]);
  EXPECT_NE(names[1], names[2]);
  // Generating reserves a name, and the first bind makes it a texture, so the answer changes after
  // the bind below.
  EXPECT_EQ(gl::glIsTexture(names[0]), GL_FALSE);  // a name, not yet a texture
  gl::glBindTexture(GL_TEXTURE_2D, names[0]);
  EXPECT_EQ(gl::glIsTexture(names[0]), GL_TRUE);
  GLint bound = 0;
  gl::glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(GLuint(bound), names[0]);

  // The viewport has four values. The fifth element keeps its -1 and so shows a write that goes
  // too far.
  GLint view[5] = {-1, -1, -1, -1, -1};
  gl::glViewport(1, 2, 30, 40);
  gl::glGetIntegerv(GL_VIEWPORT, view);
  EXPECT_EQ(glcheck::lastWriteBytes(), 16u);
  EXPECT_EQ((std::vector<GLint>(view, view + 5)), (std::vector<GLint>{1, 2, 30, 40, -1}));

  gl::glMatrixMode(GL_MODELVIEW);
  gl::glLoadIdentity();
  gl::glTranslatef(1, 2, 3);
  GLfloat m[16] = {};
  gl::glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_EQ(glcheck::lastWriteBytes(), 64u);
  // Matrices are stored by columns, so the translation is in elements 12 to 14 and is followed by
  // the 1 of the last row.
  EXPECT_EQ((std::vector<GLfloat>(m + 12, m + 16)), (std::vector<GLfloat>{1, 2, 3, 1}));
  // Starts as GL_TRUE so that the GL_FALSE answer proves a value was written.
  GLboolean on = GL_TRUE;
  gl::glGetBooleanv(GL_BLEND, &on);
  EXPECT_EQ(on, GL_FALSE);
  gl::glEnable(GL_BLEND);
  EXPECT_EQ(gl::glIsEnabled(GL_BLEND), GL_TRUE);
  gl::glDepthMask(GL_FALSE);
  gl::glGetBooleanv(GL_DEPTH_WRITEMASK, &on);
  EXPECT_EQ(on, GL_FALSE);
  // The refused call is followed by a valid one, whose factors are then read back.
  gl::glBlendFunc(GL_SRC_ALPHA, GL_SRC_ALPHA_SATURATE);  // a source factor only
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_ENUM));
  gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  GLint blend[2] = {};
  gl::glGetIntegerv(GL_BLEND_SRC, &blend[0]);
  gl::glGetIntegerv(GL_BLEND_DST, &blend[1]);
  EXPECT_EQ((std::vector<GLint>(blend, blend + 2)), (std::vector<GLint>{GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA}));
  GLint unpack = 0;
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  gl::glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
  EXPECT_EQ(unpack, 2);
  GLint units = 0, largest = 0;
  gl::glGetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
  gl::glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  EXPECT_EQ(units, glcheck::kMaxTextureUnits);
  EXPECT_EQ(largest, glcheck::kMaxTextureSize);

  // A name the set does not answer: the error, and nothing written.
  GLint untouched = 77;
  // Starting from 77, the variable shows that a refused query leaves the caller's memory alone
  // instead of writing a zero.
  gl::glGetIntegerv(GL_CURRENT_COLOR, &untouched);
  EXPECT_EQ(untouched, 77);
  EXPECT_EQ(glcheck::lastWriteBytes(), 0u);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_ENUM));

  const std::string extensions = reinterpret_cast<const char*>(gl::glGetString(GL_EXTENSIONS));
  // The space in the search string ends the name, so a longer extension name with the same
  // beginning does not match.
  EXPECT_NE(extensions.find("GL_ARB_multitexture "), std::string::npos);
  EXPECT_NE(extensions.find("GL_ARB_vertex_buffer_object "), std::string::npos);
  EXPECT_STREQ(reinterpret_cast<const char*>(gl::gluErrorString(GL_INVALID_VALUE)), "invalid value");
  EXPECT_EQ(gl::gluErrorString(0x4321), nullptr);

  // Read-back: rows of width x pixel under the pack state.
  std::vector<std::byte> px(64, std::byte{0x55});
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 4);
  gl::glReadPixels(0, 0, 3, 2, GL_RGB, GL_UNSIGNED_BYTE, px.data());
  ASSERT_EQ(glcheck::lastWrites().size(), 2u);
  // Three RGB pixels are 9 bytes, padded to 12 under alignment 4, so the second row covers bytes
  // 12 to 20.
  EXPECT_EQ(glcheck::lastWrites()[1], (Span{px.data() + 12, 9}));
  EXPECT_EQ(px[9], std::byte{0x55});  // the padding is not GL's to write
  EXPECT_EQ(px[12], std::byte{0});
}

TEST_F(CheckingSet, SelectionWritesAHitRecordPerNameThatDrew) {
  GLuint buffer[16];
  // A filler other than zero makes words that were not written visible, as the last of the nine
  // compared below shows.
  std::memset(buffer, 0xff, sizeof buffer);
  // The buffer has to be given before select mode is entered, because that is where the records
  // go.
  gl::glSelectBuffer(16, buffer);
  EXPECT_EQ(gl::glRenderMode(GL_SELECT), 0);
  gl::glInitNames();
  gl::glPushName(0);
  // glLoadName replaces the top of the name stack, so glPushName(0) must first put an entry there.
  // Changing the name also ends the record of the one before: 7 has drawn and gets a record, 8 has
  // not and gets none.
  gl::glLoadName(7);
  gl::glBegin(GL_TRIANGLES);
  gl::glEnd();
  gl::glLoadName(8);  // nothing drawn under this one
  gl::glLoadName(9);
  gl::glDrawArrays(GL_POINTS, 0, 1);
  EXPECT_EQ(gl::glRenderMode(GL_RENDER), 2);
  // A record is the number of names, the least and greatest depth, and then the names, here 1, 0,
  // 0xffffffff and 7. Two records fill eight words, and the ninth is still the filler.
  EXPECT_EQ((std::vector<GLuint>(buffer, buffer + 9)),
            (std::vector<GLuint>{1, 0, 0xffffffff, 7, 1, 0, 0xffffffff, 9, 0xffffffff}));
  // A buffer too small for the records: -1.
  gl::glSelectBuffer(3, buffer);
  gl::glRenderMode(GL_SELECT);
  gl::glPushName(5);
  // Calling a list counts as drawing under name 5. Its record needs four words and the buffer
  // holds three, so leaving select mode reports the overflow.
  gl::glCallList(1);
  EXPECT_EQ(gl::glRenderMode(GL_RENDER), -1);
}

TEST_F(CheckingSet, ShaderObjectsCompileAndLinkWithEmptyLogs) {
  const GLuint shader = gl::glCreateShader(GL_FRAGMENT_SHADER);
  const GLuint program = gl::glCreateProgram();
  ASSERT_NE(shader, 0u);
  const char* parts[] = {"void main() {", "gl_FragColor = vec4(1.0); }xx"};
  // A length of -1 means that the string ends at its null character, which has to be read too: 13
  // characters and the null make 14 bytes. A length that is not negative is taken as it stands, so
  // the second string reads 30.
  const GLint lengths[] = {-1, 30};
  gl::glShaderSource(shader, 2, parts, lengths);
  // Besides the text, the call reads both arrays that describe it: two string pointers and two
  // lengths.
  EXPECT_EQ(glcheck::lastReadBytes(), 2 * sizeof(char*) + 2 * sizeof(GLint) + 14 + 30);
  gl::glCompileShader(shader);
  gl::glAttachShader(program, shader);
  GLint status = -1;
  gl::glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  EXPECT_EQ(status, GL_TRUE);
  gl::glGetProgramiv(program, GL_LINK_STATUS, &status);
  EXPECT_EQ(status, GL_FALSE);
  EXPECT_EQ(gl::glGetUniformLocation(program, "tex"), -1);  // not linked yet
  // Reading the error here clears it, so the check at the end of the test speaks for the calls
  // after this point.
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_OPERATION));
  gl::glLinkProgram(program);
  // The shader text declares no uniforms, so these locations come from the set itself: different
  // names get different locations, and the same name gets the same one again.
  const GLint a = gl::glGetUniformLocation(program, "a"), b = gl::glGetUniformLocation(program, "b");
  EXPECT_GE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(gl::glGetUniformLocation(program, "a"), a);
  char log[4] = {'x', 'x', 'x', 'x'};
  GLsizei length = -1;
  gl::glGetProgramInfoLog(program, 4, &length, log);
  // The length leaves out the null character. An empty log therefore reports 0 but still writes
  // one byte, and the rest of the caller's buffer keeps its x.
  EXPECT_EQ(length, 0);
  EXPECT_EQ(log[0], '\0');
  EXPECT_EQ(log[1], 'x');
  // Uniform calls act on the program in use, so this must come before the matrix upload.
  gl::glUseProgram(program);
  const GLfloat m[32] = {};
  gl::glUniformMatrix4fv(a, 2, GL_FALSE, m);
  // Two matrices of 16 floats are 2 x 64 = 128 bytes.
  EXPECT_EQ(glcheck::lastReadBytes(), 128u);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CheckingSet, StateCallsBetweenBeginAndEndAreRefused) {
  gl::glBegin(GL_QUADS);
  gl::glVertex2f(0, 0);
  gl::glColor4f(1, 1, 1, 1);
  // Vertices and colours are allowed between glBegin and glEnd, but a change of state is not. The
  // call must set the error and also leave blending off, which is checked after glEnd.
  gl::glEnable(GL_BLEND);
  gl::glEnd();
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_OPERATION));
  EXPECT_EQ(gl::glIsEnabled(GL_BLEND), GL_FALSE);
  // No glBegin is open any more, so a second glEnd is an error of its own.
  gl::glEnd();
  EXPECT_EQ(gl::glGetError(), GLenum(GL_INVALID_OPERATION));
  gl::glPushMatrix();
  gl::glPushMatrix();
  // Each matrix mode has its own stack. The modelview stack takes both pushes above, while the
  // second push on the projection stack goes past its depth, because the matrix already there
  // counts as one of its two.
  gl::glMatrixMode(GL_PROJECTION);
  gl::glPushMatrix();
  gl::glPushMatrix();  // the projection stack holds two
  EXPECT_EQ(gl::glGetError(), GLenum(GL_STACK_OVERFLOW));
}

TEST_F(CheckingSet, UnmodelledCallsReadNothingAndAnswerZero) {
  GLdouble untouched[4] = {5, 5, 5, 5};
  // The caller's array keeps its fives: a call that is not modelled writes nothing rather than
  // inventing an answer.
  gl::glGetMapdv(GL_MAP1_VERTEX_3, GL_COEFF, untouched);
  EXPECT_EQ(glcheck::lastCall(), "glGetMapdv");
  EXPECT_EQ(glcheck::lastWriteBytes(), 0u);
  EXPECT_EQ(untouched[0], 5);
  EXPECT_EQ(gl::glIsQueryARB(3), GL_FALSE);
  // glGetMapdv and glIsQueryARB are the two calls counted. They set no error, so this count is how
  // a test can tell that it has used something the set does not model.
  EXPECT_EQ(glcheck::unmodelledCallCount(), 2u);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(CheckingSet, ResetPutsTheStateBack) {
  GLuint name = 0;
  gl::glGenTextures(1, &name);
  gl::glBindTexture(GL_TEXTURE_2D, name);
  gl::glEnable(GL_TEXTURE_2D);
  gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  // Leaves an error waiting, so that reset is shown to clear the error flag along with the names,
  // capabilities and pixel storage.
  gl::glEnable(0x1234);
  glcheck::reset();
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
  EXPECT_EQ(gl::glIsTexture(name), GL_FALSE);
  EXPECT_EQ(gl::glIsEnabled(GL_TEXTURE_2D), GL_FALSE);
  EXPECT_EQ(gl::glIsEnabled(GL_VERTEX_ARRAY), GL_FALSE);
  // Dithering is on by default in OpenGL, so reset must restore the defaults and not simply switch
  // each capability off.
  EXPECT_EQ(gl::glIsEnabled(GL_DITHER), GL_TRUE);
  GLint alignment = 0;
  gl::glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);
  GLuint again = 0;
  gl::glGenTextures(1, &again);
  // Numbering starts over too, so the first name after a reset is the same as before it.
  EXPECT_EQ(again, name);
}

// The planted overreads: GL reads one byte more than the caller holds. The
// caller's memory (and the set's buffer object) ends at an unreadable page,
// so the read faults in every build; the death test's own handler then ends
// the process with a line, before a sanitizer's handler would.
void onGuardPage(int) {
  // A signal handler may use just a few functions, so the line is a static array sent with write,
  // without its null character. The exit code 3 and this text are what the death tests look for.
  static const char line[] = "read past the block\n";
  ssize_t ignored = write(2, line, sizeof line - 1);
  (void)ignored;
  _exit(3);
}

// Called inside the death tests' statements, so the handlers are set in the child process and the
// parent keeps its own. Both signals are caught, because systems differ in which one they raise
// for a page that cannot be read.
void catchGuardPage() {
  struct sigaction sa {};
  sa.sa_handler = onGuardPage;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
}

using CheckingSetDeathTest = CheckingSet;

TEST_F(CheckingSetDeathTest, AnUploadOneRowByteShortIsCaughtAtTheCallersBuffer) {
  // In this style the child runs the test binary again and goes through the test from its start,
  // so what precedes the death statement is executed there as well.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 3 x 3 RGB rows padded to 12 bytes: 12 + 12 + 9 = 33 bytes read.
  {
    // The block that is exactly large enough comes first. It must be read to its last byte without
    // a fault, which shows that the fault below comes from the one missing byte.
    glcheck::GuardedBlock rows(33);
    gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
    const auto reads = readsFrom(rows.data());
    ASSERT_FALSE(reads.empty());
    EXPECT_EQ(reads.back().first + reads.back().second, 33u);
  }
  // With 32 bytes the last row's ninth byte, at offset 32, falls on the unreadable page.
  EXPECT_EXIT(
      {
        catchGuardPage();
        glcheck::GuardedBlock shortRows(32);
        gl::glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, shortRows.data());
      },
      ::testing::ExitedWithCode(3), "read past the block");
}

TEST_F(CheckingSetDeathTest, ADrawOneVertexTooFarIsCaughtAtTheCallersArray) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The draw of four vertices reads all 48 bytes up to the block's end.
  glcheck::GuardedBlock vertices(3 * 4 * sizeof(GLfloat));  // four vertices
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  gl::glVertexPointer(3, GL_FLOAT, 0, vertices.data());
  gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  EXPECT_EQ(glcheck::lastReadBytes(), vertices.size());
  // The fifth vertex would take bytes 48 to 59, the first of which is already on the unreadable
  // page. The pointer call checks no length, so the draw is where it shows.
  EXPECT_EXIT(
      {
        catchGuardPage();
        gl::glDrawArrays(GL_TRIANGLE_STRIP, 0, 5);
      },
      ::testing::ExitedWithCode(3), "read past the block");
}

TEST_F(CheckingSetDeathTest, ADrawFromABufferObjectPastItsEndIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  GLuint buffer = 0;
  gl::glGenBuffers(1, &buffer);
  gl::glBindBuffer(GL_ARRAY_BUFFER, buffer);
  // Null data gives the buffer its size without reading from the caller. Three vertices of two
  // floats fill the 24 bytes exactly.
  gl::glBufferData(GL_ARRAY_BUFFER, 24, nullptr, GL_STATIC_DRAW);  // three vertices
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  gl::glVertexPointer(2, GL_FLOAT, 0, nullptr);
  gl::glDrawArrays(GL_LINES, 0, 3);
  EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
  // The fourth vertex starts at offset 24, right at the end of the buffer's block, so the set's
  // own storage is guarded like a caller's.
  EXPECT_EXIT(
      {
        catchGuardPage();
        gl::glDrawArrays(GL_LINES, 0, 4);
      },
      ::testing::ExitedWithCode(3), "read past the block");
}

TEST_F(CheckingSetDeathTest, ADrawFromABufferObjectGivenNoBytesIsCaught) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Bound, never given bytes: its empty block ends at the one page every
  // empty block shares.
  GLuint buffer = 0;
  gl::glGenBuffers(1, &buffer);
  gl::glBindBuffer(GL_ARRAY_BUFFER, buffer);
  gl::glEnableClientState(GL_VERTEX_ARRAY);
  gl::glVertexPointer(2, GL_FLOAT, 0, nullptr);
  // Even vertex 0 needs 8 bytes and the empty block has none, so the first read faults.
  EXPECT_EXIT(
      {
        catchGuardPage();
        gl::glDrawArrays(GL_POINTS, 0, 1);
      },
      ::testing::ExitedWithCode(3), "read past the block");
}

}  // namespace
