// PNG chunks the pixels are not made of: the reader steps over them unread,
// so a chunk that declares more than the file holds costs no memory and is
// refused as a cut file, while every file decodes, or is refused, exactly as
// it was when libpng ran each chunk through its own handler (the reference,
// png_reference.h). Chunks ahead of the image header are still refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>

#include "codec_fixture.h"
#include "png_reference.h"
#include "tests/base/bounded_child.h"
#include "tl_fixture.h"

namespace tltest::pngref {
// For the tests' messages.
inline std::ostream& operator<<(std::ostream& os, const Result& r) {
  if (r.capped) return os << "no answer (refused memory)";
  if (r.error) return os << "error " << r.error;
  return os << r.width << "x" << r.height << ", " << r.bits << " bits, subtype " << r.subtype << ", "
            << r.pixels.size() << " bytes";
}
}  // namespace tltest::pngref

namespace tltest {
namespace {

using codec::At;
using codec::makePng;
using codec::pngChunk;
using codec::PngSpec;
using codec::withChunk;
using codec::zlibStream;

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) append(out, p);
  return out;
}
Bytes word(uint32_t v) { return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}; }

// The start of an ICC profile that libpng's header checks pass: an RGB
// display profile of `length` bytes with no tags.
Bytes profileHeader(uint32_t length) {
  Bytes h(132, 0);
  auto put = [&](size_t at, const Bytes& b) { std::copy(b.begin(), b.end(), h.begin() + long(at)); };
  put(0, word(length));
  put(8, {2, 0x10, 0, 0});
  put(12, text("mntr"));
  put(16, text("RGB "));
  put(20, text("XYZ "));
  put(36, text("acsp"));
  put(68, {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D});  // D50
  return h;
}

// The data of one chunk of each kind libpng knows, and one it does not,
// each well formed for an RGB image.
struct Kind {
  const char* type;
  Bytes data;
};
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = [] {
    Bytes profile = profileHeader(132 + 40);
    profile.resize(132 + 40, 7);
    return std::vector<Kind>{
        {"tEXt", text(std::string("Comment\0hello", 13))},
        {"zTXt", cat({text(std::string("Title\0\0", 7)), zlibStream(Bytes(3000, 'z'))})},
        {"iTXt", text(std::string("Author\0\0\0en\0Autor\0text", 22))},
        {"iCCP", cat({text(std::string("ICC\0\0", 5)), zlibStream(profile)})},
        {"sPLT", cat({text(std::string("pal\0\x08", 5)), {1, 2, 3, 4, 0, 9, 5, 6, 7, 8, 0, 1}})},
        {"eXIf", text(std::string("MM\0*\0\0\0\x08\0\0", 10))},
        {"pCAL", cat({text(std::string("calib\0", 6)), word(0), word(100), {0, 2},
                      text(std::string("unit\0" "0\0" "1", 9))})},
        {"sCAL", text(std::string("\x01" "1.5\0" "2.5", 8))},
        {"tIME", {0x07, 0xEA, 12, 17, 12, 30, 0}},
        {"gAMA", word(45455)},
        {"sRGB", {0}},
        {"cHRM", cat({word(31270), word(32900), word(64000), word(33000), word(30000), word(60000),
                      word(15000), word(6000)})},
        {"pHYs", cat({word(2835), word(2835), {1}})},
        {"bKGD", {0, 10, 0, 20, 0, 30}},
        {"sBIT", {5, 6, 5}},
        {"oFFs", cat({word(3), word(4), {0}})},
        {"hIST", {0, 1, 0, 2}},
        {"quIk", text("a chunk nobody knows")},
    };
  }();
  return k;
}

using Outcome = pngref::Result;

Outcome reading(const Bytes& file) {
  Loaded bm(readExactRaw(pngRead, file));
  return pngref::ofReader(bm.bm, errGetLastError());
}

// The reference's outcome; a test fails when the reference was refused
// memory, as it then has no answer.
Outcome referenceReading(const Bytes& file) {
  const Outcome r = pngref::decode(file.data(), file.size());
  EXPECT_FALSE(r.capped) << "the reference was refused memory";
  return r;
}

const Bytes& plainImage() {
  static const Bytes file = makePng({4, 3, PNG_COLOR_TYPE_RGB, 8, pattern(4, 3, 3)});
  return file;
}

class TlPngChunks : public Loader {};

// Every kind of chunk, well formed, ahead of the image data and after it:
// the pixels are the plain file's, as they were.
TEST_F(TlPngChunks, ChunksThatFitChangeNothing) {
  const Outcome plain = reading(plainImage());
  ASSERT_EQ(plain.error, 0);
  ASSERT_EQ(plain.pixels, pattern(4, 3, 3));
  for (const Kind& k : kinds()) {
    for (At at : {At::afterHeader, At::beforeEnd}) {
      const Bytes file = withChunk(plainImage(), at, pngChunk(k.type, k.data));
      SCOPED_TRACE(std::string(k.type) + (at == At::afterHeader ? " after the header" : " after the image"));
      EXPECT_EQ(reading(file), plain);
      EXPECT_EQ(referenceReading(file), plain);
    }
  }
}

