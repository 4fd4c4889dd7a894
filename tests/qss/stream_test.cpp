// The Ogg Vorbis stream: its shape, the same samples from a loose file and
// from a packed archive, the seek table by byte and by time, chained files
// (from a file, from memory and through a pipe), a stream whose seek fails
// part way, whole-stream decoding, and files that are not Ogg Vorbis or are
// cut short.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <thread>

#include "qss/internal.h"
#include "qss_fixture.h"

namespace {

using qsstest::decodeFile;
using qsstest::decodeRest;
using qsstest::encodeChain;
using qsstest::encodeOgg;
using qsstest::Link;

class Stream : public qsstest::Scratch {};

struct Shape {
  int channels, rate;
  int64_t frames;
};

TEST_F(Stream, ReportsChannelsRateAndSizeOfTheFirstStream) {
  for (const Shape& c : {Shape{1, 44100, 20000}, Shape{2, 22050, 15000}, Shape{2, 44100, 3}}) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.rate << " Hz " << c.frames);
    std::string path = put("shape.ogg", encodeOgg(c.channels, c.rate, c.frames));
    Vorbis_p s = Vorbis_Open(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channels, c.channels);
    EXPECT_EQ(s->rate, c.rate);
    EXPECT_EQ(s->size, c.frames * c.channels * 2);
    EXPECT_EQ(Vorbis_Size(s), s->size);
    EXPECT_EQ(decodeRest(s).size() * 2, size_t(s->size));
    EXPECT_EQ(Vorbis_TellPos(s), s->size);
    Vorbis_Close(s);
  }
}

TEST_F(Stream, PackedAndLooseFilesGiveTheSameSamples) {
  std::vector<uint8_t> ogg = encodeOgg(2, 44100, 30000);
  std::string loose = put("track.ogg", ogg);
  packwriter::Archive plain, packed;
  plain.add("music\\plain.ogg", ogg, packwriter::Store::plain);
  packed.add("music\\packed.ogg", ogg, packwriter::Store::compressed);
  ASSERT_EQ(plain.write((root_ / "plain.pak").string()), 0);
  ASSERT_EQ(packed.write((root_ / "packed.pak").string()), 0);
  ASSERT_EQ(SYS_FilePackOpen((root_ / "plain.pak").string().c_str()), 0);
  ASSERT_EQ(SYS_FilePackOpen((root_ / "packed.pak").string().c_str()), 0);

  std::vector<int16_t> ref = decodeFile(loose);
  ASSERT_EQ(ref.size(), 30000u * 2);
  EXPECT_EQ(decodeFile("music\\plain.ogg"), ref);
  EXPECT_EQ(decodeFile("music\\packed.ogg"), ref);

  // Seeking works through the archive's entry and over the bytes in memory
  // as through the loose file.
  for (Vorbis_p s : {Vorbis_Open("music\\packed.ogg"), qss::openMemoryStream(ogg)}) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(decodeRest(s), ref);
    ASSERT_EQ(Vorbis_SeekPos(s, 40000), 0);
    std::vector<int16_t> rest = decodeRest(s);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), ref.begin() + 20000));
    Vorbis_Close(s);
  }
}

struct ByteSeek {
  int channels;
  int32_t bytes;
  int64_t sample;  // per channel; -1: the seek fails and the stream stays
};

