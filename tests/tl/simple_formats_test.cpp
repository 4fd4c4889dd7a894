// BMP, TGA, PNM and DICOM: fixtures made here, the writers' exact headers
// and round trips, and a malformed-input table (every truncation of each
// good fixture, and hostile header sizes) read from exact-size buffers so
// the sanitizer sees any read past the end.
#include <gtest/gtest.h>

#include <functional>

#include "tl_fixture.h"

namespace tltest {
namespace {

class TlFormats : public Loader {};

// Rows are stored in multiples of four bytes. At width 4 a row is 12 bytes with no fill; at width
// 3 it is 9 bytes and 3 of fill, which must not turn up in the pixels.
TEST_F(TlFormats, Bmp24BottomRowsComeBackTopFirstWithFillBytesSkipped) {
  for (int w : {4, 3}) {
    const Bytes top = pattern(w, 2, 3);
    Loaded bm = readExact(bmpRead, bmpFile(w, 2, 24, top));
    ASSERT_TRUE(bm) << w;
    EXPECT_EQ(bm->type, TX_TYPE_BGR);
    EXPECT_EQ(bm->subtype, TX_SUB_COLOR);
    EXPECT_EQ(bm->bits, 24);
    EXPECT_EQ(level0(bm.bm), top) << w;
  }
}

// An 8-bit file without a colour table counts as grey and keeps one byte a pixel. With a table it
// is expanded to 24 bits, as the tests further down expect.
TEST_F(TlFormats, BmpDepthsAndTopFirst) {
  Loaded grey = readExact(bmpRead, bmpFile(4, 2, 8, pattern(4, 2, 1)));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->subtype, TX_SUB_GREY);
  EXPECT_EQ(level0(grey.bm), pattern(4, 2, 1));

  Loaded rgba = readExact(bmpRead, bmpFile(2, 2, 32, pattern(2, 2, 4)));
  ASSERT_TRUE(rgba);
  EXPECT_EQ(rgba->subtype, TX_SUB_ALPHA);

  // A negative height stores the rows top first.
  Bytes file = bmpFile(2, 2, 24, pattern(2, 2, 3));
  // Only the sign of the height changes; the stored rows stay bottom first. Read as top first they
  // come back flipped, and the height is reported as 2, not -2.
  put32(file, 22, uint32_t(-2));
  Loaded top = readExact(bmpRead, file);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->height, 2);
  EXPECT_EQ(level0(top.bm), flipped(pattern(2, 2, 3), 2, 2, 3));

  // The pixel data is still that of a 24-bit file, more than these depths need, so the depth and
  // not a lack of bytes must cause the refusal.
  for (int bits : {1, 4, 16}) {
    Bytes f = bmpFile(4, 1, 24, pattern(4, 1, 3));
    put16(f, 28, uint32_t(bits));
    EXPECT_FALSE(readExact(bmpRead, f)) << bits;
    EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
  }
}

