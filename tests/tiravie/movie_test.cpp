// The movie against archives written by the archive tool: frames read back
// byte for byte, the open rules, and frames that must not be trusted (numbers
// outside the catalog, blocks that are cut, lie about their size or do not
// inflate), each giving a zeroed frame and an error; and the movie across a
// stop of the base library and a new start.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/base.h"
#include "tests/base/foundation_fixture.h"
#include "tiravie/tiravie.h"
#include "tools/pack/packwriter.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Frame k: a pattern that differs from frame to frame and compresses.
Bytes frame(int k) {
  Bytes f(TIRAVIE_FRAME_BYTES);
  for (int y = 0; y < TIRAVIE_SIDE; ++y)
    for (int x = 0; x < TIRAVIE_SIDE; ++x) f[size_t(y * TIRAVIE_SIDE + x)] = uint8_t((x * (k + 1) + y * 3 + k * 17) >> 2);
  return f;
}

std::string frameName(int k) {
  char name[32];
  std::snprintf(name, sizeof name, "bwseq%05d.tga", k);
  return name;
}

Bytes blockOf(const Bytes& bytes) {
  void* block = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(SYS_ZCompress(bytes.data(), uint32_t(bytes.size()), &block, &size), 0);
  Bytes out(static_cast<uint8_t*>(block), static_cast<uint8_t*>(block) + size);
  SYS_MEM_FREE(block);
  return out;
}

bool allZero(const void* p) {
  const auto* b = static_cast<const uint8_t*>(p);
  for (int32_t i = 0; i < TIRAVIE_FRAME_BYTES; ++i)
    if (b[i]) return false;
  return true;
}

class Movie : public ::testing::Test {
 protected:
  void SetUp() override {
    tiravie::testing::reset();
    tiravie::testing::setKeep(tiravie::kDefaultKeep);
    base::testing::fileReset();
  }
  void TearDown() override {
    tiravie::testing::reset();
    base::testing::fileReset();
  }
  // Writes the archive, mounts it and opens the movie on it.
  void open(const packwriter::Archive& a) {
    ASSERT_EQ(a.write(path_), 0);
    ASSERT_EQ(SYS_FilePackOpen(path_.c_str()), 0) << errPeekLastError();
    ASSERT_EQ(unpack_init(path_.c_str()), 0) << errPeekLastError();
  }
  void openFrames(int count) {
    packwriter::Archive a;
    for (int k = 0; k < count; ++k) a.add(frameName(k), frame(k), packwriter::Store::compressed);
    open(a);
  }
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const std::string path_ = folder_.file("movie.dat");
};

TEST_F(Movie, FramesWrittenByTheArchiveToolReadBackByteForByte) {
  openFrames(4);
  EXPECT_EQ(tiravie::frameCount(), 4);
  const void* first = nullptr;
  for (int k : {0, 1, 3, 2, 0}) {
    pxBitmap b = unpack_frame(k);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(errPeekLastError(), 0);
    EXPECT_EQ(b->type, 0);
    EXPECT_EQ(b->subtype, 3);
    EXPECT_EQ(b->width, 512);
    EXPECT_EQ(b->height, 512);
    EXPECT_EQ(b->bits, 8);
    EXPECT_EQ(b->levels, 1);
    ASSERT_EQ(b->imagesize[0], 262144);
    EXPECT_EQ(std::memcmp(b->image[0], frame(k).data(), TIRAVIE_FRAME_BYTES), 0) << k;
    if (!first) first = b;
    EXPECT_EQ(b, first) << "one shared record";
  }
}