TEST_F(Stream, SeekByByteGoesToBytesOverChannelsHalved) {
  const int64_t frames = 12000;
  std::vector<uint8_t> mono = encodeOgg(1, 44100, frames), stereo = encodeOgg(2, 44100, frames);
  std::string paths[3] = {"", put("mono.ogg", mono), put("stereo.ogg", stereo)};
  const ByteSeek cases[] = {
      {2, 0, 0},     {2, 1000, 250},  {2, 1001, 250}, {2, 1003, 250}, {2, 4, 1},
      {1, 1000, 500}, {1, 1001, 500}, {1, 3, 1},      {2, -4, -1},     {2, 48000, 12000},
      {2, 48004, -1},
  };
  for (const ByteSeek& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch, byte " << c.bytes);
    std::vector<int16_t> ref = decodeFile(paths[c.channels]);
    Vorbis_p s = Vorbis_Open(paths[c.channels].c_str());
    ASSERT_NE(s, nullptr);
    std::vector<char> skip(400);
    ASSERT_GT(Vorbis_Read(s, skip.data(), int32_t(skip.size())), 0);
    const int64_t before = Vorbis_TellPos(s);
    const int32_t r = Vorbis_SeekPos(s, c.bytes);
    if (c.sample < 0) {
      EXPECT_NE(r, 0);
      EXPECT_EQ(Vorbis_TellPos(s), before);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(Vorbis_TellPos(s), c.sample * c.channels * 2);
      std::vector<int16_t> rest = decodeRest(s);
      ASSERT_EQ(rest.size(), ref.size() - size_t(c.sample * c.channels));
      EXPECT_TRUE(std::equal(rest.begin(), rest.end(), ref.begin() + c.sample * c.channels));
    }
    Vorbis_Close(s);
  }
}

TEST_F(Stream, SeekByTimeGoesToTheSecondsInSinglePrecision) {
  const int rate = 8000;
  std::string path = put("long.ogg", encodeOgg(2, rate, 8 * rate));
  std::vector<int16_t> ref = decodeFile(path);
  for (int32_t ms : {7742, 0, 1, 3999, 7999}) {
    SCOPED_TRACE(ms);
    Vorbis_p s = Vorbis_Open(path.c_str());
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(Vorbis_SeekTime(s, ms), 0);
    const double seconds = double(float(ms) * 0.001f);
    EXPECT_NEAR(Vorbis_TellTime(s), seconds, 1.0 / rate);
    const int64_t at = Vorbis_TellPos(s) / 2;  // int16 values from the start
    EXPECT_NEAR(double(at) / 2 / rate, seconds, 1.0 / rate);
    std::vector<int16_t> rest = decodeRest(s);
    ASSERT_EQ(rest.size(), ref.size() - size_t(at));
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), ref.begin() + at));
    Vorbis_Close(s);
  }
  Vorbis_p s = Vorbis_Open(path.c_str());
  ASSERT_NE(s, nullptr);
  EXPECT_NE(Vorbis_SeekTime(s, 9000), 0) << "beyond the end";
  EXPECT_NE(Vorbis_SeekTime(s, -5), 0);
  Vorbis_Close(s);
}

// Chained files. A chain is read up to its first link of another layout
// than the first link's, so it behaves as the file of its leading links of
// that layout alone, which is the reference here.
struct Chain {
  const char* what;
  std::vector<Link> links;
  size_t run;  // the leading links in the first one's layout
};

// The short links hold their sound in one page, the longer ones in two.
const Chain kChains[] = {
    {"stereo 44100, then mono 22050", {{2, 44100, 22050}, {1, 22050, 11025}}, 1},
    {"mono 22050, then stereo 44100", {{1, 22050, 66150}, {2, 44100, 22050}}, 1},
    {"two stereo 44100, then mono 22050", {{2, 44100, 66150}, {2, 44100, 22050}, {1, 22050, 11025}}, 2},
    {"stereo, mono, stereo at one rate", {{2, 44100, 22050}, {1, 44100, 22050}, {2, 44100, 22050}}, 1},
    {"stereo at 44100, then at 22050", {{2, 44100, 44100}, {2, 22050, 22050}}, 1},
};

std::vector<uint8_t> chainBytes(const Chain& c, size_t links) { return encodeChain(std::span(c.links).first(links)); }

int64_t runFrames(const Chain& c) {
  int64_t frames = 0;
  for (size_t i = 0; i < c.run; ++i) frames += c.links[i].frames;
  return frames;
}

