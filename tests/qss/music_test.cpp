// Music playback. The Audio* suites play through OpenAL Soft's loopback
// device and advance its mixer themselves, so what the player queued is
// compared sample by sample with a reference decode of the same file; the
// null backend gets a smoke run. The other suites need no device.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "qss_fixture.h"
#include "tests/base/foundation_fixture.h"

namespace {

using qsstest::decodeFile;
using qsstest::encodeOgg;
using qsstest::kBlockFrames;
using qsstest::render;
using qsstest::sourceInt;
using qsstest::waitFor;

// The refill the tests put in the handle: counts the refills begun and
// done, and can be held back, so that a test can let the source run dry or
// act while the player waits inside a refill.
std::atomic<int> gFills{0};
std::atomic<int> gEntered{0};
std::atomic<bool> gHold{false};

int32_t countingFill(QSS_Music_p m, uint32_t buffer) {
  gEntered.fetch_add(1);
  while (gHold.load()) SYS_Sleep(1);
  const int32_t n = _QSS_MusicFill(m, buffer);
  gFills.fetch_add(1);
  return n;
}

// The largest difference between what was heard (from frame `from` of the
// track on, shifted by the mixer's delay) and the reference; the loopback
// mixer passes 16-bit stereo through within a step of rounding.
int maxDiff(const std::vector<int16_t>& heard, size_t delay, const std::vector<int16_t>& ref, size_t heardFrom,
            size_t refFrom, size_t frames) {
  int worst = 0;
  for (size_t i = 0; i < frames * 2; ++i) {
    const size_t h = (heardFrom + delay) * 2 + i, r = refFrom * 2 + i;
    if (h >= heard.size() || r >= ref.size()) return 1 << 20;
    worst = std::max(worst, std::abs(heard[h] - ref[r]));
  }
  return worst;
}

// The mixer's output delay in frames, found from the start of playback.
size_t findDelay(const std::vector<int16_t>& heard, const std::vector<int16_t>& ref) {
  for (size_t d = 0; d < 1024; ++d)
    if (maxDiff(heard, d, ref, 0, 0, 2048) <= 2) return d;
  ADD_FAILURE() << "playback does not match the reference";
  return 0;
}

// Samples that dither can leave in silence.
bool quiet(std::vector<int16_t>::const_iterator from, std::vector<int16_t>::const_iterator to) {
  return std::all_of(from, to, [](int16_t v) { return std::abs(v) <= 2; });
}

// A rising tone: it never repeats itself, unlike the test tone, so sound
// from one place of the track cannot pass for sound from another.
float sweepTone(int64_t i, int c) {
  const double t = double(i) / 44100;
  return float(0.3 * std::sin(2 * M_PI * ((180.0 + 30.0 * c) * t + 25.0 * t * t)));
}

class AudioMusic : public qsstest::Scratch {
 protected:
  static constexpr int32_t kSlack = 1024;
  void SetUp() override {
    Scratch::SetUp();
    qss::setDeviceFactory(&qsstest::kLoopback);
    ASSERT_EQ(QSS_Init(0x203), 0);
    ASSERT_NE(qss::currentDevice(), nullptr);
    gFills = 0;
    gEntered = 0;
    gHold = false;
  }
  void TearDown() override {
    gHold = false;
    if (m_) {
      EXPECT_EQ(QSS_FreeMusic(m_), 0);
    }
    QSS_Done();
    qss::setDeviceFactory(nullptr);
    EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
    Scratch::TearDown();
  }

  // A stereo 44100 Hz track of the given length, opened as a handle with the
  // counting refill; the sweep instead of the test tone where a test must
  // tell sound from one place of the track from sound from another.
  void open(int64_t frames, int32_t loop = 0, bool sweep = false) {
    openFile(sweep ? encodeOgg(2, 44100, frames, sweepTone) : encodeOgg(2, 44100, frames), loop);
    ref_ = decodeFile(path_);
    ASSERT_EQ(ref_.size(), size_t(frames) * 2);
  }

  // A chain of a stereo 44100 Hz link of the given length and a mono
  // 22050 Hz one, opened as a handle with the counting refill; the
  // reference is the first link alone.
  void openChain(int64_t frames, int32_t loop) {
    const qsstest::Link links[] = {{2, 44100, frames}, {1, 22050, 11025}};
    ref_ = decodeFile(put("first.ogg", qsstest::encodeChain(std::span(links).first(1))));
    ASSERT_EQ(ref_.size(), size_t(frames) * 2);
    openFile(qsstest::encodeChain(links), loop);
  }

  // Writes the file and opens a handle over it with the counting refill.
  void openFile(const std::vector<uint8_t>& bytes, int32_t loop) {
    path_ = put("music.ogg", bytes);
    reopen(loop);
  }

  // A new handle over the file the test wrote, with the counting refill.
  void reopen(int32_t loop = 0) {
    m_ = QSS_NewMusic(0, path_.c_str(), 0);
    ASSERT_NE(m_, nullptr);
    m_->fill = countingFill;
    ASSERT_EQ(QSS_SetMusicLoop(m_, loop), 0);
  }

  // Starts the player and waits for its prefill (four refills, or fewer
  // for a stream shorter than the queue).
  void play(int fills = 4) {
    gFills = 0;
    ASSERT_EQ(QSS_PlayMusic(m_), 0);
    ASSERT_TRUE(waitFor([&] { return gFills >= fills; }));
    ASSERT_TRUE(waitFor([&] { return sourceInt(m_->source, AL_SOURCE_STATE) == AL_PLAYING; }));
  }

  // Mixes frames and waits until the player has taken back every buffer
  // the source finished with. The first call mixes a little more, so that
  // the mixer's delay is covered and n blocks heard are n blocks played.
  // While the stream goes on the queue is full again afterwards.
  void hear(int32_t frames, bool refilled = true) {
    std::vector<int16_t> out = render(frames + (heard_.empty() ? kSlack : 0));
    heard_.insert(heard_.end(), out.begin(), out.end());
    ASSERT_TRUE(waitFor([&] {
      return sourceInt(m_->source, AL_BUFFERS_PROCESSED) == 0 &&
             (!refilled || sourceInt(m_->source, AL_BUFFERS_QUEUED) == QSS_BUFFERS);
    }));
  }