// Files as painting programs write them: longer info headers, a table
// whose "colours used" is 0 (all 256 entries), bytes between the table and
// the pixels. Each is read from where its header says the pixels start.
TEST_F(TlFormats, BmpPixelsStartWhereTheHeaderSays) {
  const Bytes rgb = pattern(3, 2, 3);
  const Bytes rgba = pattern(2, 3, 4);
  // Table entries take four bytes, so 256 of them are 1024. Blue, green and red are equal, so each
  // index expands to itself three times and the expected pixels are easy to build.
  Bytes greyTable(1024);
  for (int e = 0; e < 256; ++e) greyTable[4 * e] = greyTable[4 * e + 1] = greyTable[4 * e + 2] = uint8_t(e);
  // Five pixels a row leave three fill bytes, so these cases also check row skipping behind longer
  // headers and gaps.
  const Bytes indices = pattern(5, 2, 1);
  Bytes greyRgb;
  for (uint8_t i : indices) greyRgb.insert(greyRgb.end(), 3, i);
  struct Case {
    const char* what;
    Bytes file;
    int bits;
    Bytes want;
  };
  // The braces at the end give the info header's size, the "colours used" field and the bytes
  // between table and pixels. The cases with a table come back as 24 bits even though all their
  // colours are grey.
  const Case cases[] = {
      {"V4 header, 24 bits", bmpFile(3, 2, 24, rgb, {}, {108, -1, 0}), 24, rgb},
      {"V5 header, 32 bits", bmpFile(2, 3, 32, rgba, {}, {124, -1, 0}), 32, rgba},
      {"masks after the header", bmpFile(2, 3, 32, rgba, {}, {40, -1, 12}), 32, rgba},
      {"8 bits, colours used 0", bmpFile(5, 2, 8, indices, greyTable, {40, 0, 0}), 24, greyRgb},
      {"8 bits, V5, colours used 0, gap", bmpFile(5, 2, 8, indices, greyTable, {124, 0, 6}), 24, greyRgb},
      {"8 bits, colours used 256", bmpFile(5, 2, 8, indices, greyTable, {40, 256, 2}), 24, greyRgb},
  };
  for (const Case& c : cases) {
    Loaded bm = readExact(bmpRead, c.file);
    ASSERT_TRUE(bm) << c.what;
    EXPECT_EQ(bm->bits, c.bits) << c.what;
    EXPECT_EQ(level0(bm.bm), c.want) << c.what;
  }
  // Through txLoad, red first as the show asks: the table is swapped too.
  txOptions(TX_OPT_ORDER, 1);
  Bytes colourTable(1024, 0);
  colourTable[4] = 1, colourTable[5] = 2, colourTable[6] = 3;  // entry 1: blue 1, green 2, red 3
  put("t.bmp", bmpFile(2, 1, 8, {1, 0}, colourTable, {124, 0, 0}));
  Loaded bm(txLoad("t.bmp"));
  ASSERT_TRUE(bm);
  EXPECT_EQ(level0(bm.bm), (Bytes{3, 2, 1, 0, 0, 0}));
}

// Entry e holds 10e + 1, 10e + 2 and 10e + 3, so a pixel names the entry it came from: index 3
// gives 31, 32, 33. An index past the four entries must become black instead of reading beyond the
// table.
TEST_F(TlFormats, BmpColourTableIsExpandedBlueFirst) {
  Bytes palette(16, 0);  // four entries: blue, green, red, spare
  for (int e = 0; e < 4; ++e) {
    palette[4 * e] = uint8_t(10 * e + 1);
    palette[4 * e + 1] = uint8_t(10 * e + 2);
    palette[4 * e + 2] = uint8_t(10 * e + 3);
  }
  const Bytes indices = {3, 0, 1, 2, 9, 9, 9, 9};  // 9 is past the table: black
  Loaded bm = readExact(bmpRead, bmpFile(4, 2, 8, indices, palette));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->bits, 24);
  EXPECT_EQ(bm->subtype, TX_SUB_COLOR);
  // After expansion the pixels carry their own colours, so the record keeps no palette.
  EXPECT_EQ(bm->palette, nullptr);
  const Bytes px = level0(bm.bm);
  EXPECT_EQ(Bytes(px.begin(), px.begin() + 6), (Bytes{31, 32, 33, 1, 2, 3}));
  // Row 1 starts at byte 4 * 3 = 12, where the first index 9 is.
  EXPECT_EQ(Bytes(px.begin() + 12, px.begin() + 15), (Bytes{0, 0, 0}));
}

// The compression field (at 30) and the colour masks that follow the
// 40-byte info header or sit inside the longer ones (red, green, blue at
// 54, 58, 62, alpha at 66 from the 56-byte header on).
Bytes withCompression(Bytes file, uint32_t compression) {
  put32(file, 30, compression);
  return file;
}

// Compression 3 is the value that says colour masks are present. The masks go over bytes the file
// already has, so a file with a 40-byte header must be built with a 12-byte gap, from 54 to 66.
Bytes withMasks(Bytes file, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  put32(file, 30, 3);
  put32(file, 54, red);
  put32(file, 58, green);
  put32(file, 62, blue);
  // Byte 14 is the low byte of the info header's size. With a 40-byte header, offset 66 is where
  // the pixels start, so writing alpha there would damage the first pixel.
  if (file[14] >= 56) put32(file, 66, alpha);
  return file;
}