TEST_F(Stream, AChainIsReadUpToItsFirstLinkOfAnotherLayout) {
  for (const Chain& c : kChains) {
    SCOPED_TRACE(c.what);
    const Link& first = c.links[0];
    const std::vector<uint8_t> whole = chainBytes(c, c.links.size());
    const std::vector<int16_t> ref = decodeFile(put("lead.ogg", chainBytes(c, c.run)));
    ASSERT_EQ(ref.size(), size_t(runFrames(c) * first.channels));
    for (Vorbis_p s : {Vorbis_Open(put("chain.ogg", whole).c_str()), qss::openMemoryStream(whole)}) {
      ASSERT_NE(s, nullptr);
      EXPECT_EQ(s->channels, first.channels);
      EXPECT_EQ(s->rate, first.rate);
      EXPECT_EQ(s->size, int64_t(ref.size()) * 2);
      EXPECT_EQ(Vorbis_Size(s), s->size);
      EXPECT_EQ(decodeRest(s), ref);
      EXPECT_EQ(Vorbis_TellPos(s), s->size);
      EXPECT_NEAR(Vorbis_TellTime(s), double(runFrames(c)) / first.rate, 1e-9);
      char more[64];
      EXPECT_EQ(Vorbis_Read(s, more, sizeof more), 0) << "the end stays the end";
      EXPECT_EQ(Vorbis_TellPos(s), s->size);

      // Back at the start the same samples again, whole.
      ASSERT_EQ(Vorbis_SeekPos(s, 0), 0);
      auto* all = static_cast<int16_t*>(Vorbis_Decode(s));
      ASSERT_NE(all, nullptr);
      EXPECT_EQ(SYS_MemSize(all), s->size);
      EXPECT_TRUE(std::equal(ref.begin(), ref.end(), all));
      SYS_MEM_FREE(all);
      Vorbis_Close(s);
    }
  }
  EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
}

struct ChainSeek {
  bool byTime;
  int32_t at;  // bytes or milliseconds
};

// Every seek, by byte or by time, before, at and past the end of the run,
// into the next link and past the whole file, gives in the chain the result,
// the position and the samples that it gives in the leading links alone.
TEST_F(Stream, SeeksInAChainGoAsInItsLeadingLinksAlone) {
  for (const Chain& c : kChains) {
    SCOPED_TRACE(c.what);
    const std::string whole = put("chain.ogg", chainBytes(c, c.links.size()));
    const std::string lead = put("lead.ogg", chainBytes(c, c.run));
    const int32_t frameBytes = 2 * c.links[0].channels;
    const int32_t end = int32_t(runFrames(c)) * frameBytes;
    const int32_t endMs = int32_t(runFrames(c) * 1000 / c.links[0].rate);
    std::vector<ChainSeek> seeks;
    for (int32_t at : {0, end / 2, end - frameBytes, end, end + frameBytes, end + 1000 * frameBytes, INT32_MAX})
      seeks.push_back({false, at});
    for (int32_t at : {0, endMs / 2, endMs - 1, endMs, endMs + 1, endMs + 100, endMs + 60000})
      seeks.push_back({true, at});
    for (const ChainSeek& k : seeks) {
      SCOPED_TRACE(testing::Message() << (k.byTime ? "ms " : "byte ") << k.at);
      Vorbis_p streams[2] = {Vorbis_Open(whole.c_str()), Vorbis_Open(lead.c_str())};
      int32_t result[2];
      int64_t before[2], after[2];
      std::vector<int16_t> rest[2];
      for (int i = 0; i < 2; ++i) {
        Vorbis_p s = streams[i];
        ASSERT_NE(s, nullptr);
        std::vector<char> skip(400);
        ASSERT_GT(Vorbis_Read(s, skip.data(), int32_t(skip.size())), 0);
        before[i] = Vorbis_TellPos(s);
        result[i] = k.byTime ? Vorbis_SeekTime(s, k.at) : Vorbis_SeekPos(s, k.at);
        after[i] = Vorbis_TellPos(s);
        rest[i] = decodeRest(s);
        EXPECT_EQ(Vorbis_TellPos(s), end);
        Vorbis_Close(s);
      }
      if (!k.byTime && k.at > end) {
        EXPECT_NE(result[0], 0) << "past the end of the run";
        EXPECT_EQ(after[0], before[0]) << "a failed seek leaves the stream where it was";
      }
      EXPECT_EQ(result[0], result[1]);
      EXPECT_EQ(before[0], before[1]);
      EXPECT_EQ(after[0], after[1]);
      EXPECT_EQ(rest[0], rest[1]);
    }
  }
}