  // Plays the queue to its end while the refill is held back; returns what
  // was heard. The source has stopped.
  std::vector<int16_t> runDry() {
    play();
    gHold = true;
    std::vector<int16_t> out = render(5 * kBlockFrames);
    EXPECT_EQ(sourceInt(m_->source, AL_SOURCE_STATE), AL_STOPPED);
    return out;
  }

  // The paused handle is not heard and its source does not play; the pause
  // toggle then resumes it and the source plays again.
  void expectHeldThenResume() {
    std::vector<int16_t> held = render(kBlockFrames);
    EXPECT_TRUE(quiet(held.begin(), held.end())) << "a paused handle is not heard";
    EXPECT_NE(sourceInt(m_->source, AL_SOURCE_STATE), AL_PLAYING);
    EXPECT_EQ(QSS_GetMusicState(m_), QSS_PAUSED);
    ASSERT_EQ(QSS_PauseMusic(m_), 0);
    EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
    ASSERT_TRUE(waitFor([&] { return sourceInt(m_->source, AL_SOURCE_STATE) == AL_PLAYING; }));
  }

  // A fresh stream after the given requests, carried out as the player
  // carries them out (the byte request first): the rest of its sound, and
  // its position in PCM bytes.
  struct Sought {
    std::vector<int16_t> pcm;
    int64_t pos = 0;
  };
  Sought soughtFrom(int32_t bytes, int32_t ms) {
    Sought sought;
    Vorbis_p s = Vorbis_Open(path_.c_str());
    EXPECT_NE(s, nullptr);
    if (!s) return sought;
    if (bytes != QSS_NO_REQUEST) {
      EXPECT_EQ(Vorbis_SeekPos(s, bytes), 0);
    }
    if (ms != QSS_NO_REQUEST) {
      EXPECT_EQ(Vorbis_SeekTime(s, ms), 0);
    }
    sought.pos = Vorbis_TellPos(s);
    sought.pcm = qsstest::decodeRest(s);
    Vorbis_Close(s);
    return sought;
  }

  // Waits until the player has carried out the requests: both are taken,
  // the queue is full again from the new place (the refills since the
  // count `fills` was read include the four of the new queue), and the
  // source plays, or, on a paused handle, waits at its start. With `pos`
  // the decoder has also reached the new place and four blocks past it;
  // until it has, an earlier request of a pair may be what the queue holds.
  void awaitRequeue(int fills, std::optional<int64_t> pos, ALint state = AL_PLAYING) {
    ASSERT_TRUE(waitFor([&] {
      return m_->seekBytes == QSS_NO_REQUEST && m_->seekMs == QSS_NO_REQUEST && gFills >= fills + QSS_BUFFERS &&
             (!pos || QSS_GetMusicPos(m_) == *pos + 4 * QSS_BLOCK_BYTES) &&
             sourceInt(m_->source, AL_BUFFERS_QUEUED) == QSS_BUFFERS &&
             sourceInt(m_->source, AL_SOURCE_STATE) == state;
    })) << "position " << QSS_GetMusicPos(m_) << ", refills " << gFills - fills << ", queued "
        << sourceInt(m_->source, AL_BUFFERS_QUEUED) << ", source state " << std::hex
        << sourceInt(m_->source, AL_SOURCE_STATE);
  }

  std::string path_;
  std::vector<int16_t> ref_, heard_;
  QSS_Music_p m_ = nullptr;
};

TEST_F(AudioMusic, PlaysPausesStopsAndFrees) {
  open(10 * kBlockFrames);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_STOPPED);
  play();
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
  EXPECT_EQ(sourceInt(m_->source, AL_BUFFERS_QUEUED), 4);
  EXPECT_EQ(QSS_GetMusicPos(m_), 4 * QSS_BLOCK_BYTES) << "the decoder runs the queue ahead of the ear";
  EXPECT_EQ(QSS_GetMusicTime(m_), 4 * kBlockFrames * 1000 / 44100);
  EXPECT_EQ(QSS_PlayMusic(m_), 0) << "playing again starts no second player";

  for (int i = 0; i < 3; ++i) hear(kBlockFrames);
  EXPECT_EQ(gFills, 7);
  const size_t delay = findDelay(heard_, ref_);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 3 * kBlockFrames - delay), 2);

  ASSERT_EQ(QSS_PauseMusic(m_), 0);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PAUSED);
  EXPECT_EQ(sourceInt(m_->source, AL_SOURCE_STATE), AL_PAUSED);
  std::vector<int16_t> silence = render(kBlockFrames);
  EXPECT_TRUE(quiet(silence.begin() + 2048, silence.end()));
  SYS_Sleep(60);
  EXPECT_EQ(gFills, 7) << "a paused source plays nothing, so nothing is refilled";
  // Playing a paused handle resumes its running player; a second pause
  // toggle resumes as well.
  SYS_Thread_p player = m_->thread;
  EXPECT_EQ(QSS_PlayMusic(m_), 0);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
  EXPECT_EQ(m_->thread, player) << "no second player";
  EXPECT_EQ(sourceInt(m_->source, AL_SOURCE_STATE), AL_PLAYING);
  hear(kBlockFrames);
  EXPECT_EQ(gFills, 8);
  ASSERT_EQ(QSS_PauseMusic(m_), 0);
  EXPECT_EQ(sourceInt(m_->source, AL_SOURCE_STATE), AL_PAUSED);
  ASSERT_EQ(QSS_PauseMusic(m_), 0);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
  EXPECT_EQ(sourceInt(m_->source, AL_SOURCE_STATE), AL_PLAYING);
  hear(kBlockFrames);
  EXPECT_EQ(gFills, 9);

  ASSERT_EQ(QSS_StopMusic(m_), 0);
  EXPECT_EQ(m_->thread, nullptr);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_STOPPED);
  EXPECT_NE(sourceInt(m_->source, AL_SOURCE_STATE), AL_PLAYING);
  EXPECT_EQ(sourceInt(m_->source, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(QSS_FreeMusic(m_), 0);
  m_ = nullptr;
}

struct Requests {
  const char* what;
  int32_t bytes, ms, ms2;  // ms2: a second time request before the player's next cycle
};

// A seek drops the sound queued from the old place: from the player's next
// cycle on the source plays from the new one, and it stays there, so that
// seconds later what is heard is still the track at the matching offset.
TEST_F(AudioMusic, ASeekDropsTheQueueAndPlaysFromTheNewPlaceOn) {
  constexpr int kAfter = 24;  // blocks heard after the seek, about 4.5 s
  open(48 * kBlockFrames, 0, true);
  ASSERT_EQ(QSS_FreeMusic(m_), 0);
  m_ = nullptr;
  const Requests cases[] = {
      {"a time ahead", QSS_NO_REQUEST, 3000, QSS_NO_REQUEST},
      {"time 0 starts again", QSS_NO_REQUEST, 0, QSS_NO_REQUEST},
      {"a byte position", 400000, QSS_NO_REQUEST, QSS_NO_REQUEST},
      {"the later time wins", QSS_NO_REQUEST, 2500, 700},
      {"byte first, then time", 400000, QSS_NO_REQUEST, 300},
  };
  for (const Requests& c : cases) {
    SCOPED_TRACE(c.what);
    reopen();
    heard_.clear();
    play();
    for (int i = 0; i < 2; ++i) hear(kBlockFrames);
    const size_t delay = findDelay(heard_, ref_);
    EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 2 * kBlockFrames - delay), 2);

    const int fills = gFills;
    if (c.bytes != QSS_NO_REQUEST) {
      ASSERT_EQ(QSS_SetMusicPos(m_, c.bytes), 0);
    }
    if (c.ms != QSS_NO_REQUEST) {
      ASSERT_EQ(QSS_SetMusicTime(m_, c.ms), 0);
    }
    if (c.ms2 != QSS_NO_REQUEST) {
      ASSERT_EQ(QSS_SetMusicTime(m_, c.ms2), 0);
    }
    const Sought sought = soughtFrom(c.bytes, c.ms2 != QSS_NO_REQUEST ? c.ms2 : c.ms);
    // Nothing is mixed until the player has carried the seek out, so the
    // old place would be heard first if its sound were still queued.
    ASSERT_NO_FATAL_FAILURE(awaitRequeue(fills, sought.pos));
    heard_.clear();
    for (int i = 0; i < kAfter; ++i) hear(kBlockFrames);
    EXPECT_LE(maxDiff(heard_, delay, sought.pcm, 0, 0, kBlockFrames), 2) << "the new place at once";
    EXPECT_LE(maxDiff(heard_, delay, sought.pcm, 0, 0, kAfter * kBlockFrames), 2) << "and from there on";
    EXPECT_EQ(QSS_GetMusicPos(m_), sought.pos + (kAfter + 4) * QSS_BLOCK_BYTES) << "the decoder's position";
    ASSERT_EQ(QSS_FreeMusic(m_), 0);
    m_ = nullptr;
  }
}