// A file's pixels replaced by a coded stream, the header's image size and
// file size following it.
Bytes withStream(Bytes file, uint32_t compression, const Bytes& stream) {
  // Cuts the file at its pixel offset, keeping headers and table. Two bytes of the offset are
  // enough, as these fixtures start their pixels well below 65536.
  file.resize(size_t(file[10]) | size_t(file[11]) << 8);
  append(file, stream);
  put32(file, 2, uint32_t(file.size()));
  put32(file, 34, uint32_t(stream.size()));
  return withCompression(file, compression);
}

// The reader decodes nothing, so a compressed file must not come back as
// its coded bytes taken for pixels. Every file here holds at least as many
// bytes as its plain pixels would take, so only the compression field can
// refuse it.
TEST_F(TlFormats, BmpCompressedFilesAreRefusedAsUnsupported) {
  const Bytes table = pattern(16, 1, 4);
  const Bytes pal8 = bmpFile(4, 2, 8, pattern(4, 2, 1), table);
  const Bytes grey8 = bmpFile(4, 2, 8, pattern(4, 2, 1));
  // Files of 4 bits are refused for their depth even without compression, so the case of RLE4 on 8
  // bits is the one that shows value 2 being refused on a depth the reader takes.
  const Bytes pal4 = bmpFile(4, 2, 4, pattern(2, 2, 1), table);
  const Bytes rgb = bmpFile(4, 2, 24, pattern(4, 2, 3));
  // The 12 bytes after the header give withMasks a place to write; without them the masks would
  // land on pixels.
  const Bytes rgb40 = bmpFile(4, 2, 24, pattern(4, 2, 3), {}, {40, -1, 12});
  const Bytes rgba40 = bmpFile(2, 3, 32, pattern(2, 3, 4), {}, {40, -1, 12});
  const Bytes rgbaV5 = bmpFile(2, 3, 32, pattern(2, 3, 4), {}, {124, -1, 0});
  // Run-length streams as encoders write them: the bottom row a run of
  // index 1, the top row four literal indices, each row closed, then the
  // end mark.
  const Bytes rle8 = {4, 1, 0, 0, 0, 4, 2, 3, 2, 3, 0, 0, 0, 1};
  const Bytes rle4 = {4, 0x11, 0, 0, 0, 4, 0x23, 0x23, 0, 0, 0, 1};
  struct Case {
    const char* what;
    Bytes file;
  };
  // The mask cases cover layouts a reader could take for plain by looking at the depth alone:
  // channels exchanged, alpha in the low byte, five-bit channels. Only masks that name blue,
  // green, red and alpha in this byte order may pass, as the next test shows.
  const Case cases[] = {
      {"RLE8, written", withStream(pal8, 1, rle8)},
      {"RLE8 over a table", withCompression(pal8, 1)},
      {"RLE8 with no table", withCompression(grey8, 1)},
      {"RLE4, written", withStream(pal4, 2, rle4)},
      {"RLE4 on 8 bits", withCompression(pal8, 2)},
      {"JPEG", withCompression(rgb, 4)},
      {"PNG", withCompression(rgb, 5)},
      {"colour masks on 8 bits", withCompression(pal8, 3)},
      {"colour masks on 24 bits", withMasks(rgb40, 0xFF0000, 0xFF00, 0xFF, 0)},
      {"colour masks, red and blue exchanged", withMasks(rgbaV5, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)},
      {"colour masks, alpha in the low byte", withMasks(rgbaV5, 0xFF000000, 0xFF0000, 0xFF00, 0xFF)},
      {"colour masks of five bits", withMasks(rgbaV5, 0x7C00, 0x3E0, 0x1F, 0)},
      {"colour masks of stray bytes", withCompression(rgba40, 3)},
      {"colour and alpha masks", withCompression(rgba40, 6)},
      {"CMYK", withCompression(rgba40, 11)},
      {"all bits set", withCompression(rgb, 0xFFFFFFFFu)},
  };
  const size_t live = base::testing::memLiveCount();
  for (const Case& c : cases) {
    EXPECT_FALSE(readExact(bmpRead, c.file)) << c.what;
    EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH) << c.what;
    // The same file goes through txLoad too: the unsupported code has to survive the whole load
    // and be what txGetError reports.
    put("c.bmp", c.file);
    Loaded loaded(txLoad("c.bmp"));
    EXPECT_FALSE(loaded) << c.what;
    EXPECT_EQ(txGetError(), TX_ERR_DEPTH) << c.what;
  }
  // The results are destroyed inside the loop, so the count must be back where it was, whichever
  // way a file was refused.
  EXPECT_EQ(base::testing::memLiveCount(), live);
}

