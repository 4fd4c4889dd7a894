// Fuzzes the movie over an archive: the input, held in a memory file, is
// mounted, opened as the movie, and every frame (up to 64) is fetched singly
// and in tens, the records converted as a caller may. After each single
// fetch the frame goes into the movie texture as the show puts it there
// (updateMovieTexture, through the production's checking GL set, fresh for
// every input, fuzz/gl_fuzz.h): a fresh texture takes the first frame whole
// and the later ones as replacements; at the end the show's movie quad is
// drawn with it. The film panels and the credits upload their frames with
// the same fetch (movieFramePixels) and are not drawn here: which frames
// they take follows the show's clock and paths, not the archive.
//
// The archive's catalog and its frames are zlib streams, which a byte-level
// mutation almost always breaks, so the mount fails and the frame records
// are never reached. The custom mutator below therefore mutates, most of the
// time, what a stream holds: it inflates the catalog or one entry, mutates
// the plain bytes and deflates them again, laying the archive out anew. The
// rest of the time it mutates the raw bytes, for the damaged headers and
// streams.
#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "app/gl_unit.h"
#include "app/show_state.h"
#include "app/timeline/blocks.h"
#include "base/base.h"
#include "base_memfile.h"
#include "gl_fuzz.h"
#include "tiravie/tiravie.h"
#include "tools/pack/packwriter.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

constexpr size_t kHeader = 12;         // "QLPK", entry count, catalog offset
constexpr size_t kCatalogRecord = 11;  // stored size, offset, flags, name length

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Moves the bytes of a block the zlib layer allocated into out.
void takeBlock(void* data, uint32_t size, std::vector<uint8_t>& out) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.assign(p, p + size);
  SYS_MEM_FREE(data);
}

// A block's plain bytes, or false when it does not inflate.
bool inflateBlock(std::span<const uint8_t> block, std::vector<uint8_t>& plain) {
  void* data = nullptr;
  uint32_t size = 0;
  if (SYS_ZUncompressLen(block.data(), block.size(), &data, &size) != 0) return false;
  takeBlock(data, size, plain);
  return true;
}

bool deflateBlock(std::span<const uint8_t> plain, std::vector<uint8_t>& block) {
  void* data = nullptr;
  uint32_t size = 0;
  if (SYS_ZCompress(plain.data(), uint32_t(plain.size()), &data, &size) != 0) return false;
  takeBlock(data, size, block);
  return true;
}

// Mutates plain bytes in place, letting them grow by up to a quarter.
void mutatePlain(std::vector<uint8_t>& plain) {
  const size_t size = plain.size();
  plain.resize(size + size / 4 + 64);
  plain.resize(LLVMFuzzerMutate(plain.data(), size, plain.size()));
}

struct Entry {
  std::string name;
  bool compressed;
  std::vector<uint8_t> stored;
};

// The archive's entries, or false when its header or catalog do not read.
bool readArchive(std::span<const uint8_t> in, std::vector<uint8_t>& catalog, std::vector<Entry>& entries) {
  if (in.size() < kHeader || std::memcmp(in.data(), "QLPK", 4) != 0) return false;
  const uint32_t count = le32(in.data() + 4), catOffset = le32(in.data() + 8);
  if (catOffset < kHeader || catOffset > in.size() || !inflateBlock(in.subspan(catOffset), catalog))
    return false;
  size_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (catalog.size() - at < kCatalogRecord) return false;
    const uint8_t* r = catalog.data() + at;
    const uint32_t stored = le32(r), offset = le32(r + 4);
    const size_t nameLen = size_t(r[9]) | size_t(r[10]) << 8;
    at += kCatalogRecord;
    if (catalog.size() - at < nameLen || offset > in.size() || stored > in.size() - offset) return false;
    entries.push_back({std::string(reinterpret_cast<const char*>(catalog.data() + at), nameLen), (r[8] & 1) != 0,
                       std::vector<uint8_t>(in.begin() + offset, in.begin() + offset + stored)});
    at += nameLen;
  }
  return true;
}

// The catalog mutated as plain bytes: the entries' bytes stay where they are.
bool mutateCatalog(std::span<const uint8_t> in, std::vector<uint8_t> catalog, std::vector<uint8_t>& out) {
  mutatePlain(catalog);
  std::vector<uint8_t> block;
  if (!deflateBlock(catalog, block)) return false;
  const size_t catOffset = le32(in.data() + 8);
  out.assign(in.begin(), in.begin() + catOffset);
  out.insert(out.end(), block.begin(), block.end());
  return true;
}

// One entry mutated (its plain bytes when it is compressed), the archive
// laid out anew with a catalog that matches.
bool mutateEntry(std::vector<Entry>& entries, std::minstd_rand& rng, std::vector<uint8_t>& out) {
  if (entries.empty()) return false;
  Entry& e = entries[rng() % entries.size()];
  std::vector<uint8_t> plain;
  if (e.compressed && inflateBlock(e.stored, plain)) {
    mutatePlain(plain);
    if (!deflateBlock(plain, e.stored)) return false;
  } else {
    mutatePlain(e.stored);
  }
  packwriter::Archive archive;
  for (const Entry& x : entries) {
    const bool block = x.compressed && x.stored.size() >= SYS_ZBLOCK_HEADER;
    archive.add(x.name, x.stored, block ? packwriter::Store::precompressed : packwriter::Store::plain);
  }
  return archive.build(out) == 0;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed) {
  std::minstd_rand rng(seed);
  const std::span<const uint8_t> in(data, size);
  std::vector<uint8_t> catalog, out;
  std::vector<Entry> entries;
  const unsigned pick = rng() % 8;
  bool done = false;
  if (pick >= 2 && readArchive(in, catalog, entries))
    done = pick < 5 ? mutateCatalog(in, catalog, out) : mutateEntry(entries, rng, out);
  if (!done || out.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
  std::memcpy(data, out.data(), out.size());
  return out.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzmem::MemFile input(data, size);
  if (!input.ok()) return 0;
  fuzzgl::freshGl();
  GLuint texture = 0;
  app::gl::glGenTextures(1, &texture);
  movieTexture = texture;
  resetMovieTexture();
  const std::string path = input.path();
  if (SYS_FilePackOpen(path.c_str()) == 0 && unpack_init(path.c_str()) == 0) {
    const int32_t count = std::min(tiravie::frameCount(), 64);
    volatile uint8_t sink = 0;
    for (int32_t n = -1; n <= count; ++n) {
      pxBitmap b = unpack_frame(n);
      if (b && b->image[0]) {
        sink = sink ^ static_cast<const uint8_t*>(b->image[0])[b->imagesize[0] - 1];
        if (n % 2) txScale(b, 64, 64);
      }
      updateMovieTexture(n);
    }
    app::gl::glEnable(GL_TEXTURE_2D);
    drawMovieQuad();
    tiravie_frames_t req{};
    for (int32_t k = 0; k < TIRAVIE_CACHE_RECORDS; ++k) req.frame[k] = count - 1 - k;
    if (txBitmap* r = unpack_frames(&req)) tx8to24(&r[0]);
    unpack_frames(&req);
  }
  tiravie::testing::reset();
  base::testing::fileReset();
  fuzzgl::endGl();
  return 0;
}