// A seek that a refill takes, because it came while the player was inside
// one, lands behind sound from the old place that is still queued (or, on a
// source that ran dry, behind the sound already heard); that sound is
// dropped all the same.
TEST_F(AudioMusic, ASeekTakenByARefillDropsWhatIsQueuedAheadOfIt) {
  const std::pair<const char*, int> cases[] = {{"the source plays", 1}, {"the source ran dry", 5}};
  open(40 * kBlockFrames, 0, true);
  ASSERT_EQ(QSS_FreeMusic(m_), 0);
  m_ = nullptr;
  const Sought sought = soughtFrom(QSS_NO_REQUEST, 2000);
  for (const auto& [what, blocks] : cases) {
    SCOPED_TRACE(what);
    reopen();
    gEntered = 0;
    play();
    gHold = true;
    std::vector<int16_t> before = render(blocks * kBlockFrames + kSlack);
    const size_t delay = findDelay(before, ref_);
    ASSERT_TRUE(waitFor([&] { return gEntered > QSS_BUFFERS; })) << "the player waits inside its refill";
    ASSERT_EQ(QSS_SetMusicTime(m_, 2000), 0);
    const int fills = gFills;
    gHold = false;
    ASSERT_NO_FATAL_FAILURE(awaitRequeue(fills, sought.pos));
    heard_.clear();
    for (int i = 0; i < 6; ++i) hear(kBlockFrames);
    EXPECT_LE(maxDiff(heard_, delay, sought.pcm, 0, 0, 6 * kBlockFrames), 2);
    ASSERT_EQ(QSS_FreeMusic(m_), 0);
    m_ = nullptr;
  }
}

// A seek on a paused handle drops and refills the queue at once, but the
// source waits for the resume, which plays from the new place.
TEST_F(AudioMusic, ASeekWhilePausedRefillsTheQueueAndWaitsForTheResume) {
  open(30 * kBlockFrames, 0, true);
  play();
  hear(kBlockFrames);
  const size_t delay = findDelay(heard_, ref_);
  ASSERT_EQ(QSS_PauseMusic(m_), 0);
  ASSERT_EQ(sourceInt(m_->source, AL_SOURCE_STATE), AL_PAUSED);
  render(kSlack);  // what the mixer's delay still held from before the pause
  const int fills = gFills;
  ASSERT_EQ(QSS_SetMusicTime(m_, 1500), 0);
  const Sought sought = soughtFrom(QSS_NO_REQUEST, 1500);
  ASSERT_NO_FATAL_FAILURE(awaitRequeue(fills, sought.pos, AL_INITIAL));
  EXPECT_EQ(QSS_GetMusicTime(m_), int32_t((sought.pos + 4 * QSS_BLOCK_BYTES) / 4 * 1000 / 44100));
  expectHeldThenResume();
  heard_.clear();
  for (int i = 0; i < 4; ++i) hear(kBlockFrames);
  EXPECT_LE(maxDiff(heard_, delay, sought.pcm, 0, 0, 4 * kBlockFrames), 2);
}

// On a looping handle the new place plays to the end of the track, which
// wraps to its start without a gap as before.
TEST_F(AudioMusic, ASeekOnALoopingHandlePlaysOnThroughTheWrap) {
  open(5 * kBlockFrames / 2, 1, true);
  play();
  hear(kBlockFrames);
  const size_t delay = findDelay(heard_, ref_);
  const int32_t at = 3 * kBlockFrames / 2;
  const int fills = gFills;
  ASSERT_EQ(QSS_SetMusicPos(m_, at * 4), 0);
  ASSERT_NO_FATAL_FAILURE(awaitRequeue(fills, std::nullopt));
  std::vector<int16_t> looped(ref_.begin() + at * 2, ref_.end());
  for (int i = 0; i < 4; ++i) looped.insert(looped.end(), ref_.begin(), ref_.end());
  heard_.clear();
  for (int i = 0; i < 8; ++i) hear(kBlockFrames);
  EXPECT_LE(maxDiff(heard_, delay, looped, 0, 0, 8 * kBlockFrames), 2);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
}