// Plain files load as they always have: an 8-bit file with compression 0
// through its table, and 32-bit files whose colour masks name the plain
// layout (blue, green, red, alpha a byte each), as image tools write most
// 32-bit files. Files of 4 bits stay refused for their depth.
TEST_F(TlFormats, BmpPlainLayoutsStillLoad) {
  // Each entry is a different colour: index 5 gives blue 5, green 7, red 250. A wrong channel
  // order or a wrong entry would both change the result.
  Bytes table(1024, 0);
  for (int e = 0; e < 256; ++e) {
    table[4 * e] = uint8_t(e);
    table[4 * e + 1] = 7;
    table[4 * e + 2] = uint8_t(255 - e);
  }
  const Bytes indices = pattern(4, 2, 1);
  Bytes want;
  for (uint8_t i : indices) want.insert(want.end(), {i, 7, uint8_t(255 - i)});
  put("p.bmp", withCompression(bmpFile(4, 2, 8, indices, table), 0));
  Loaded pal(txLoad("p.bmp"));
  ASSERT_TRUE(pal);
  EXPECT_EQ(pal->bits, 24);
  EXPECT_EQ(level0(pal.bm), want);

  const Bytes rgba = pattern(2, 3, 4);
  const Bytes plain40 = bmpFile(2, 3, 32, rgba, {}, {40, -1, 12});
  const Bytes plainV5 = bmpFile(2, 3, 32, rgba, {}, {124, -1, 0});
  // The alpha mask may be given or be 0. Either way the fourth byte is kept and the image has four
  // channels, so a 0 mask does not turn the file into a 24-bit one.
  const struct {
    const char* what;
    Bytes file;
  } masked[] = {
      {"masks after the header", withMasks(plain40, 0xFF0000, 0xFF00, 0xFF, 0)},
      {"V5 masks with alpha", withMasks(plainV5, 0xFF0000, 0xFF00, 0xFF, 0xFF000000)},
      {"V5 masks without alpha", withMasks(plainV5, 0xFF0000, 0xFF00, 0xFF, 0)},
  };
  for (const auto& c : masked) {
    Loaded bm = readExact(bmpRead, c.file);
    ASSERT_TRUE(bm) << c.what;
    EXPECT_EQ(bm->subtype, TX_SUB_ALPHA) << c.what;
    EXPECT_EQ(level0(bm.bm), rgba) << c.what;
  }

  // The same kind of file as in the RLE4 case, but uncompressed: the depth error comes from the 4
  // bits here.
  EXPECT_FALSE(readExact(bmpRead, bmpFile(4, 2, 4, pattern(2, 2, 1), pattern(16, 1, 4))));
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
}

// The rows are stored in the order given and only the descriptor says which comes first. Marked
// top first they come back unchanged, marked bottom first they come back flipped. The "id" text
// also checks that the pixels are looked for after the id field.
TEST_F(TlFormats, TgaRowOrderFollowsTheDescriptor) {
  const Bytes rows = pattern(3, 2, 3);
  Loaded top = readExact(tgaRead, tgaFile(3, 2, 24, rows, true, 0, "id"));
  ASSERT_TRUE(top);
  EXPECT_EQ(level0(top.bm), rows);
  Loaded bottom = readExact(tgaRead, tgaFile(3, 2, 24, rows, false));
  ASSERT_TRUE(bottom);
  EXPECT_EQ(level0(bottom.bm), flipped(rows, 3, 2, 3));
  Loaded alpha = readExact(tgaRead, tgaFile(1, 1, 32, {1, 2, 3, 4}, true));
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->subtype, TX_SUB_ALPHA);
  EXPECT_FALSE(readExact(tgaRead, tgaFile(1, 1, 16, {1, 2}, true)));
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
}