TEST_F(Movie, OpenRules) {
  EXPECT_EQ(unpack_init(""), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(unpack_init(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(unpack_init((path_ + ".missing").c_str()), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOTFOUND);

  // A file that exists but holds no mounted movie.
  packwriter::Archive other;
  other.add("something.txt", std::string_view("not a frame"));
  ASSERT_EQ(other.write(path_), 0);
  EXPECT_EQ(unpack_init(path_.c_str()), -1);
  EXPECT_NE(errGetLastError(), 0);
  EXPECT_EQ(tiravie::frameCount(), 0);
  std::remove(path_.c_str());

  openFrames(2);
  EXPECT_EQ(unpack_init(path_.c_str()), 0) << "a second open does nothing";
  EXPECT_EQ(tiravie::frameCount(), 2);
}

TEST_F(Movie, FramesThatDoNotExistAreZeroedWithError10) {
  // Before the movie is open the record is there, black.
  pxBitmap b = unpack_frame(0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  ASSERT_NE(b->image[0], nullptr);
  EXPECT_TRUE(allZero(b->image[0]));

  openFrames(3);
  for (int32_t n : {-1, 3, 4, INT_MAX, INT_MIN}) {
    ASSERT_NE(unpack_frame(1), nullptr);
    b = unpack_frame(n);
    EXPECT_EQ(errGetLastError(), SYS_ERR_ARG) << n;
    ASSERT_EQ(b->imagesize[0], 262144);
    EXPECT_TRUE(allZero(b->image[0])) << n;
  }
  b = unpack_frame(2);
  EXPECT_EQ(errGetLastError(), 0);
  EXPECT_EQ(std::memcmp(b->image[0], frame(2).data(), TIRAVIE_FRAME_BYTES), 0);
}

// Entries stored as they are (not flagged compressed, so mounting does not
// look at them), holding blocks the movie must refuse.
TEST_F(Movie, DamagedBlocksTable) {
  const Bytes good = blockOf(frame(5));
  Bytes shortFrame = blockOf(Bytes(1000, 7));
  Bytes longFrame = blockOf(Bytes(TIRAVIE_FRAME_BYTES + 1, 7));
  Bytes lying = good;  // header claims a longer stream than is stored
  const uint32_t more = uint32_t(good.size());
  std::memcpy(lying.data() + 4, &more, 4);
  Bytes claimsFrame = shortFrame;  // claims 262144 bytes, inflates to 1000
  const uint32_t full = TIRAVIE_FRAME_BYTES;
  std::memcpy(claimsFrame.data(), &full, 4);
  Bytes garbled = good;
  for (size_t i = 12; i < garbled.size(); i += 7) garbled[i] ^= 0x5A;
  Bytes raw = frame(5);  // pixels, not a block

  std::vector<std::pair<std::string, Bytes>> cases = {
      {"empty", {}}, {"short frame", shortFrame}, {"long frame", longFrame}, {"lying size", lying},
      {"claims a frame", claimsFrame}, {"garbled stream", garbled}, {"raw pixels", raw}};
  for (size_t n : {size_t(1), size_t(11), size_t(12), size_t(13), good.size() / 2, good.size() - 1})
    cases.push_back({"cut to " + std::to_string(n), Bytes(good.begin(), good.begin() + long(n))});

  packwriter::Archive a;
  a.add(frameName(0), good, packwriter::Store::plain);
  for (size_t i = 0; i < cases.size(); ++i) a.add(frameName(int(i + 1)), cases[i].second, packwriter::Store::plain);
  open(a);
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(std::memcmp(unpack_frame(0)->image[0], frame(5).data(), TIRAVIE_FRAME_BYTES), 0);
    pxBitmap b = unpack_frame(int32_t(i + 1));
    EXPECT_EQ(errGetLastError(), SYS_ERR_ZLIB) << cases[i].first;
    ASSERT_NE(b->image[0], nullptr);
    EXPECT_TRUE(allZero(b->image[0])) << cases[i].first;
    // Asked again it is still refused, not served from the kept frames.
    b = unpack_frame(int32_t(i + 1));
    EXPECT_EQ(errGetLastError(), SYS_ERR_ZLIB) << cases[i].first;
    EXPECT_TRUE(allZero(b->image[0])) << cases[i].first;
  }
}

TEST_F(Movie, KeptFramesAreShownTheSameAndSpareInflations) {
  openFrames(40);
  for (int keep : {0, 4, tiravie::kDefaultKeep}) {
    tiravie::testing::setKeep(keep);
    const int64_t before = tiravie::testing::inflations();
    // A fan of consecutive frames asked twice, as the film panels do.
    for (int round = 0; round < 2; ++round)
      for (int k = 10; k < 39; ++k) {
        pxBitmap b = unpack_frame(k);
        ASSERT_EQ(std::memcmp(b->image[0], frame(k).data(), TIRAVIE_FRAME_BYTES), 0) << keep << " " << k;
      }
    const int64_t spent = tiravie::testing::inflations() - before;
    EXPECT_EQ(spent, keep >= 29 ? 29 : 58) << keep;
  }
}

TEST_F(Movie, UnpackFramesFillsUpToTheFirstFrameThatDoesNotExist) {
  EXPECT_EQ(unpack_frames(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  tiravie_frames_t req{};
  EXPECT_EQ(unpack_frames(&req), nullptr) << "movie not open";
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);

  openFrames(3);
  req = {{2, 0, 1, 3, 0, 0, 0, 0, 0, 0}};
  txBitmap* r = unpack_frames(&req);
  ASSERT_NE(r, nullptr);
  for (int k = 0; k < 3; ++k) {
    ASSERT_NE(r[k].image[0], nullptr);
    EXPECT_EQ(r[k].imagesize[0], 262144);
    EXPECT_EQ(std::memcmp(r[k].image[0], frame(req.frame[k]).data(), TIRAVIE_FRAME_BYTES), 0) << k;
  }
  for (int k = 3; k < 10; ++k) EXPECT_EQ(r[k].image[0], nullptr) << k;
  // The records are the module's own: fetching a single frame leaves them.
  unpack_frame(0);
  EXPECT_EQ(std::memcmp(r[0].image[0], frame(2).data(), TIRAVIE_FRAME_BYTES), 0);
}

// The records handed out are the caller's to convert: a converter or a
// scale frees and replaces their pixels, and the movie's next answer is
// still whole (ASan sees any use of a freed frame buffer).
TEST_F(Movie, ConvertedRecordsLeaveTheCacheWhole) {
  openFrames(4);
  using Convert = int32_t (*)(pxBitmap);
  const Convert converters[] = {
      tx8to24,
      [](pxBitmap b) { return txScale(b, 128, 64); },
      [](pxBitmap b) { return tx24to32(b) + tx8to24(b); },
  };
  for (Convert convert : converters) {
    pxBitmap b = unpack_frame(1);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(convert(b), 0);
    b = unpack_frame(1);  // the kept frame
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bits, 8);
    EXPECT_EQ(b->width, TIRAVIE_SIDE);
    EXPECT_EQ(b->height, TIRAVIE_SIDE);
    EXPECT_EQ(b->imagesize[0], TIRAVIE_FRAME_BYTES);
    EXPECT_EQ(std::memcmp(b->image[0], frame(1).data(), TIRAVIE_FRAME_BYTES), 0);

    tiravie_frames_t req{{2, 1, -1, 0, 0, 0, 0, 0, 0, 0}};
    txBitmap* r = unpack_frames(&req);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(convert(&r[0]), 0);
    r = unpack_frames(&req);
    EXPECT_EQ(r[0].bits, 8);
    EXPECT_EQ(r[0].imagesize[0], TIRAVIE_FRAME_BYTES);
    EXPECT_EQ(std::memcmp(r[0].image[0], frame(2).data(), TIRAVIE_FRAME_BYTES), 0);
  }
}

// unpack_frames reusing the slot that unpack_frame's answer came from
// leaves that answer's pixels as they were.
TEST_F(Movie, UnpackFramesLeavesUnpackFramesAnswer) {
  openFrames(12);
  tiravie::testing::setKeep(2);
  pxBitmap b = unpack_frame(0);
  ASSERT_NE(b, nullptr);
  tiravie_frames_t req{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}};
  ASSERT_NE(unpack_frames(&req), nullptr);
  EXPECT_EQ(std::memcmp(b->image[0], frame(0).data(), TIRAVIE_FRAME_BYTES), 0);
}

// A stop of the base library and a new start in one process, as a second
// start of the show has: the stop released the movie pack's catalog and
// every block the movie held (records, kept frames, the archive's bytes),
// so after it the movie is closed, as in a fresh process, and the next open
// reads the archive mounted then. Each round writes the movie file anew
// under the same name with other frames and another count; the sanitizer
// build sees any use of a block of an earlier start.
bool movieAcrossStops() {
  for (int round = 0; round < 3; ++round) {
    if (SYS_BaseInit(0, 0, nullptr, nullptr) != 0) return false;
    // Before the open: a closed movie, answered with a black record.
    pxBitmap b = unpack_frame(0);
    if (!b || errGetLastError() != SYS_ERR_ARG || b->imagesize[0] != TIRAVIE_FRAME_BYTES || !allZero(b->image[0]) ||
        tiravie::frameCount() != 0) {
      std::fprintf(stderr, "round %d: the movie of the last start is still open\n", round);
      return false;
    }
    tiravie_frames_t req{{1, 0, 2, 0, 0, 0, 0, 0, 0, 0}};
    if (unpack_frames(&req) != nullptr || errGetLastError() != SYS_ERR_ARG) {
      std::fprintf(stderr, "round %d: the cache of the last start answered\n", round);
      return false;
    }

    const int count = 3 + round;
    const int shift = 7 * round;
    packwriter::Archive a;
    for (int k = 0; k < count; ++k) a.add(frameName(k), frame(k + shift), packwriter::Store::compressed);
    if (a.write("movie.dat") != 0 || SYS_FilePackOpen("movie.dat") != 0 || unpack_init("movie.dat") != 0) {
      std::fprintf(stderr, "round %d: the movie did not open (%d)\n", round, errPeekLastError());
      return false;
    }
    if (tiravie::frameCount() != count) {
      std::fprintf(stderr, "round %d: %d frames, not %d\n", round, tiravie::frameCount(), count);
      return false;
    }
    for (int k : {0, count - 1, 1, 0}) {
      b = unpack_frame(k);
      if (!b || errGetLastError() != 0 || std::memcmp(b->image[0], frame(k + shift).data(), TIRAVIE_FRAME_BYTES) != 0) {
        std::fprintf(stderr, "round %d: frame %d is not this start's\n", round, k);
        return false;
      }
    }
    txBitmap* r = unpack_frames(&req);
    for (int k = 0; r && k < 3; ++k)
      if (std::memcmp(r[k].image[0], frame(req.frame[k] + shift).data(), TIRAVIE_FRAME_BYTES) != 0) r = nullptr;
    if (!r) {
      std::fprintf(stderr, "round %d: the cache holds other frames\n", round);
      return false;
    }
    // The stop comes with records the caller converted, as the show leaves
    // its last uploaded frame.
    if (tx8to24(unpack_frame(1)) != 0 || tx8to24(&r[0]) != 0) return false;
    SYS_BaseDone();
  }
  return true;
}

TEST_F(Movie, AStopAndANewStartCloseTheMovieUntilItIsOpenedAgain) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_IN_EMPTY_PROCESS(movieAcrossStops);
}

}  // namespace
