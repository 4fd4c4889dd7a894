// Helpers for the sound system's tests: Ogg Vorbis fixtures encoded on the
// spot and one the fuzzer found, a scratch folder with a clean file layer,
// reference decodes, and a loopback output device whose mixer the test
// advances itself.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "qss/device.h"
#include "qss/internal.h"
#include "qss/qss.h"
#include "tests/base/file_fixture.h"
#include "tools/pack/packwriter.h"
#include "ogg_writer.h"

namespace qsstest {

// Frames of 16-bit stereo PCM in one refill block.
inline constexpr int32_t kBlockFrames = QSS_BLOCK_BYTES / 4;

// Every PCM byte of a stream from its current position, read as the player
// reads it: up to the first read that brings nothing. With overHoles a
// read that reports a hole in the data (a negative result, as the decoder
// gives where a link ends in a stream that cannot seek) is passed over, a
// few times at most.
inline std::vector<int16_t> decodeRest(Vorbis_p s, bool overHoles = false) {
  std::vector<int16_t> pcm;
  std::vector<char> block(QSS_BLOCK_BYTES);
  for (int holes = 0;;) {
    int32_t n = Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES);
    if (n < 0 && overHoles && ++holes <= 8) continue;
    if (n <= 0) break;
    const auto* p = reinterpret_cast<const int16_t*>(block.data());
    pcm.insert(pcm.end(), p, p + n / 2);
  }
  return pcm;
}

inline std::vector<int16_t> decodeFile(const std::string& path) {
  Vorbis_p s = Vorbis_Open(path.c_str());
  EXPECT_NE(s, nullptr) << path;
  if (!s) return {};
  std::vector<int16_t> pcm = decodeRest(s);
  Vorbis_Close(s);
  return pcm;
}

// A chain the fuzzer found (tests/data/qss-chain-zero.ogg, 10,276 bytes):
// two links of 2 channels at 22,050 Hz and of 1 channel, each claiming no
// samples. libvorbisfile opens it, but a seek to its first sample fails part
// way and leaves the decoder with no position at all. Its links carry the
// serials of encodeOgg and of encodeChain's second link.
inline std::vector<uint8_t> chainZero() {
  std::ifstream in(QUELL_TEST_DATA "/qss-chain-zero.ogg", std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  EXPECT_EQ(bytes.size(), 10276u) << "the fixture is missing or changed";
  return bytes;
}

// The bytes of a stream with that chain behind them. Behind a good stereo
// 44,100 Hz link from encodeChain (whose first serial the chain does not
// use) the chain's links are of another layout, so the good link is the
// whole stream; a seek to its end, which the decoder looks for in the empty
// links behind it, fails part way.
inline std::vector<uint8_t> withChainZeroBehind(std::vector<uint8_t> bytes) {
  const std::vector<uint8_t> tail = chainZero();
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// Open file descriptors of the process.
inline size_t openFds() {
  size_t n = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

// A scratch folder with a clean file layer (the file layer's own fixture),
// the thread list ready, and the count of live tagged blocks at the start.
// Every decoder a test opens is cleared by its end: the leak check does not
// see one left open (qss::testing::openDecoders).
class Scratch : public filetest::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    SYS_ThreadInit();
    liveBlocks_ = base::testing::memLiveCount();
    decoders_ = qss::testing::openDecoders();
  }
  void TearDown() override {
    EXPECT_EQ(qss::testing::openDecoders(), decoders_) << "a decoder was left without ov_clear";
    ScratchDir::TearDown();
  }
  // Writes bytes to a file of the scratch folder; returns its full path.
  std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = abs(name);
    EXPECT_EQ(packwriter::writeFile(path, bytes), 0);
    return path;
  }
  size_t liveBlocks_ = 0;
  int32_t decoders_ = 0;
};

// The loopback device: QSS_Init opens it through the device factory, and
// render() mixes the next frames on the test's own thread.
inline ALCdevice* openLoopback(const char*) {
  auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  return open ? open(nullptr) : nullptr;
}
inline constexpr ALCint kLoopbackFormat[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_SHORT_SOFT};
inline const qss::DeviceFactory kLoopback{openLoopback, kLoopbackFormat};

inline std::vector<int16_t> render(int32_t frames) {
  static auto renderSamples =
      reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  std::vector<int16_t> out(size_t(frames) * 2);
  qss::alInto(out, [&](int16_t* pcm) { renderSamples(qss::currentDevice(), pcm, frames); });
  return out;
}

// Waits for a condition another thread makes true; the limit only ends a
// test whose condition never comes, so it is generous for a busy machine.
inline bool waitFor(const std::function<bool()>& cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

inline ALint sourceInt(ALuint source, ALenum what) {
  ALint v = -1;
  qss::alInto(v, alGetSourcei, source, what);
  return v;
}

}  // namespace qsstest