// Both links of a chain of one layout are read, the first one too when its
// sound lies in one page.
TEST_F(Stream, AChainOfOneLayoutPlaysThroughAllItsLinks) {
  for (int64_t firstFrames : {22050, 66150}) {
    SCOPED_TRACE(firstFrames);
    const Link links[] = {{2, 44100, firstFrames}, {2, 44100, 44100}};
    const std::string path = put("chain.ogg", encodeChain(links));
    std::vector<int16_t> ref = decodeFile(put("first.ogg", encodeChain(std::span(links).first(1))));
    const std::vector<int16_t> second = decodeFile(put("second.ogg", encodeChain(std::span(links).last(1))));
    ref.insert(ref.end(), second.begin(), second.end());
    const int64_t frames = firstFrames + 44100;
    ASSERT_EQ(ref.size(), size_t(frames) * 2);

    Vorbis_p s = Vorbis_Open(path.c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, frames * 4);
    EXPECT_EQ(decodeRest(s), ref);
    EXPECT_NEAR(Vorbis_TellTime(s), double(frames) / 44100, 1e-9);
    // Seeks reach into the second link.
    ASSERT_EQ(Vorbis_SeekPos(s, int32_t(firstFrames + 1000) * 4), 0);
    std::vector<int16_t> rest = decodeRest(s);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), ref.begin() + (firstFrames + 1000) * 2, ref.end()));
    ASSERT_EQ(Vorbis_SeekTime(s, int32_t(firstFrames * 1000 / 44100) + 200), 0);
    EXPECT_NEAR(Vorbis_TellTime(s), double(firstFrames) / 44100 + 0.2, 1.0 / 44100);
    Vorbis_Close(s);
  }
}

// A named pipe that a thread of the test fills with the bytes: a stream
// opened over it cannot seek, so the decoder meets each link's layout only
// when it reaches it. SIGPIPE is blocked in the writer, so that a reader
// that stops early makes its write fail instead.
class PipeFeed {
 public:
  PipeFeed(std::string path, std::vector<uint8_t> bytes) : path_(std::move(path)) {
    made_ = mkfifo(path_.c_str(), 0600) == 0;
    if (made_) writer_ = std::thread([this, bytes = std::move(bytes)] { feed(bytes); });
  }
  ~PipeFeed() {
    if (!made_) return;
    // A reader that never came would leave the writer waiting in its open.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    writer_.join();
    if (fd >= 0) ::close(fd);
    ::unlink(path_.c_str());
  }
  PipeFeed(const PipeFeed&) = delete;
  PipeFeed& operator=(const PipeFeed&) = delete;
  bool made() const { return made_; }

 private:
  void feed(const std::vector<uint8_t>& bytes) {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
    const int fd = ::open(path_.c_str(), O_WRONLY);
    if (fd < 0) return;
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::close(fd);
  }

  std::string path_;
  bool made_ = false;
  std::thread writer_;
};

TEST_F(Stream, AChainThroughAPipeIsReadUpToItsFirstLinkOfAnotherLayout) {
  for (const Chain& c : kChains) {
    SCOPED_TRACE(c.what);
    const std::vector<int16_t> ref = decodeFile(put("lead.ogg", chainBytes(c, c.run)));
    PipeFeed pipe(abs("chain.pipe"), chainBytes(c, c.links.size()));
    ASSERT_TRUE(pipe.made());
    Vorbis_p s = Vorbis_Open(abs("chain.pipe").c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channels, c.links[0].channels);
    EXPECT_EQ(s->rate, c.links[0].rate);
    EXPECT_EQ(decodeRest(s, true), ref);
    char more[64];
    EXPECT_EQ(Vorbis_Read(s, more, sizeof more), 0) << "the end stays the end";
    EXPECT_NE(Vorbis_SeekPos(s, 0), 0) << "a pipe cannot seek";
    Vorbis_Close(s);
  }
  EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
}