TEST_F(TlFormats, TgaColourMapExpandsToBlueFirstPixels) {
  // Three bytes an entry, with no spare byte as in a BMP table. Index 5 gives 5, 5 / 2 = 2 and
  // 250; index 200 gives 200, 100 and 55.
  Bytes map(256 * 3);
  for (int e = 0; e < 256; ++e) {
    map[3 * e] = uint8_t(e);            // blue
    map[3 * e + 1] = uint8_t(e / 2);    // green
    map[3 * e + 2] = uint8_t(255 - e);  // red
  }
  Loaded bm = readExact(tgaRead, tgaMapped(2, 1, map, {5, 200}));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->bits, 24);
  EXPECT_EQ(bm->subtype, TX_SUB_COLOR);
  EXPECT_EQ(bm->type, TX_TYPE_BGR);
  EXPECT_EQ(bm->palette, nullptr);
  EXPECT_EQ(level0(bm.bm), (Bytes{5, 2, 250, 200, 100, 55}));

  // A 512-entry map: the pixels follow the whole map, the first 256
  // entries are used.
  Bytes longMap = map;
  // The second half is filled with 0xEE so a wrong start shows: pixels read straight after 256
  // entries would give index 238 and the colour 238, 119, 17 instead of 1, 0, 254.
  longMap.resize(512 * 3, 0xEE);
  Loaded longer = readExact(tgaRead, tgaMapped(1, 1, longMap, {1}, 512));
  ASSERT_TRUE(longer);
  EXPECT_EQ(level0(longer.bm), (Bytes{1, 0, 254}));

  Bytes badEntries = tgaMapped(1, 1, map, {1});
  // Byte 7 is the size of a map entry in bits; only the 24-bit form is expected to load here.
  badEntries[7] = 16;
  EXPECT_FALSE(readExact(tgaRead, badEntries));
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
}

// PNM stores red first while the reader returns blue first, so the expected colour pixels are the
// file's with red and blue swapped. Grey has one byte a pixel and needs no swap.
TEST_F(TlFormats, PnmColourAndGrey) {
  const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  Loaded bm = readExact(pnmRead, pnmFile("P6", 2, 2, rgb));
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->bits, 24);
  EXPECT_EQ(bm->subtype, TX_SUB_COLOR);
  EXPECT_EQ(level0(bm.bm), swappedRB(rgb, 3));
  Loaded grey = readExact(pnmRead, pnmFile("P5", 3, 1, {7, 8, 9}));
  ASSERT_TRUE(grey);
  EXPECT_EQ(grey->subtype, TX_SUB_GREY);
  EXPECT_EQ(level0(grey.bm), (Bytes{7, 8, 9}));
}

// A broken text header gives one of two codes: a wrong magic or a size line that cannot be read is
// a format error, while sizes or pixels that do not fit the file count as short. The cut file has
// 11 of the 12 bytes that 2x2 colour pixels need.
TEST_F(TlFormats, PnmHeaderRefusals) {
  struct Case {
    const char* what;
    Bytes file;
    int32_t code;
  } cases[] = {
      {"max value 65535 never ends the header", pnmFile("P6", 2, 2, Bytes(24, 1), "65535"), TX_ERR_SHORT},
      {"ascii magic", pnmFile("P3", 1, 1, Bytes(3, 1)), TX_ERR_FORMAT},
      {"no magic", pnmFile("Q6", 1, 1, Bytes(3, 1)), TX_ERR_FORMAT},
      {"size line without numbers", pnmFile("P6", 1, 1, Bytes(3, 1)), 0},
      {"negative width", pnmFile("P6", -1, 1, Bytes(3, 1)), TX_ERR_SHORT},
      {"huge size", pnmFile("P5", 2147483647, 2147483647, Bytes(3, 1)), TX_ERR_SHORT},
      {"pixels cut", pnmFile("P6", 2, 2, Bytes(11, 1)), TX_ERR_SHORT},
  };
  // The size line made of words.
  cases[3].file.clear();
  append(cases[3].file, "P6\nwide tall\n255\nxxx");
  cases[3].code = TX_ERR_FORMAT;
  for (const Case& c : cases) {
    EXPECT_FALSE(readExact(pnmRead, c.file)) << c.what;
    EXPECT_EQ(errGetLastError(), c.code) << c.what;
  }
}

