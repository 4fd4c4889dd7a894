// The movie pack "vendix.dat": 6,600 frames of 512x512 grey bytes, one
// compressed block each. Frame k shows bright discs at the two tracked points
// of export record k over a background that changes with the section of the
// show the frame belongs to; the letter films (frames 4000 + 100 i + j) show
// letter i drawn up to its point j. Every frame carries its number as 13
// blocks along its top edge, so a test can read back which frame a texture
// holds.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/base.h"
#include "tools/dataset/internal.h"
#include "tools/pack/packwriter.h"

namespace dataset {
namespace {

// The code band: rows 0 to 15 black; a white marker block, the 13 bits
// (most significant first, white for 1), a white marker block, each 30
// pixels wide on rows 2 to 13, 34 pixels apart.
constexpr int kBandRows = 16, kBlockTop = 2, kBlockBottom = 14, kBlockWidth = 30, kBlockPitch = 34;
constexpr int kBlockLeft = 2;

int blockX(int slot) { return kBlockLeft + kBlockPitch * slot; }  // slot 0 and 14 are the markers

void fillBlock(std::span<uint8_t> frame, int slot, uint8_t v) {
  for (int y = kBlockTop; y < kBlockBottom; ++y)
    std::memset(&frame[size_t(y) * kFrameSide + size_t(blockX(slot))], v, kBlockWidth);
}

void drawCode(std::span<uint8_t> frame, int k) {
  std::memset(frame.data(), 0, size_t(kBandRows) * kFrameSide);
  fillBlock(frame, 0, 255);
  for (int b = 0; b < kCodeBits; ++b) fillBlock(frame, 1 + b, ((k >> (kCodeBits - 1 - b)) & 1) ? 255 : 0);
  fillBlock(frame, kCodeBits + 1, 255);
}

// The section a frame belongs to: the bar of the show at 40 ms a frame, and
// 28 for the letter films.
int section(int k) { return k >= kLetterFirst ? 28 : std::min(27, k * 40 / 7742); }

// Four kinds of background, each with its own levels, sizes and motion per
// section: moving vertical stripes, a moving ramp, a checkerboard and
// diagonal stripes; the letter films stand on a dark grid. Every row is a
// window into one line of 1024 values, so a frame is built from row copies.
void drawBackground(std::span<uint8_t> frame, int k) {
  int s = section(k);
  int lo = 20 + 6 * (s % 5), hi = lo + 50 + 4 * (s % 4);
  uint8_t line[2 * kFrameSide], other[kFrameSide];
  int style = s == 28 ? 4 : s % 4;
  int stripe = 16 + 4 * (s % 5), cell = 32 + 8 * (s % 3), diagonal = 20 + 2 * (s % 7);
  for (int i = 0; i < 2 * kFrameSide; ++i) {
    int x = i % kFrameSide;
    switch (style) {
      case 0: line[i] = uint8_t(((x + 2 * k) / stripe) % 2 ? hi : lo); break;
      case 1: line[i] = uint8_t(lo + (hi - lo) * ((x + 3 * k) % kFrameSide) / (kFrameSide - 1)); break;
      case 2: line[i] = uint8_t(((x + k) / cell) % 2 ? hi : lo); break;
      case 3: line[i] = uint8_t(((i + 2 * k) / diagonal) % 2 ? hi : lo); break;
      default: line[i] = uint8_t(x % 64 == 0 ? 40 : 16); break;
    }
  }
  // The checkerboard's other rows, and the grid's lines.
  for (int x = 0; x < kFrameSide; ++x)
    other[x] = style == 2 ? uint8_t(line[x] == hi ? lo : hi) : uint8_t(40);
  for (int y = kBandRows; y < kFrameSide; ++y) {
    const uint8_t* src = line;
    if (style == 3) src = line + y;
    if ((style == 2 && ((y + k) / cell) % 2) || (style == 4 && y % 64 == 0)) src = other;
    std::memcpy(&frame[size_t(y) * kFrameSide], src, kFrameSide);
  }
}

// The letter film's canvas after point j: the stroke drawn from point 0 to j.
void drawStroke(std::span<uint8_t> canvas, const std::vector<std::array<uint32_t, 2>>& stroke, int from, int to) {
  for (int p = std::max(from, 1); p <= to; ++p)
    greyLine(canvas, kFrameSide, stroke[size_t(p - 1)][0], stroke[size_t(p - 1)][1], stroke[size_t(p)][0],
             stroke[size_t(p)][1], 6.0, 210);
}

void trackFrame(int k, const TrackRecord& r, std::span<uint8_t> out) {
  drawBackground(out, k);
  greyDisc(out, kFrameSide, r.ax, r.ay, 14, 255);
  greyDisc(out, kFrameSide, r.bx, r.by, 10, 235);
  drawCode(out, k);
}

// Letter film frames are drawn from a canvas that grows one segment a
// frame; the pen point gets a disc.
void letterFrame(int k, const std::vector<std::array<uint32_t, 2>>& stroke, std::span<const uint8_t> canvas,
                 std::span<uint8_t> out) {
  int j = (k - kLetterFirst) % kLetterSlots;
  std::copy(canvas.begin(), canvas.end(), out.begin());
  if (j < int(stroke.size())) greyDisc(out, kFrameSide, stroke[size_t(j)][0], stroke[size_t(j)][1], 12, 255);
  drawCode(out, k);
}

const std::vector<TrackRecord>& records() {
  static const std::vector<TrackRecord> recs = exportRecords();
  return recs;
}

int32_t compressFrame(std::span<const uint8_t> frame, Bytes& out) {
  void* block = nullptr;
  uint32_t size = 0;
  if (SYS_ZCompress(frame.data(), uint32_t(frame.size()), &block, &size) != 0) return errGetLastError();
  const auto* p = static_cast<const uint8_t*>(block);
  out.assign(p, p + size);
  SYS_MEM_FREE(block);
  return 0;
}

}  // namespace

std::string frameName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "bwseq%05d.tga", k);
  return name;
}