// The tells of a stream that holds no place: their error values, with the
// last-error word clear.
void expectNoPlace(Vorbis_p s, const char* when) {
  SCOPED_TRACE(when);
  errSetLastError(77);
  EXPECT_EQ(Vorbis_TellPos(s), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NONE);
  EXPECT_EQ(Vorbis_TellTime(s), VORBIS_NO_TIME);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NONE);
}

// The chain the fuzzer found: its open seeks to the first sample, which
// fails part way and leaves the decoder with no position. Through the
// fuzzer's sequence (reads, a seek by byte, one by time, the tells), from a
// file and from memory, the stream reads as ended and tells no place; the
// decoder is never asked for a time it cannot give.
TEST_F(Stream, AStreamThatLostItsPlaceOnOpenReadsAsEndedAndTellsNone) {
  const std::vector<uint8_t> bytes = qsstest::chainZero();
  const std::string path = put("zero.ogg", bytes);
  base::testing::logReset();
  ASSERT_EQ(SYS_DbgLogFile("qss.log"), 0);
  SYS_DbgSetFlag(SYS_DBG_FILE);
  liveBlocks_ = base::testing::memLiveCount();
  for (Vorbis_p s : {Vorbis_Open(path.c_str()), qss::openMemoryStream(bytes)}) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->channels, 2);
    EXPECT_EQ(s->rate, 22050);
    EXPECT_EQ(s->size, 0);
    std::vector<char> block(QSS_BLOCK_BYTES);
    expectNoPlace(s, "opened");
    EXPECT_EQ(Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES), 0);
    EXPECT_NE(Vorbis_SeekPos(s, 1000), 0);
    EXPECT_EQ(Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES), 0);
    EXPECT_NE(Vorbis_SeekTime(s, 20), 0);
    EXPECT_EQ(Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES), 0);
    expectNoPlace(s, "after the refused seeks");
    EXPECT_NE(Vorbis_SeekPos(s, 0), 0) << "the decoder cannot find the first sample";
    EXPECT_EQ(Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES), 0);
    expectNoPlace(s, "after a seek the decoder failed");
    EXPECT_EQ(Vorbis_Size(s), 0);
    Vorbis_Close(s);
  }
  EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
  base::testing::logReset();
  const std::string log = filetest::readAll("qss.log");
  const char* line = "seeked()] ! a seek failed part way (-129): the stream has lost its place and reads as ended";
  EXPECT_NE(log.find(line), std::string::npos) << log;
}

// A stream that held its place loses it where a seek fails part way: it
// reads as ended and tells no place, a seek it refuses itself leaves it so,
// and a good seek gives it a place again, from which it reads as before.
TEST_F(Stream, ASeekThatFailsPartWayLosesThePlaceUntilAGoodSeek) {
  const int64_t frames = 20000;
  const Link good[] = {{2, 44100, frames}};
  const std::vector<uint8_t> lead = encodeChain(good), whole = qsstest::withChainZeroBehind(lead);
  const std::vector<int16_t> ref = decodeFile(put("lead.ogg", lead));
  ASSERT_EQ(ref.size(), size_t(frames) * 2);
  const int32_t end = int32_t(frames) * 4;
  for (Vorbis_p s : {Vorbis_Open(put("lost.ogg", whole).c_str()), qss::openMemoryStream(whole)}) {
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, end);
    std::vector<char> block(4000);
    ASSERT_GT(Vorbis_Read(s, block.data(), int32_t(block.size())), 0);
    EXPECT_GT(Vorbis_TellPos(s), 0);
    EXPECT_GT(Vorbis_TellTime(s), 0.0);
    EXPECT_NE(Vorbis_SeekPos(s, end), 0) << "the run's end is looked for in the empty links";
    expectNoPlace(s, "lost");
    EXPECT_EQ(Vorbis_Read(s, block.data(), int32_t(block.size())), 0);
    EXPECT_NE(Vorbis_SeekPos(s, end + 4), 0);
    EXPECT_NE(Vorbis_SeekTime(s, 60000), 0);
    expectNoPlace(s, "after a read and refused seeks");
    // A seek by byte and one by time each give it a place again, which the
    // decoder left to itself would refuse within the link it lost its way in.
    ASSERT_EQ(Vorbis_SeekPos(s, 40000), 0);
    EXPECT_EQ(Vorbis_TellPos(s), 40000);
    std::vector<int16_t> rest = decodeRest(s);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), ref.begin() + 20000, ref.end()));
    EXPECT_EQ(rest.size(), ref.size() - 20000);
    EXPECT_NE(Vorbis_SeekPos(s, end), 0);
    expectNoPlace(s, "lost again");
    ASSERT_EQ(Vorbis_SeekTime(s, 0), 0);
    EXPECT_EQ(Vorbis_TellPos(s), 0);
    EXPECT_EQ(Vorbis_TellTime(s), 0.0);
    EXPECT_EQ(decodeRest(s), ref);
    EXPECT_EQ(Vorbis_TellPos(s), end);
    Vorbis_Close(s);
  }
  EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
}