// A place the stream cannot seek to leaves it where it was: the request is
// used up and the music plays on without a break.
TEST_F(AudioMusic, ASeekTheStreamRefusesLeavesTheMusicPlayingOn) {
  const Requests cases[] = {
      {"a time past the end", QSS_NO_REQUEST, 60000, QSS_NO_REQUEST},
      {"a time before the start", QSS_NO_REQUEST, -5, QSS_NO_REQUEST},
      {"a byte past the end", 40 * QSS_BLOCK_BYTES, QSS_NO_REQUEST, QSS_NO_REQUEST},
      {"a byte before the start", -4, QSS_NO_REQUEST, QSS_NO_REQUEST},
  };
  open(10 * kBlockFrames, 0, true);
  ASSERT_EQ(QSS_FreeMusic(m_), 0);
  m_ = nullptr;
  for (const Requests& c : cases) {
    SCOPED_TRACE(c.what);
    reopen();
    heard_.clear();
    play();
    hear(kBlockFrames);
    if (c.bytes != QSS_NO_REQUEST) {
      ASSERT_EQ(QSS_SetMusicPos(m_, c.bytes), 0);
    }
    if (c.ms != QSS_NO_REQUEST) {
      ASSERT_EQ(QSS_SetMusicTime(m_, c.ms), 0);
    }
    for (int i = 0; i < 4; ++i) hear(kBlockFrames);
    EXPECT_EQ(m_->seekBytes, QSS_NO_REQUEST);
    EXPECT_EQ(m_->seekMs, QSS_NO_REQUEST);
    const size_t delay = findDelay(heard_, ref_);
    EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 5 * kBlockFrames), 2);
    EXPECT_EQ(QSS_GetMusicPos(m_), 9 * QSS_BLOCK_BYTES);
    ASSERT_EQ(QSS_FreeMusic(m_), 0);
    m_ = nullptr;
  }
}

TEST_F(AudioMusic, ALoopingStreamWrapsWithoutAGap) {
  // Two and a half blocks: the wrap falls inside the queue.
  open(5 * kBlockFrames / 2, 1);
  play();
  for (int i = 0; i < 8; ++i) hear(kBlockFrames);
  std::vector<int16_t> looped;
  for (int i = 0; i < 4; ++i) looped.insert(looped.end(), ref_.begin(), ref_.end());
  const size_t delay = findDelay(heard_, looped);
  EXPECT_LE(maxDiff(heard_, delay, looped, 0, 0, 8 * kBlockFrames - delay), 2);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
  ASSERT_EQ(QSS_StopMusic(m_), 0);
}

TEST_F(AudioMusic, AShortStreamPlaysOutEndsFinishedAndPlaysAgainAfterARewind) {
  open(3 * kBlockFrames / 2);
  play(3);
  EXPECT_EQ(gFills, 3) << "two buffers and the end of the stream";
  EXPECT_EQ(sourceInt(m_->source, AL_BUFFERS_QUEUED), 2);
  hear(2 * kBlockFrames, false);
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  const size_t delay = findDelay(heard_, ref_);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 3 * kBlockFrames / 2), 2);
  ASSERT_TRUE(waitFor([&] { return m_->thread->state == SYS_THREAD_EXITED; }));

  // At the end of the stream a new player finishes at once; the old one is
  // joined first and its record released, whether or not the allocator
  // hands the new record the old one's place: one record for one.
  const size_t live = base::testing::memLiveCount();
  ASSERT_EQ(QSS_PlayMusic(m_), 0);
  EXPECT_NE(m_->thread, nullptr);
  EXPECT_EQ(base::testing::memLiveCount(), live) << "the ended player's record is released";
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));

  // A rewind request is taken by the next player's first refill.
  heard_.clear();
  ASSERT_EQ(QSS_SetMusicTime(m_, 0), 0);
  play(3);
  hear(2 * kBlockFrames, false);
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 3 * kBlockFrames / 2), 2);
}

// The whole text of a log file, its CR LF line ends as LF.
std::string logText(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::string log;
  for (char ch : text.str())
    if (ch != '\r') log += ch;
  return log;
}

TEST_F(AudioMusic, ThePlayerLogsItsStartPrefillAndEnd) {
  open(3 * kBlockFrames / 2);
  base::testing::logReset();
  base::testing::cfgReset();
  const char* words[] = {"qss_tests", "-v"};
  SYS_CfgAddArgs(2, words);
  SYS_DbgInit();  // logging to "debug.log" in the scratch folder, with its lock
  play(3);
  EXPECT_STREQ(m_->thread->name, "QSS Music Player");
  hear(2 * kBlockFrames, false);
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  // The handle reads finished before its player writes its last line; the
  // free below comes after that line only once the player has exited.
  ASSERT_TRUE(waitFor([&] { return m_->thread->state == SYS_THREAD_EXITED; }));
  ASSERT_EQ(QSS_FreeMusic(m_), 0);
  m_ = nullptr;
  base::testing::logReset();
  base::testing::cfgReset();
  // Starting the log leaves blocks of the base library's own (its system
  // facts); the handle's were checked by the calls above.
  liveBlocks_ = base::testing::memLiveCount();
  const std::string log = logText("debug.log");
  const std::string prefix = "[qss][mus][qss/music.cpp:";
  size_t start = log.find("_QSS_MusicPlayer()] [_QSS_MusicPlayer] start playing...\n");
  size_t prefilled = log.find("_QSS_MusicPlayer()] [_QSS_MusicPlayer] prefilled buffers: 2\n");
  size_t stop = log.find("_QSS_MusicPlayer()] [_QSS_MusicPlayer] stop playing...\n");
  size_t freeing = log.find("QSS_FreeMusic()] [QSS_FreeMusic] freeing: " + path_ + "\n");
  ASSERT_NE(start, std::string::npos) << log;
  EXPECT_EQ(log.rfind(prefix, start), log.rfind('\n', start) + 1) << "tag and position begin the line";
  EXPECT_LT(start, prefilled);
  EXPECT_LT(prefilled, stop);
  EXPECT_LT(stop, freeing);
  EXPECT_NE(freeing, std::string::npos) << log;
}