TEST_F(TlFormats, DicomGreyPixels) {
  const Bytes px = pattern(3, 2, 1);
  const Bytes file = dicomFile(3, 2, px);
  // 0 is the check's yes: the reader is then tried on the same bytes.
  EXPECT_EQ(dicomCheck(file.data(), file.size()), 0);
  Loaded bm = readExact(dicomRead, file);
  ASSERT_TRUE(bm);
  EXPECT_EQ(bm->width, 3);
  EXPECT_EQ(bm->height, 2);
  EXPECT_EQ(bm->bits, 8);
  EXPECT_EQ(bm->subtype, TX_SUB_GREY);
  EXPECT_EQ(level0(bm.bm), px);
  // One pixel of three bytes is refused for its depth: the reader takes grey images of one byte a
  // pixel.
  EXPECT_FALSE(readExact(dicomRead, dicomFile(1, 1, {1, 2, 3}, 3)));
  EXPECT_EQ(errGetLastError(), TX_ERR_DEPTH);
}

class TlWriters : public Scratch {};

TEST_F(TlWriters, TgaHeaderIsExactAndRoundTrips) {
  // The writer stores this text in the id field, directly after the 18-byte header, so its length
  // has to appear in byte 0 and in the file's size. A change to the writer's text must be made
  // here too.
  const std::string comment = "Created by Quellory's TGA output filter. v0.3";
  struct Case {
    // The dummy's kind fixes its depth: 0 is 24 bits, 2 is 32 and 3 is 8-bit grey.
    int kind, bits;
  } cases[] = {{0, 24}, {2, 32}, {3, 8}};
  for (const Case& c : cases) {
    pxBitmap bm = txCreateDummy(c.kind, 3, 2);
    bm->type = TX_TYPE_BGR;  // a dummy's type is its kind; the writer takes 0 and 1
    const Bytes px = pattern(3, 2, c.bits / 8);
    std::memcpy(bm->image[0], px.data(), px.size());
    ASSERT_EQ(txSave(TX_FILTER_TGA, "out.tga", bm), 0) << c.kind;
    const Bytes file = read("out.tga");
    ASSERT_EQ(file.size(), 18 + comment.size() + px.size());
    EXPECT_EQ(file[0], comment.size());
    // Image type 2 is uncompressed colour and 3 uncompressed grey, so 24 and 32 bits share a type
    // and differ in byte 16 alone.
    EXPECT_EQ(file[2], c.bits == 8 ? 3 : 2);
    EXPECT_EQ(file[12], 3);
    EXPECT_EQ(file[14], 2);
    EXPECT_EQ(file[16], c.bits);
    // 0x20 marks the rows as top first, so they are written in memory order. The four low bits,
    // the number of alpha bits, are 0 for the 32-bit image too.
    EXPECT_EQ(file[17], 0x20);
    EXPECT_EQ(std::string(file.begin() + 18, file.begin() + 18 + long(comment.size())), comment);
    Loaded back(txLoad("out.tga"));
    ASSERT_TRUE(back);
    EXPECT_EQ(level0(back.bm), px);
    EXPECT_EQ(back->bits, c.bits);
    txFree(&bm);
  }
}

TEST_F(TlWriters, TgaSwappedOrderIsWrittenBlueFirstAndRestored) {
  // Kind 1 is red first, so the bytes 1, 2, 3 must reach the file as 3, 2, 1.
  pxBitmap bm = txCreateDummy(1, 1, 1);
  std::memcpy(bm->image[0], "\x01\x02\x03", 3);
  ASSERT_EQ(tgaWrite("s.tga", bm), 0);
  const Bytes file = read("s.tga");
  EXPECT_EQ(Bytes(file.end() - 3, file.end()), (Bytes{3, 2, 1}));
  // The caller's pixels must be as before once the write is done, or a second save of the same
  // bitmap would exchange red and blue.
  EXPECT_EQ(level0(bm), (Bytes{1, 2, 3}));
  bm->type = 5;
  EXPECT_EQ(tgaWrite("s.tga", bm), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_LAYOUT);
  // The type goes back to a valid value first, so that the palette subtype alone causes the next
  // refusal.
  bm->type = 0;
  bm->subtype = TX_SUB_PALETTE;
  EXPECT_EQ(tgaWrite("s.tga", bm), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_LAYOUT);
  txFree(&bm);
}