// A stream whose later pages jump far ahead, as a damaged or hostile file's
// may: its samples are the file's own, and its tells follow the positions
// the pages give, the byte position held at the 64-bit limit.
struct Jump {
  int64_t samples;  // added to the granule positions of the later pages
  int64_t endBytes;
};

TEST_F(Stream, PagesThatJumpFarAheadAreTold) {
  const int64_t frames = 200000;  // about 4.5 s, five audio pages
  const std::vector<uint8_t> plain = encodeOgg(2, 44100, frames);
  const std::vector<int16_t> ref = decodeFile(put("plain.ogg", plain));
  const int64_t seconds = 1600000000;  // about 51 years: 1.6e12 ms
  for (const Jump& c : {Jump{seconds * 44100, (frames + seconds * 44100) * 4}, Jump{int64_t(1) << 62, INT64_MAX}}) {
    SCOPED_TRACE(c.samples);
    Vorbis_p s = Vorbis_Open(put("jump.ogg", qsstest::withGranulesJumped(plain, frames / 2, c.samples)).c_str());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, INT32_MAX) << "the last page's position, cut to 32 bits";
    EXPECT_EQ(decodeRest(s), ref);
    EXPECT_EQ(Vorbis_TellPos(s), c.endBytes);
    EXPECT_DOUBLE_EQ(Vorbis_TellTime(s), double(frames + c.samples) / 44100);
    Vorbis_Close(s);
  }
}

TEST_F(Stream, DecodeReturnsTheRestOfTheStreamInOneTaggedBuffer) {
  std::string path = put("d.ogg", encodeOgg(1, 22050, 10000));
  std::vector<int16_t> ref = decodeFile(path);
  Vorbis_p s = Vorbis_Open(path.c_str());
  ASSERT_NE(s, nullptr);
  auto* all = static_cast<int16_t*>(Vorbis_Decode(s));
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(SYS_MemSize(all), s->size);
  EXPECT_TRUE(std::equal(ref.begin(), ref.end(), all));
  SYS_MEM_FREE(all);

  // From the middle: the rest, then zeros up to the whole size.
  ASSERT_EQ(Vorbis_SeekPos(s, 8000), 0);
  all = static_cast<int16_t*>(Vorbis_Decode(s));
  ASSERT_NE(all, nullptr);
  EXPECT_TRUE(std::equal(ref.begin() + 4000, ref.end(), all));
  EXPECT_TRUE(std::all_of(all + ref.size() - 4000, all + ref.size(), [](int16_t v) { return v == 0; }));
  SYS_MEM_FREE(all);
  Vorbis_Close(s);
  EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
}