TEST_F(AudioMusic, TheEndOfTheStreamPlaysOutTheQueuedTail) {
  open(13 * kBlockFrames / 2);
  play();
  for (int i = 0; i < 6; ++i) {
    hear(kBlockFrames, i < 2);
    EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING) << "block " << i;
  }
  EXPECT_EQ(sourceInt(m_->source, AL_BUFFERS_QUEUED), 1) << "the half block is still to be heard";
  hear(kBlockFrames, false);
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  const size_t delay = findDelay(heard_, ref_);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 13 * kBlockFrames / 2), 2);
  std::vector<int16_t> after = render(kBlockFrames);
  EXPECT_TRUE(quiet(after.begin(), after.end()));
}

// A chain whose second link has another layout plays its first link to the
// end and finishes there, its position at the end of that link.
TEST_F(AudioMusic, AChainPlaysUpToItsLinkOfAnotherLayoutAndFinishes) {
  openChain(13 * kBlockFrames / 2, 0);
  EXPECT_EQ(m_->format, AL_FORMAT_STEREO16);
  play();
  for (int i = 0; i < 6; ++i) hear(kBlockFrames, i < 2);
  hear(kBlockFrames, false);
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  const size_t delay = findDelay(heard_, ref_);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 13 * kBlockFrames / 2), 2);
  std::vector<int16_t> after = render(kBlockFrames);
  EXPECT_TRUE(quiet(after.begin(), after.end())) << "nothing of the second link is heard";
  EXPECT_EQ(QSS_GetMusicPos(m_), int64_t(ref_.size()) * 2);
  EXPECT_EQ(QSS_GetMusicTime(m_), 13 * kBlockFrames / 2 * 1000 / 44100);
}

// A track whose later pages jump far ahead plays through, and the handle
// tells the place the pages give: its time held at the 32-bit limit once
// it is past it, and its byte position at the 64-bit one.
TEST_F(AudioMusic, ATrackWhosePagesJumpFarAheadTellsItsTimeHeldAt32Bits) {
  const int64_t frames = 24 * kBlockFrames;  // about 4.5 s, five audio pages
  const int64_t seconds = 1600000000;        // about 51 years: 1.6e12 ms
  struct Jump {
    int64_t samples, endBytes;
  };
  for (const Jump& c : {Jump{seconds * 44100, (frames + seconds * 44100) * 4}, Jump{int64_t(1) << 62, INT64_MAX}}) {
    SCOPED_TRACE(c.samples);
    openFile(qsstest::withGranulesJumped(encodeOgg(2, 44100, frames), frames / 2, c.samples), 0);
    play();
    EXPECT_EQ(QSS_GetMusicTime(m_), 4 * kBlockFrames * 1000 / 44100) << "before the jump";
    for (int i = 0; i < 24; ++i) hear(kBlockFrames, i < 20);
    ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
    EXPECT_EQ(QSS_GetMusicPos(m_), c.endBytes);
    EXPECT_EQ(QSS_GetMusicTime(m_), INT32_MAX);
    ASSERT_EQ(QSS_FreeMusic(m_), 0);
    m_ = nullptr;
    heard_.clear();
  }
}

TEST_F(AudioMusic, ALoopingChainWrapsAtTheEndOfItsFirstLink) {
  openChain(11 * kBlockFrames / 2, 1);
  play();
  for (int i = 0; i < 10; ++i) hear(kBlockFrames);
  std::vector<int16_t> looped = ref_;
  looped.insert(looped.end(), ref_.begin(), ref_.end());
  const size_t delay = findDelay(heard_, looped);
  EXPECT_LE(maxDiff(heard_, delay, looped, 0, 0, 10 * kBlockFrames - delay), 2);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
  ASSERT_EQ(QSS_StopMusic(m_), 0);
}

TEST_F(AudioMusic, ASourceThatRanDryIsStartedAgain) {
  open(10 * kBlockFrames);
  std::vector<int16_t> first = runDry();
  const size_t delay = findDelay(first, ref_);
  EXPECT_LE(maxDiff(first, delay, ref_, 0, 0, 4 * kBlockFrames), 2);
  EXPECT_TRUE(quiet(first.begin() + (4 * kBlockFrames + delay + 64) * 2, first.end()));
  gHold = false;
  ASSERT_TRUE(waitFor([&] {
    return sourceInt(m_->source, AL_SOURCE_STATE) == AL_PLAYING && sourceInt(m_->source, AL_BUFFERS_QUEUED) == 4;
  }));
  hear(2 * kBlockFrames);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 4 * kBlockFrames, 2 * kBlockFrames - delay), 2);
}

// A pause while the player fills its queue, or while it refills a queue
// that ran dry, holds the source until the resume: the player starts it
// only once the handle plays again, and nothing of the music is lost.
TEST_F(AudioMusic, APauseDuringThePrefillHoldsTheStartUntilTheResume) {
  open(10 * kBlockFrames);
  gHold = true;
  ASSERT_EQ(QSS_PlayMusic(m_), 0);
  ASSERT_TRUE(waitFor([&] { return gEntered >= 1; }));
  ASSERT_EQ(QSS_PauseMusic(m_), 0);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PAUSED);
  gHold = false;
  ASSERT_TRUE(waitFor([&] { return sourceInt(m_->source, AL_BUFFERS_QUEUED) == QSS_BUFFERS; }));
  expectHeldThenResume();
  EXPECT_EQ(gFills, 4);
  for (int i = 0; i < 2; ++i) hear(kBlockFrames);
  const size_t delay = findDelay(heard_, ref_);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 2 * kBlockFrames - delay), 2);
}

TEST_F(AudioMusic, APauseDuringAnUnderrunHoldsTheRestartUntilTheResume) {
  open(10 * kBlockFrames);
  const size_t delay = findDelay(runDry(), ref_);
  ASSERT_TRUE(waitFor([&] { return gEntered > 4; })) << "the player waits inside its refill";
  ASSERT_EQ(QSS_PauseMusic(m_), 0);
  gHold = false;
  ASSERT_TRUE(waitFor([&] { return gFills >= 8 && sourceInt(m_->source, AL_BUFFERS_QUEUED) == QSS_BUFFERS; }));
  expectHeldThenResume();
  hear(2 * kBlockFrames);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 4 * kBlockFrames, 2 * kBlockFrames - delay), 2);
}