// The bitmap is blue first and the file red first, so the six bytes appear swapped pixel by pixel.
// Reading the file swaps them back, and the reader must also get past the comment line the writer
// puts after the magic.
TEST_F(TlWriters, PnmHeaderIsExactAndRoundTrips) {
  pxBitmap bm = txCreateDummy(0, 2, 1);
  std::memcpy(bm->image[0], "\x01\x02\x03\x04\x05\x06", 6);
  ASSERT_EQ(txSave(TX_FILTER_PNM, "o.pnm", bm), 0);
  const Bytes file = read("o.pnm");
  const std::string header = "P6\n# Created by Quellory's PNM output filter\n2 1\n255\n";
  ASSERT_EQ(file.size(), header.size() + 6);
  EXPECT_EQ(std::string(file.begin(), file.begin() + long(header.size())), header);
  EXPECT_EQ(Bytes(file.end() - 6, file.end()), (Bytes{3, 2, 1, 6, 5, 4}));
  Loaded back(txLoad("o.pnm"));
  ASSERT_TRUE(back);
  EXPECT_EQ(level0(back.bm), level0(bm));

  pxBitmap grey = txCreateDummy(3, 2, 2);
  std::memcpy(grey->image[0], "\x09\x08\x07\x06", 4);
  ASSERT_EQ(pnmWrite("g.pnm", grey), 0);
  EXPECT_EQ(read("g.pnm")[1], '5');
  Loaded greyBack(txLoad("g.pnm"));
  ASSERT_TRUE(greyBack);
  EXPECT_EQ(level0(greyBack.bm), level0(grey));

  // Only the subtype changes, on a bitmap that was just written without trouble. PNM as written
  // here has a form for colour and one for grey, and none for alpha.
  grey->subtype = TX_SUB_ALPHA;
  EXPECT_EQ(pnmWrite("g.pnm", grey), -1);
  EXPECT_EQ(errGetLastError(), TX_ERR_FORMAT);
  txFree(&grey);
  txFree(&bm);
}

// --- malformed input -------------------------------------------------------

struct Fixture {
  const char* what;
  Reader reader;
  Bytes file;
};

// Each file must end with its last needed byte: the truncation test expects a refusal when even
// one byte is missing, so trailing data that a reader ignores would make it fail. Small sizes keep
// the number of cuts low.
std::vector<Fixture> goodFixtures() {
  Bytes map(256 * 3, 7);
  return {
      {"bmp24", bmpRead, bmpFile(4, 3, 24, pattern(4, 3, 3))},
      {"bmp8 with table", bmpRead, bmpFile(4, 2, 8, pattern(4, 2, 1), Bytes(64, 3))},
      {"tga24", tgaRead, tgaFile(3, 2, 24, pattern(3, 2, 3), false, 0, "comment")},
      {"tga mapped", tgaRead, tgaMapped(2, 2, map, {1, 2, 3, 4})},
      {"pnm p6", pnmRead, pnmFile("P6", 2, 2, pattern(2, 2, 3))},
      {"pnm p5", pnmRead, pnmFile("P5", 2, 2, pattern(2, 2, 1))},
      {"dicom", dicomRead, dicomFile(3, 2, pattern(3, 2, 1))},
  };
}

TEST_F(TlFormats, EveryTruncationOfAGoodFileIsRefused) {
  for (const Fixture& f : goodFixtures()) {
    // The whole file has to load first, since otherwise the refusals below would prove nothing
    // about the cuts.
    ASSERT_TRUE(readExact(f.reader, f.file)) << f.what;
    const size_t live = base::testing::memLiveCount();
    // Runs from the empty file to one byte short. Which error comes back depends on where the cut
    // falls, so the test asks only that some error is set.
    for (size_t n = 0; n < f.file.size(); ++n) {
      Bytes cut(f.file.begin(), f.file.begin() + long(n));
      EXPECT_FALSE(readExact(f.reader, cut)) << f.what << " cut at " << n;
      EXPECT_NE(errGetLastError(), 0) << f.what << " cut at " << n;
    }
    EXPECT_EQ(base::testing::memLiveCount(), live) << f.what;
  }
}