void movieFrame(int k, std::span<uint8_t> out) {
  if (k < kLetterFirst) {
    trackFrame(k, records()[size_t(k)], out);
    return;
  }
  int letter = std::min((k - kLetterFirst) / kLetterSlots, kLetterCount - 1);
  int j = (k - kLetterFirst) % kLetterSlots;
  auto stroke = letterStroke(letter);
  Bytes canvas(kFrameBytes);
  drawBackground(canvas, k);
  drawStroke(canvas, stroke, 0, std::min(j, int(stroke.size()) - 1));
  letterFrame(k, stroke, canvas, out);
}

int readFrameCode(std::span<const uint8_t> frame) {
  if (frame.size() < size_t(kFrameBytes)) return -1;
  // The mean of the middle of a block; a clear black or white or nothing.
  auto bit = [&](int slot) {
    int sum = 0, n = 0;
    for (int y = kBlockTop + 3; y < kBlockBottom - 3; ++y)
      for (int x = blockX(slot) + 8; x < blockX(slot) + kBlockWidth - 8; ++x, ++n)
        sum += frame[size_t(y) * kFrameSide + size_t(x)];
    int mean = sum / n;
    return mean >= 200 ? 1 : mean <= 55 ? 0 : -1;
  };
  // The band above the blocks is black, the markers white.
  int above = 0;
  for (int x = 0; x < kFrameSide; ++x) above += frame[size_t(x)];
  if (above / kFrameSide > 55 || bit(0) != 1 || bit(kCodeBits + 1) != 1) return -1;
  int k = 0;
  for (int b = 0; b < kCodeBits; ++b) {
    int v = bit(1 + b);
    if (v < 0) return -1;
    k = (k << 1) | v;
  }
  return k;
}

static int32_t buildMovieBlocks(Bytes& out) {
  // Work items: runs of 50 track frames, then one letter film each, so a
  // film can grow its canvas frame by frame. Workers take items in turn;
  // the blocks land by frame number, so the archive does not depend on the
  // number of threads or their timing.
  constexpr int kRun = 50;
  constexpr int kTrackItems = kLetterFirst / kRun;
  const int items = kTrackItems + kLetterCount;
  std::vector<Bytes> blocks(kFrameCount);
  std::atomic<int> nextItem{0};
  std::atomic<int32_t> failure{0};
  records();  // built once before the workers read it

  auto worker = [&] {
    Bytes frame(kFrameBytes), canvas(kFrameBytes);
    for (int item; (item = nextItem.fetch_add(1)) < items && failure.load() == 0;) {
      if (item < kTrackItems) {
        for (int k = item * kRun; k < (item + 1) * kRun; ++k) {
          trackFrame(k, records()[size_t(k)], frame);
          if (int32_t rc = compressFrame(frame, blocks[size_t(k)]); rc != 0) failure = rc;
        }
        continue;
      }
      int letter = item - kTrackItems;
      auto stroke = letterStroke(letter);
      int first = kLetterFirst + kLetterSlots * letter;
      drawBackground(canvas, first);
      for (int j = 0; j < kLetterSlots; ++j) {
        if (j < int(stroke.size())) drawStroke(canvas, stroke, j, j);
        letterFrame(first + j, stroke, canvas, frame);
        if (int32_t rc = compressFrame(frame, blocks[size_t(first + j)]); rc != 0) failure = rc;
      }
    }
  };
  unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < n; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  if (failure.load() != 0) return failure.load();

  packwriter::Archive pack;
  for (int k = 0; k < kFrameCount; ++k) pack.add(frameName(k), blocks[size_t(k)], packwriter::Store::precompressed);
  return pack.build(out);
}

int32_t buildMovie(Bytes& out) {
  // Level 6 packs these simple pictures nearly as tightly as 9 in a good
  // deal less time; the level is put back for the rest of the set.
  SYS_ZSetCompLevel(6);
  int32_t rc = buildMovieBlocks(out);
  SYS_ZSetCompLevel(9);
  return rc;
}

}  // namespace dataset