// A pause needs a running player: it fails with 10 and changes nothing on
// a handle that never played, one that was stopped, and one whose stream
// has ended, even while its player is still on its way out.
TEST_F(AudioMusic, APauseWithoutARunningPlayerFailsAndChangesNothing) {
  open(3 * kBlockFrames / 2);
  auto pauseFails = [&](int32_t state) {
    EXPECT_EQ(QSS_PauseMusic(m_), -1);
    EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
    EXPECT_EQ(QSS_GetMusicState(m_), state);
  };
  {
    SCOPED_TRACE("never played");
    pauseFails(QSS_STOPPED);
  }
  {
    SCOPED_TRACE("the stream has ended");
    play(3);
    hear(2 * kBlockFrames, false);
    ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
    pauseFails(QSS_FINISHED);
    ASSERT_TRUE(waitFor([&] { return m_->thread->state == SYS_THREAD_EXITED; }));
    EXPECT_EQ(QSS_GetMusicState(m_), QSS_FINISHED);
  }
  {
    SCOPED_TRACE("stopped");
    ASSERT_EQ(QSS_StopMusic(m_), 0);
    pauseFails(QSS_STOPPED);
  }
  // The handle plays again from the start.
  ASSERT_EQ(QSS_SetMusicTime(m_, 0), 0);
  heard_.clear();
  play(3);
  hear(2 * kBlockFrames, false);
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  const size_t delay = findDelay(heard_, ref_);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 3 * kBlockFrames / 2 - delay), 2);
}

TEST_F(AudioMusic, ALoopingStreamThatDecodesNothingFinishesAndStops) {
  open(0, 1);
  ASSERT_EQ(QSS_PlayMusic(m_), 0);
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  EXPECT_EQ(sourceInt(m_->source, AL_BUFFERS_QUEUED), 0);
  EXPECT_EQ(QSS_StopMusic(m_), 0);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_STOPPED);
}

// The chain the fuzzer found opens with no place: a handle over it plays
// nothing and finishes, with a seek asked and looping or not (its rewind
// fails as well), and its position stays the start, where nothing played.
TEST_F(AudioMusic, AStreamThatOpensWithNoPlaceFinishesAtOnceAtTheStart) {
  for (int32_t loop : {0, 1}) {
    SCOPED_TRACE(loop);
    openFile(qsstest::chainZero(), loop);
    EXPECT_EQ(QSS_GetMusicPos(m_), 0);
    EXPECT_EQ(QSS_GetMusicTime(m_), 0);
    ASSERT_EQ(QSS_SetMusicTime(m_, 20), 0);
    ASSERT_EQ(QSS_PlayMusic(m_), 0);
    ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
    EXPECT_EQ(m_->seekMs, QSS_NO_REQUEST) << "the request was carried out";
    EXPECT_EQ(sourceInt(m_->source, AL_BUFFERS_QUEUED), 0);
    EXPECT_EQ(QSS_GetMusicPos(m_), 0);
    EXPECT_EQ(QSS_GetMusicTime(m_), 0);
    std::vector<int16_t> out = render(kBlockFrames);
    EXPECT_TRUE(quiet(out.begin(), out.end()));
    ASSERT_EQ(QSS_FreeMusic(m_), 0);
    m_ = nullptr;
  }
}

// A track of ten blocks with the chain the fuzzer found behind it, played
// for a block (five decoded); then the seek to its end, which fails part way
// and leaves the stream without a place, is asked and carried out.
class AudioLostPlace : public AudioMusic {
 protected:
  static constexpr int64_t kFrames = 10 * kBlockFrames;
  void playThenLose(int32_t loop) {
    const qsstest::Link good[] = {{2, 44100, kFrames}};
    const std::vector<uint8_t> lead = qsstest::encodeChain(good);
    ref_ = decodeFile(put("lead.ogg", lead));
    openFile(qsstest::withChainZeroBehind(lead), loop);
    play();
    hear(kBlockFrames);
    ASSERT_EQ(QSS_GetMusicPos(m_), 5 * QSS_BLOCK_BYTES);
    ASSERT_EQ(QSS_SetMusicPos(m_, int32_t(kFrames) * 4), 0);
    ASSERT_TRUE(waitFor([&] { return m_->seekBytes == QSS_NO_REQUEST; }));
  }
};

// The sound queued from before the seek plays out and the handle finishes,
// as at the end of the stream, its position the last place the stream held.
TEST_F(AudioLostPlace, TheQueuePlaysOutAndTheHandleFinishes) {
  ASSERT_NO_FATAL_FAILURE(playThenLose(0));
  for (int i = 0; i < 4; ++i) hear(kBlockFrames, false);
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  const size_t delay = findDelay(heard_, ref_);
  EXPECT_LE(maxDiff(heard_, delay, ref_, 0, 0, 5 * kBlockFrames - delay), 2) << "the queued sound plays out";
  std::vector<int16_t> after = render(kBlockFrames);
  EXPECT_TRUE(quiet(after.begin(), after.end())) << "nothing is decoded from a place the decoder does not know";
  EXPECT_EQ(QSS_GetMusicPos(m_), 5 * QSS_BLOCK_BYTES);
  EXPECT_EQ(QSS_GetMusicTime(m_), 5 * kBlockFrames * 1000 / 44100);
  ASSERT_TRUE(waitFor([&] { return m_->thread->state == SYS_THREAD_EXITED; }));
  EXPECT_EQ(Vorbis_TellPos(m_->stream), -1);
  EXPECT_EQ(Vorbis_TellTime(m_->stream), VORBIS_NO_TIME);
}

// A looping handle rewinds as at the end of the stream, which gives the
// stream its place again: after the queued sound the music plays on from
// the start without a gap.
TEST_F(AudioLostPlace, ALoopingHandlePlaysOnFromTheStart) {
  ASSERT_NO_FATAL_FAILURE(playThenLose(1));
  for (int i = 0; i < 6; ++i) hear(kBlockFrames);
  std::vector<int16_t> expected(ref_.begin(), ref_.begin() + 5 * kBlockFrames * 2);
  expected.insert(expected.end(), ref_.begin(), ref_.end());
  const size_t delay = findDelay(heard_, expected);
  EXPECT_LE(maxDiff(heard_, delay, expected, 0, 0, 7 * kBlockFrames - delay), 2);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
  EXPECT_EQ(QSS_GetMusicPos(m_), 6 * QSS_BLOCK_BYTES);
}

TEST_F(AudioMusic, StopOfAHandleThatNeverPlayedLeavesItStopped) {
  open(kBlockFrames);
  EXPECT_EQ(QSS_StopMusic(m_), 0);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG) << "the thread layer reports the missing thread";
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_STOPPED);
}