TEST_F(TlFormats, HostileHeaderSizesAreRefused) {
  using Patch = std::function<void(Bytes&)>;
  struct Case {
    const char* what;
    Reader reader;
    Bytes file;
    Patch patch;
  };
  const Bytes bmp = bmpFile(4, 3, 24, pattern(4, 3, 3));
  const Bytes bmpPal = bmpFile(4, 2, 8, pattern(4, 2, 1), Bytes(64, 3));
  const Bytes tga = tgaFile(3, 2, 24, pattern(3, 2, 3), true);
  const Bytes mapped = tgaMapped(2, 2, Bytes(768, 1), {1, 2, 3, 4});
  const Bytes dicom = dicomFile(3, 2, pattern(3, 2, 1));
  // The fixture ends with the 4-byte pixel length and its 3 * 2 = 6 pixel bytes, so the length
  // field is ten bytes before the end.
  const size_t dicomPixelLength = dicom.size() - 6 - 4;
  // Each patch spoils one thing in a good file. A height of 4 asks for 48 pixel bytes where 36 are
  // stored; 200 table entries need 800 bytes where the table has 64; 65535 x 65535 pixels of three
  // bytes are more than 32 bits can count. The DICOM offsets pass 132 bytes of preamble and magic,
  // then whole elements, then the 8 bytes before a value.
  const Case cases[] = {
      {"bmp width 2^31-1", bmpRead, bmp, [](Bytes& b) { put32(b, 18, 0x7FFFFFFF); }},
      {"bmp width negative", bmpRead, bmp, [](Bytes& b) { put32(b, 18, uint32_t(-4)); }},
      {"bmp height minimum", bmpRead, bmp, [](Bytes& b) { put32(b, 22, 0x80000000u); }},
      {"bmp width 0", bmpRead, bmp, [](Bytes& b) { put32(b, 18, 0); }},
      {"bmp taller than the file", bmpRead, bmp, [](Bytes& b) { put32(b, 22, 4); }},
      {"bmp pixel offset past the file", bmpRead, bmp, [](Bytes& b) { put32(b, 10, 0xFFFFFF00u); }},
      {"bmp pixel offset inside the header", bmpRead, bmp, [](Bytes& b) { put32(b, 10, 30); }},
      {"bmp table past the pixel offset", bmpRead, bmpPal, [](Bytes& b) { put32(b, 46, 200); }},
      {"bmp table of more than 256", bmpRead, bmpPal, [](Bytes& b) { put32(b, 46, 257); }},
      {"tga 65535 square", tgaRead, tga, [](Bytes& b) { put16(b, 12, 0xFFFF); put16(b, 14, 0xFFFF); }},
      {"tga id past the end", tgaRead, tga, [](Bytes& b) { b[0] = 255; }},
      {"tga map longer than the file", tgaRead, mapped, [](Bytes& b) { put16(b, 5, 0xFF00); }},
      {"tga zero width", tgaRead, tga, [](Bytes& b) { put16(b, 12, 0); }},
      {"dicom pixel length huge", dicomRead, dicom, [=](Bytes& b) { put32(b, dicomPixelLength, 0xFFFFFFF0u); }},
      {"dicom rows more than pixels", dicomRead, dicom, [](Bytes& b) { put16(b, 132 + 14 + 10 + 8, 300); }},
      {"dicom columns 0", dicomRead, dicom, [](Bytes& b) { put16(b, 132 + 14 + 20 + 8, 0); }},
  };
  const size_t live = base::testing::memLiveCount();
  for (const Case& c : cases) {
    // The cases are const and several start from the same base file, so each patch works on a copy
    // of its own.
    Bytes file = c.file;
    c.patch(file);
    EXPECT_FALSE(readExact(c.reader, file)) << c.what;
    EXPECT_NE(errGetLastError(), 0) << c.what;
  }
  // A size that is refused after memory was already taken for it must still give that memory back.
  EXPECT_EQ(base::testing::memLiveCount(), live);
}

}  // namespace
}  // namespace tltest