// A chunk libpng knows, ahead of the image header, was refused by its
// handler (error 5, as every libpng refusal); it still is. One libpng does
// not know was passed over.
TEST_F(TlPngChunks, KnownChunksAheadOfTheHeaderAreStillRefused) {
  for (const Kind& k : kinds()) {
    const Bytes file = withChunk(plainImage(), At::beforeHeader, pngChunk(k.type, k.data));
    SCOPED_TRACE(k.type);
    const Outcome got = reading(file);
    EXPECT_EQ(got, referenceReading(file));
    EXPECT_EQ(got.error, std::string(k.type) == "quIk" ? 0 : TX_ERR_NOMEM);
  }
}

// A chunk whose length word says more than the file holds takes the rest of
// the file as its data and runs past its end: refused as a cut file, as it
// was, wherever it stands after the header.
TEST_F(TlPngChunks, ChunksLongerThanTheFileAreRefusedAsCut) {
  for (const Kind& k : kinds()) {
    for (At at : {At::afterHeader, At::beforeEnd}) {
      // A megabyte is little enough for the reference to be given it.
      const Bytes file = withChunk(plainImage(), at, pngChunk(k.type, k.data, 1 << 20));
      SCOPED_TRACE(std::string(k.type) + (at == At::afterHeader ? " after the header" : " after the image"));
      const Outcome got = reading(file);
      EXPECT_EQ(got.error, TX_ERR_SHORT);
      EXPECT_EQ(got, referenceReading(file));
    }
  }
}

// A bad CRC on a chunk the pixels do not need was only warned about; a
// profile whose header claims megabytes of profile from a few bytes was
// dropped. Neither refuses the image, now as then.
TEST_F(TlPngChunks, DamagedChunksTheImageDoesNotNeedLeaveItLoading) {
  const Outcome plain = reading(plainImage());
  Bytes badCrc = pngChunk("tEXt", text(std::string("Comment\0hello", 13)));
  badCrc.back() ^= 0x55;
  Bytes claim = profileHeader(8000000);
  const Bytes cases[] = {
      withChunk(plainImage(), At::afterHeader, badCrc),
      withChunk(plainImage(), At::afterHeader,
                pngChunk("iCCP", cat({text(std::string("ICC\0\0", 5)), zlibStream(claim)}))),
  };
  for (const Bytes& file : cases) {
    EXPECT_EQ(reading(file), plain);
    EXPECT_EQ(referenceReading(file), plain);
  }
}

// Every cut of a file that carries each kind of chunk, and the file with any
// byte past the signature changed in its low or its high bit, reads as it did.
TEST_F(TlPngChunks, CutAndDamagedFilesReadAsTheyDid) {
  PngSpec spec{5, 2, PNG_COLOR_TYPE_PALETTE, 8, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}};
  spec.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
  spec.trns = {128, 255};
  Bytes file = makePng(spec);
  for (const Kind& k : kinds())
    file = withChunk(file, At::beforeEnd, pngChunk(k.type, k.data));
  ASSERT_EQ(reading(file).error, 0);
  for (size_t n = 0; n < file.size(); ++n) {
    const Bytes cut(file.begin(), file.begin() + long(n));
    ASSERT_EQ(reading(cut), referenceReading(cut)) << "cut at " << n;
  }
  for (size_t at = 8; at < file.size(); ++at) {
    for (uint8_t flip : {0x01, 0x80}) {
      Bytes damaged = file;
      damaged[at] ^= flip;
      const Outcome want = pngref::decode(damaged.data(), damaged.size());
      if (want.capped) continue;  // a length word made huge: the bounded test covers those
      ASSERT_EQ(reading(damaged), want) << "byte " << at << " ^ " << int(flip);
    }
  }
}

// The 130-byte file the fuzzer found (an sPLT chunk declaring 1.9 GB ahead
// of the palette) and chunks of several kinds declaring as much: each is
// refused as a cut file by a child held to 64 MB above what it shares with
// the test. Before, libpng zeroed the declared length of most of them.
TEST_F(TlPngChunks, ChunksDeclaringGigabytesCostNoMemory) {
  constexpr long kAllowanceKb = 64 * 1024;
  std::ifstream in(QUELL_TEST_DATA "/tl-png-huge-chunk.png", std::ios::binary);
  const Bytes fixture{std::istreambuf_iterator<char>(in), {}};
  ASSERT_EQ(fixture.size(), 130u);
  std::vector<std::pair<std::string, Bytes>> files = {{"the fuzzer's file", fixture}};
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "eXIf", "pCAL", "sCAL", "quIk"}) {
    const bool profile = std::string(type) == "iCCP";
    const Bytes head = text(profile ? std::string("ICC\0\0", 5) : std::string("key\0", 4));
    files.emplace_back(type, withChunk(plainImage(), At::afterHeader, pngChunk(type, head, 1936946035)));
  }
  for (const auto& [what, bytes] : files) {
    SCOPED_TRACE(what);
    const Bytes& file = bytes;
    const quelltest::BoundedRun run = quelltest::runBounded(kAllowanceKb, [&file] {
      pxBitmap bm = readExactRaw(pngRead, file);
      _exit(bm ? 1 : errGetLastError() == TX_ERR_SHORT ? 0 : 2);
    });
    EXPECT_EQ(run.problem(kAllowanceKb), "");
  }
}

}  // namespace
}  // namespace tltest