TEST_F(AudioMusic, VolumeOutsideZeroToOneFailsAndLeavesTheGain) {
  open(kBlockFrames);
  ASSERT_EQ(QSS_SetMusicVolume(m_, 0.5f), 0);
  for (float bad : {1.5f, -0.1f, std::nanf("")}) {
    EXPECT_EQ(QSS_SetMusicVolume(m_, bad), -1);
    EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  }
  EXPECT_FLOAT_EQ(QSS_GetMusicVolume(m_), 0.5f);
  ASSERT_EQ(QSS_SetMusicVolume(m_, 1.0f), 0);
  EXPECT_FLOAT_EQ(QSS_GetMusicVolume(m_), 1.0f);
  EXPECT_FLOAT_EQ(QSS_GetMusicVolume(nullptr), -1.0f);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

// Set once a test has pointed the library at the wave writer: the library
// keeps that back end for the rest of the process.
bool gWaveWriterConfigured = false;

// A lost output device, staged for real: OpenAL Soft's wave writer sends
// the mix into a named pipe that the test reads, in real time. Closing the
// pipe's read end makes the writer's next write fail, and the library then
// reports the device disconnected, as it does for a device that went away:
// ALC_CONNECTED reads 0 and every start of a source stops it at once. The
// library reads its configuration once, on the first call of a process, so
// the suite needs a process of its own (ctest gives every test one) and
// skips when the library had started before it.
class AudioLostDevice : public qsstest::Scratch {
 protected:
  void SetUp() override {
    Scratch::SetUp();
    gWaveWriterConfigured = true;
    gFills = 0;
    gEntered = 0;
    gHold = false;
    const std::string pipe = abs("mix.wav"), conf = abs("alsoft.conf");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::ofstream(conf) << "[wave]\nfile = " << pipe << "\n";
    conf_.emplace("ALSOFT_CONF", conf.c_str());
    drivers_.emplace("ALSOFT_DRIVERS", "wave");
    oldPipeSignal_ = std::signal(SIGPIPE, SIG_IGN);
    reader_ = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
    ASSERT_EQ(QSS_Init(0x203), 0);
    pollfd ready{reader_, POLLIN, 0};
    if (poll(&ready, 1, 2000) != 1) {
      GTEST_SKIP() << "the library started before this test could send its mix to a pipe";
    }
  }
  void TearDown() override {
    if (m_) {
      EXPECT_EQ(QSS_FreeMusic(m_), 0);
    }
    QSS_Done();
    if (reader_ >= 0) ::close(reader_);
    std::signal(SIGPIPE, oldPipeSignal_);
    conf_.reset();
    drivers_.reset();
    EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
    Scratch::TearDown();
  }
  // Takes what the device wrote so far, so that it never waits on the pipe.
  void drain() {
    char bytes[16384];
    while (reader_ >= 0 && ::read(reader_, bytes, sizeof bytes) > 0) {
    }
  }
  void loseDevice() {
    ::close(reader_);
    reader_ = -1;
  }

  int reader_ = -1;
  void (*oldPipeSignal_)(int) = SIG_DFL;
  std::optional<quelltest::EnvVar> conf_, drivers_;
  QSS_Music_p m_ = nullptr;
};

TEST_F(AudioLostDevice, APlayerOnALostDeviceEndsFinishedWithTheDeviceError) {
  const std::string path = put("music.ogg", encodeOgg(2, 44100, 10 * kBlockFrames));
  m_ = QSS_NewMusic(0, path.c_str(), 0);
  ASSERT_NE(m_, nullptr);
  m_->fill = countingFill;
  ASSERT_EQ(QSS_SetMusicLoop(m_, 1), 0);  // a looping player never ends by itself
  ASSERT_EQ(QSS_PlayMusic(m_), 0);
  // A fifth refill: the device has played a block and the player keeps
  // its queue full.
  ASSERT_TRUE(waitFor([&] {
    drain();
    return gFills >= 5;
  }));
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_PLAYING);
  loseDevice();
  const int atLoss = gFills;
  ASSERT_TRUE(waitFor([&] { return QSS_GetMusicState(m_) == QSS_FINISHED; }));
  EXPECT_EQ(errGetLastError(), QSS_ERR_DEVICE) << "the state call tells why the player ended";
  EXPECT_LE(gFills - atLoss, QSS_BUFFERS) << "the stream is not decoded on for a device that is gone";
  ASSERT_TRUE(waitFor([&] { return m_->thread->state == SYS_THREAD_EXITED; }));

  // Requests on the handle now fail and change nothing.
  SYS_Thread_p player = m_->thread;
  EXPECT_EQ(QSS_PlayMusic(m_), -1);
  EXPECT_EQ(errGetLastError(), QSS_ERR_DEVICE);
  EXPECT_EQ(m_->thread, player) << "no player starts on a lost device";
  EXPECT_EQ(QSS_PauseMusic(m_), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_FINISHED);
  EXPECT_EQ(QSS_StopMusic(m_), 0);
  EXPECT_EQ(QSS_GetMusicState(m_), QSS_STOPPED);
}

// The device's context attributes as the library reports them.
ALCint contextAttribute(ALCenum which) {
  ALCint n = 0;
  qss::alInto(n, alcGetIntegerv, qss::currentDevice(), ALC_ATTRIBUTES_SIZE, 1);
  std::vector<ALCint> attrs(size_t(std::max(n, 1)));
  qss::alInto(attrs, alcGetIntegerv, qss::currentDevice(), ALC_ALL_ATTRIBUTES, n);
  for (size_t i = 0; i + 1 < attrs.size(); i += 2)
    if (attrs[i] == which) return attrs[i + 1];
  return -1;
}

struct InitCase {
  int32_t mode, result, rate, stereo;
};

TEST(AudioInit, ModeWordChoosesRateAndSources) {
  qss::setDeviceFactory(&qsstest::kLoopback);
  const InitCase cases[] = {
      {0x203, 0, 44100, 1}, {0x101, 0, 11025, 0}, {0x206, 0, 96000, 1}, {0x303, -1, 0, 0},
      {0x003, -1, 0, 0},    {0x200, -1, 0, 0},    {0x207, -1, 0, 0},
  };
  for (const InitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.mode);
    EXPECT_EQ(QSS_Init(c.mode), c.result);
    if (c.result != 0) {
      EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
      continue;
    }
    ASSERT_NE(qss::currentDevice(), nullptr);
    EXPECT_EQ(contextAttribute(ALC_FREQUENCY), c.rate);
    EXPECT_EQ(contextAttribute(ALC_STEREO_SOURCES), c.stereo);
    EXPECT_EQ(QSS_Done(), 0);
    EXPECT_EQ(qss::currentDevice(), nullptr);
  }
  qss::setDeviceFactory(nullptr);
}