TEST_F(Stream, AFileThatIsNotOggVorbisFailsWithOneAndIsClosed) {
  std::vector<uint8_t> text(5000, 'x');
  std::vector<uint8_t> ogg = encodeOgg(2, 44100, 5000);
  std::vector<uint8_t> badHeader = ogg;
  badHeader[0] = 'X';
  std::vector<uint8_t> onlyCapture(ogg.begin(), ogg.begin() + 4);
  const std::vector<uint8_t> cases[] = {text, badHeader, onlyCapture, {}};
  for (const auto& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    std::string path = put("bad.ogg", bytes);
    const size_t fds = qsstest::openFds();
    errSetLastError(77);
    EXPECT_EQ(Vorbis_Open(path.c_str()), nullptr);
    EXPECT_EQ(errGetLastError(), SYS_ERR_NOTFOUND);
    EXPECT_EQ(qsstest::openFds(), fds);
  }
  EXPECT_EQ(Vorbis_Open("no such file.ogg"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOTFOUND);
  EXPECT_EQ(Vorbis_Open(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOTFOUND);
  EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
}

// The count the fixture checks after every test: one decoder for each
// stream that opened, from a file or from memory, none for one that did
// not, and none left once the streams are closed.
TEST_F(Stream, EachOpenStreamHoldsOneDecoderUntilItIsClosed) {
  const std::vector<uint8_t> ogg = encodeOgg(2, 44100, 5000);
  std::vector<uint8_t> bad = ogg;
  bad[0] = 'X';
  const int32_t before = qss::testing::openDecoders();
  Vorbis_p fromFile = Vorbis_Open(put("good.ogg", ogg).c_str());
  Vorbis_p fromMemory = qss::openMemoryStream(ogg);
  ASSERT_NE(fromFile, nullptr);
  ASSERT_NE(fromMemory, nullptr);
  EXPECT_EQ(qss::testing::openDecoders(), before + 2);
  EXPECT_EQ(Vorbis_Open(put("bad.ogg", bad).c_str()), nullptr);
  EXPECT_EQ(qss::openMemoryStream(bad), nullptr);
  EXPECT_EQ(qss::testing::openDecoders(), before + 2);
  Vorbis_Close(fromFile);
  Vorbis_Close(fromMemory);
  EXPECT_EQ(qss::testing::openDecoders(), before);
}

// Reads, seeks and decodes what opened; a stream that did not open failed
// with 1.
void tryStream(Vorbis_p s) {
  if (!s) {
    EXPECT_EQ(errGetLastError(), SYS_ERR_NOTFOUND);
    return;
  }
  EXPECT_GE(s->size, 0);
  std::vector<char> block(QSS_BLOCK_BYTES);
  int64_t total = 0;
  for (int32_t n; (n = Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES)) != 0 && total < 100 * QSS_BLOCK_BYTES;)
    if (n > 0) total += n;
  Vorbis_SeekPos(s, 0);
  Vorbis_SeekTime(s, 100);
  void* all = Vorbis_Decode(s);
  SYS_MEM_FREE(all);
  Vorbis_Close(s);
}

TEST_F(Stream, EveryTruncationAndCorruptionFailsOrDecodesWithinTheStream) {
  std::vector<uint8_t> ogg = encodeOgg(2, 44100, 9000);
  const size_t step = ogg.size() / 97 + 1;
  // Each input is read from a file and from memory.
  auto tryBytes = [&](const std::vector<uint8_t>& bytes) {
    tryStream(Vorbis_Open(put("cut.ogg", bytes).c_str()));
    tryStream(qss::openMemoryStream(bytes));
  };
  for (size_t cut = 0; cut < ogg.size(); cut += step) tryBytes(std::vector<uint8_t>(ogg.begin(), ogg.begin() + cut));
  for (size_t at = 0; at < ogg.size(); at += step) {
    std::vector<uint8_t> bent = ogg;
    bent[at] ^= 0x5a;
    tryBytes(bent);
  }
  EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
}

TEST_F(Stream, CallsWithoutAStreamFailWithTen) {
  char buf[8];
  EXPECT_EQ(Vorbis_Read(nullptr, buf, 8), -1);
  EXPECT_EQ(Vorbis_SeekPos(nullptr, 0), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(Vorbis_SeekTime(nullptr, 0), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(Vorbis_TellPos(nullptr), -1);
  EXPECT_EQ(Vorbis_TellTime(nullptr), -1.0);
  EXPECT_EQ(Vorbis_Size(nullptr), -1);
  EXPECT_EQ(Vorbis_Decode(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  Vorbis_Close(nullptr);
}

}  // namespace
