// The image-sequence movie. The archive is read whole once; a frame is one
// zlib inflation straight into a reused 512x512 buffer. The last few decoded
// frames are kept, since the film panels and the credits ask for the same
// frames again and again within a few show frames.
//
// Every frame number and every frame's block is checked against the catalog
// and the bytes held before anything is inflated: a bad number or a damaged
// block gives a zeroed frame and an error, never a read outside the archive.
#include "tiravie/tiravie.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/base.h"

namespace tiravie {
namespace {

constexpr const char* kFirstEntry = "bwseq00000.tga";

// One decoded frame kept for reuse.
struct Slot {
  int32_t frame = -1;  // -1: holds nothing valid
  uint64_t used = 0;   // tick of the last use; the smallest is reused first
  uint8_t* pixels = nullptr;
};

struct Movie {
  SYS_Pack_t* pack = nullptr;  // set once the movie is open
  uint8_t* contents = nullptr;
  size_t size = 0;
  txBitmap* bmps = nullptr;  // the ten records of unpack_frames
  txBitmap* bmp = nullptr;   // the shared record of unpack_frame
  std::vector<Slot> slots;
  uint64_t tick = 0;
  int32_t keep = kDefaultKeep;
  int64_t inflations = 0;
  uint32_t releases = 0;  // the memory list's release count the blocks belong to
};

// Closes the movie without freeing anything: what it pointed to is freed
// already or is not its own any more.
void forget(Movie& m) {
  m.pack = nullptr;
  m.contents = nullptr;
  m.size = 0;
  m.bmps = nullptr;
  m.bmp = nullptr;
  m.slots.clear();
  m.tick = 0;
}

// The movie's state. A stop of the base library releases every tracked
// block, the movie's records, kept frames and archive bytes among them, and
// unmounts the pack whose catalog it reads: the movie then counts as never
// opened, as in a fresh process, and the next start opens it again on the
// archive mounted then.
Movie& movie() {
  static Movie m;
  if (const uint32_t now = base::memReleaseCount(); m.releases != now) {
    forget(m);
    m.releases = now;
  }
  return m;
}

void initRecord(txBitmap& r) {
  r = txBitmap{};
  r.type = TX_TYPE_BGR;
  r.subtype = TX_SUB_GREY;
  r.width = TIRAVIE_SIDE;
  r.height = TIRAVIE_SIDE;
  r.bits = 8;
  r.levels = 1;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Inflates frame n of the open movie into out (TIRAVIE_FRAME_BYTES bytes).
// 0, or the error code; out is zeroed on failure.
int32_t inflateFrame(int32_t n, uint8_t* out) {
  Movie& m = movie();
  int32_t rc = SYS_ERR_ZLIB;
  if (!m.pack || n < 0 || n >= m.pack->count || !m.pack->entries) {
    rc = SYS_ERR_ARG;
  } else {
    const SYS_PackEntry_t& e = m.pack->entries[n];
    // The block must lie inside the bytes held, its header must announce
    // exactly one frame, and its stream must fit the entry.
    if (e.offset <= m.size && e.storedSize <= m.size - e.offset && e.storedSize >= SYS_ZBLOCK_HEADER) {
      const uint8_t* block = m.contents + e.offset;
      const uint32_t unpacked = le32(block);
      const uint32_t packed = le32(block + 4);
      if (unpacked == uint32_t(TIRAVIE_FRAME_BYTES) && packed <= e.storedSize - SYS_ZBLOCK_HEADER) {
        uLongf got = TIRAVIE_FRAME_BYTES;
        ++m.inflations;
        if (uncompress(out, &got, block + SYS_ZBLOCK_HEADER, packed) == Z_OK && got == uLongf(TIRAVIE_FRAME_BYTES))
          return 0;
      }
    }
  }
  std::memset(out, 0, TIRAVIE_FRAME_BYTES);
  return rc;
}

uint8_t* newFrameBuffer(const char* desc) {
  return static_cast<uint8_t*>(SYS_MEM_GET(TIRAVIE_FRAME_BYTES, desc));
}

// Frees every buffer a record holds.
void freeRecordBuffers(txBitmap& r) {
  for (void*& level : r.image) SYS_MEM_FREE(level);
  SYS_MEM_FREE(r.palette);
}

// Gives a record handed to callers back its movie layout and a frame
// buffer of its own. A caller may have converted it (a converter or a
// scale replaces and frees image[0], changes the depth and size): whatever
// it put there is the record's and is freed here. The buffer is kept when
// it is still a whole frame. False without memory.
bool restoreRecord(txBitmap& r, const char* desc) {
  void* keep = nullptr;
  if (r.image[0] && r.bits == 8 && r.width == TIRAVIE_SIDE && r.height == TIRAVIE_SIDE &&
      r.imagesize[0] == TIRAVIE_FRAME_BYTES && SYS_MemSize(r.image[0]) >= TIRAVIE_FRAME_BYTES) {
    keep = r.image[0];
    r.image[0] = nullptr;
  }
  freeRecordBuffers(r);
  initRecord(r);
  r.image[0] = keep ? keep : newFrameBuffer(desc);
  r.imagesize[0] = r.image[0] ? TIRAVIE_FRAME_BYTES : 0;
  return r.image[0] != nullptr;
}

// The pixels of frame n: a kept frame when there is one, else inflated into
// the least recently used slot. Null only without memory. *rc gets 0 or the
// frame's error.
uint8_t* framePixels(int32_t n, int32_t* rc) {
  Movie& m = movie();
  *rc = 0;
  if (m.slots.empty()) m.slots.resize(size_t(std::max(1, m.keep)));
  ++m.tick;
  if (m.keep > 0) {
    for (Slot& s : m.slots)
      if (s.frame == n && s.frame >= 0) {
        s.used = m.tick;
        return s.pixels;
      }
  }
  Slot& s = *std::min_element(m.slots.begin(), m.slots.end(),
                              [](const Slot& a, const Slot& b) { return a.used < b.used; });
  if (!s.pixels && !(s.pixels = newFrameBuffer("tiravie frame"))) {
    *rc = SYS_ERR_NOMEM;
    return nullptr;
  }
  s.used = m.tick;
  *rc = inflateFrame(n, s.pixels);
  s.frame = *rc == 0 ? n : -1;
  return s.pixels;
}

void freeAll() {
  Movie& m = movie();
  for (Slot& s : m.slots) SYS_MEM_FREE(s.pixels);
  m.slots.clear();
  if (m.bmps)
    for (int32_t k = 0; k < TIRAVIE_CACHE_RECORDS; ++k) freeRecordBuffers(m.bmps[k]);
  if (m.bmp) freeRecordBuffers(*m.bmp);
  SYS_MEM_FREE(m.bmps);
  SYS_MEM_FREE(m.bmp);
  SYS_MEM_FREE(m.contents);
  forget(m);
}

}  // namespace

int32_t frameCount() {
  const Movie& m = movie();
  return m.pack ? m.pack->count : 0;
}

namespace testing {
void reset() {
  freeAll();
  movie().inflations = 0;
}
void setKeep(int32_t frames) {
  Movie& m = movie();
  for (Slot& s : m.slots) SYS_MEM_FREE(s.pixels);
  m.slots.clear();
  m.keep = std::max(0, frames);
}
int64_t inflations() { return movie().inflations; }
}  // namespace testing

}  // namespace tiravie

using tiravie::movie;

int32_t unpack_init(const char* path) {
  errClear();
  if (!path || !*path) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  if (SYS_FileExist(path) != 0) {
    errSetLastError(SYS_ERR_NOTFOUND);
    return -1;
  }
  auto& m = movie();
  if (m.pack) return 0;
  SYS_DbgMessage(SYS_LOG_NORMAL, "[wm][%s:%d:%s()]  - open pack: %s\n", SYS_POS, path);

  SYS_Pack_t* pack = SYS_FindPack(tiravie::kFirstEntry);
  if (!pack || !pack->file) {
    if (errPeekLastError() == 0) errSetLastError(SYS_ERR_NOTFOUND);
    return -1;
  }
  const int32_t size = SYS_FileSize(path);
  if (size <= 0) {
    if (errPeekLastError() == 0) errSetLastError(SYS_ERR_NOTFOUND);
    return -1;
  }
  auto* contents = static_cast<uint8_t*>(SYS_MEM_GET(size_t(size), "tiravie"));
  if (!contents) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  // A short read keeps what came: every frame is checked against the bytes
  // actually held, so the missing ones only fail to inflate.
  int32_t got = 0;
  if (SYS_FileSeek(pack->file, 0) == 0) got = SYS_FileRead(pack->file, contents, size);
  errClear();

  SYS_DbgMessage(SYS_LOG_NORMAL, "[wm][%s:%d:%s()]  - allocate cache.\n", SYS_POS);
  auto* bmps = static_cast<txBitmap*>(SYS_MEM_GET(sizeof(txBitmap) * TIRAVIE_CACHE_RECORDS, "bmps"));
  auto* bmp = static_cast<txBitmap*>(SYS_MEM_GET(sizeof(txBitmap), "bmp"));
  if (!bmps || !bmp) {
    SYS_MEM_FREE(bmps);
    SYS_MEM_FREE(bmp);
    SYS_MEM_FREE(contents);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  for (int32_t k = 0; k < TIRAVIE_CACHE_RECORDS; ++k) tiravie::initRecord(bmps[k]);
  tiravie::initRecord(*bmp);
  m.contents = contents;
  m.size = size_t(std::max(got, 0));
  m.bmps = bmps;
  m.bmp = bmp;
  m.pack = pack;
  return 0;
}

pxBitmap unpack_frame(int32_t n) {
  errClear();
  auto& m = movie();
  if (!m.bmp) {
    // A closed movie still answers with a record of black pixels, so a
    // caller that uploads whatever it gets never reads through null.
    m.bmp = static_cast<txBitmap*>(SYS_MEM_GET(sizeof(txBitmap), "bmp"));
    if (!m.bmp) {
      errSetLastError(SYS_ERR_NOMEM);
      return nullptr;
    }
    tiravie::initRecord(*m.bmp);
  }
  // The record holds a copy of the kept frame, so what the caller does to
  // it never reaches the cache, and the cache reusing a slot never changes
  // the record.
  if (!tiravie::restoreRecord(*m.bmp, "bmp frame")) {
    errSetLastError(SYS_ERR_NOMEM);
    return m.bmp;
  }
  int32_t rc = 0;
  const uint8_t* pixels = tiravie::framePixels(n, &rc);
  if (pixels)
    std::memcpy(m.bmp->image[0], pixels, TIRAVIE_FRAME_BYTES);
  else
    std::memset(m.bmp->image[0], 0, TIRAVIE_FRAME_BYTES);
  if (rc != 0) errSetLastError(rc);
  return m.bmp;
}

txBitmap* unpack_frames(const tiravie_frames_t* frames) {
  errClear();
  auto& m = movie();
  if (!frames || !m.pack) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  for (int32_t k = 0; k < TIRAVIE_CACHE_RECORDS; ++k) {
    const int32_t n = frames->frame[k];
    if (n < 0 || n >= m.pack->count) break;
    txBitmap& r = m.bmps[k];
    if (!tiravie::restoreRecord(r, "bmps frame")) {
      errSetLastError(SYS_ERR_NOMEM);
      break;
    }
    int32_t rc = 0;
    const uint8_t* pixels = tiravie::framePixels(n, &rc);
    if (pixels)
      std::memcpy(r.image[0], pixels, TIRAVIE_FRAME_BYTES);
    else
      std::memset(r.image[0], 0, TIRAVIE_FRAME_BYTES);
    if (rc != 0) errSetLastError(rc);
  }
  return m.bmps;
}