// The show's sequence on OpenAL Soft's null back end, which mixes in real
// time with nothing to hear.
class AudioNullBackend : public qsstest::Scratch {};

TEST_F(AudioNullBackend, TheShowsSequencePlaysAndEnds) {
  if (gWaveWriterConfigured) GTEST_SKIP() << "the library keeps the wave writer an earlier test in this process gave it";
  ASSERT_EQ(QSS_Init(0x203), 0);
  std::string path = put("music.ogg", encodeOgg(2, 44100, 44100 * 3));
  QSS_Music_p m = QSS_NewMusic(0, path.c_str(), 0);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(QSS_PlayMusic(m), 0);
  // The queue holds four blocks; a ninth decoded means the device played
  // five.
  EXPECT_TRUE(waitFor([&] { return QSS_GetMusicPos(m) > 8 * QSS_BLOCK_BYTES; }));
  ASSERT_EQ(QSS_SetMusicTime(m, 0), 0);
  // The rewind fills the queue again from the start, so the decoder is four
  // blocks in; it is back at eight only once the device has played four
  // more, about 0.7 s later.
  EXPECT_TRUE(waitFor([&] { return QSS_GetMusicPos(m) < 8 * QSS_BLOCK_BYTES; })) << "a rewind was carried out";
  EXPECT_EQ(QSS_GetMusicState(m), QSS_PLAYING);
  EXPECT_EQ(QSS_StopMusic(m), 0);
  EXPECT_EQ(QSS_FreeMusic(m), 0);
  EXPECT_EQ(QSS_Done(), 0);
  EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
}

// Failures that need no device.
class MusicErrors : public qsstest::Scratch {};

struct NewCase {
  const char* what;
  int32_t kind, fromMemory;
  const char* file;  // written into the scratch folder first, or null
  int channels;
  int32_t code;
};

TEST_F(MusicErrors, NewMusicFailsWithTheCodeAndReleasesEverything) {
  put("three.ogg", encodeOgg(3, 22050, 2000));
  put("text.ogg", std::vector<uint8_t>(300, 'x'));
  put("good.ogg", encodeOgg(1, 22050, 2000));
  const NewCase cases[] = {
      {"from memory", 0, 1, "good.ogg", 0, SYS_ERR_NOTIMPL},
      {"another kind", 1, 0, "good.ogg", 0, SYS_ERR_ARG},
      {"missing file", 0, 0, "none.ogg", 0, SYS_ERR_NOTFOUND},
      {"not Ogg Vorbis", 0, 0, "text.ogg", 0, SYS_ERR_NOTFOUND},
      {"three channels", 0, 0, "three.ogg", 3, SYS_ERR_ARG},
      {"no path", 0, 0, nullptr, 0, SYS_ERR_ARG},
  };
  for (const NewCase& c : cases) {
    SCOPED_TRACE(c.what);
    const size_t fds = qsstest::openFds();
    EXPECT_EQ(QSS_NewMusic(c.kind, c.file, c.fromMemory), nullptr);
    EXPECT_EQ(errGetLastError(), c.code);
    EXPECT_EQ(base::testing::memLiveCount(), liveBlocks_);
    EXPECT_EQ(qsstest::openFds(), fds);
  }
}

TEST_F(MusicErrors, FailuresAreLoggedWithTheMusicTag) {
  put("three.ogg", encodeOgg(3, 22050, 2000));
  base::testing::logReset();
  ASSERT_EQ(SYS_DbgLogFile("qss.log"), 0);
  SYS_DbgSetFlag(SYS_DBG_FILE);
  EXPECT_EQ(QSS_NewMusic(0, "three.ogg", 0), nullptr);
  EXPECT_EQ(QSS_NewMusic(0, "three.ogg", 1), nullptr);
  EXPECT_EQ(QSS_NewMusic(0, "none.ogg", 0), nullptr);
  base::testing::logReset();
  const std::string log = logText("qss.log");
  EXPECT_NE(log.find("[qss][mus][qss/music.cpp:"), std::string::npos) << log;
  EXPECT_NE(log.find("QSS_NewMusic()] [QSS_NewMusic] too many channels (3)...\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] ! Sorry, loading from memory not implemented.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] ! error when tried to loading vorbis file: none.ogg -> 1\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[vorbis][qss/vorbis.cpp:"), std::string::npos) << log;
  EXPECT_NE(log.find("] - channels: 3\n"), std::string::npos) << log;
}

TEST_F(MusicErrors, EveryHandleCallFailsWithTenOnANullHandle) {
  const std::pair<const char*, int64_t (*)()> calls[] = {
      {"play", [] { return int64_t(QSS_PlayMusic(nullptr)); }},
      {"stop", [] { return int64_t(QSS_StopMusic(nullptr)); }},
      {"free", [] { return int64_t(QSS_FreeMusic(nullptr)); }},
      {"pause", [] { return int64_t(QSS_PauseMusic(nullptr)); }},
      {"pos", [] { return QSS_GetMusicPos(nullptr); }},
      {"time", [] { return int64_t(QSS_GetMusicTime(nullptr)); }},
      {"set pos", [] { return int64_t(QSS_SetMusicPos(nullptr, 0)); }},
      {"set time", [] { return int64_t(QSS_SetMusicTime(nullptr, 0)); }},
      {"state", [] { return int64_t(QSS_GetMusicState(nullptr)); }},
      {"set loop", [] { return int64_t(QSS_SetMusicLoop(nullptr, 1)); }},
      {"loop", [] { return int64_t(QSS_GetMusicLoop(nullptr)); }},
      {"set volume", [] { return int64_t(QSS_SetMusicVolume(nullptr, 0.5f)); }},
  };
  for (const auto& [what, call] : calls) {
    SCOPED_TRACE(what);
    errSetLastError(0);
    EXPECT_EQ(call(), -1);
    EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  }
  EXPECT_EQ(_QSS_MusicFill(nullptr, 0), 0);
}

}  // namespace
