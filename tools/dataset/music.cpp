// "demo.ogg": 215.5 s of 44.1 kHz stereo made from a few synthesised voices
// and encoded with libvorbisenc. A kick falls on every beat of the show
// (967.75 ms apart, eight to the 7742 ms bar, each where the show's beat
// pulse peaks), so sync can be heard and measured; an off-beat bass and
// hi-hat, and a chord per bar, fill the rest.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/base.h"
#include "tools/dataset/internal.h"
#include "tools/oggenc/oggenc.h"

namespace dataset {
namespace {

constexpr double kBarMs = 7742;

// Roots of the bars' chords, in Hz, four bars round.
constexpr double kRoots[] = {55.0, 43.65, 65.41, 49.0};

}  // namespace

std::vector<int16_t> musicPcm() {
  const size_t frames = size_t(kMusicSeconds * kMusicRate);
  std::vector<int16_t> pcm(frames * 2);
  Rng rng(0x4D55534943ull);
  const double beat = kBeatMs / 1000.0, first = kFirstBeatMs / 1000.0;
  const double dt = 1.0 / kMusicRate;
  double padPhase[3] = {0, 0, 0}, bassPhase = 0;
  double lastNoise = 0;
  for (size_t n = 0; n < frames; ++n) {
    double t = n * dt;
    // Time since the latest beat (negative before the first) and since the
    // latest off-beat.
    double sinceBeat = t - first - std::floor((t - first) / beat) * beat;
    bool beforeFirst = t < first;
    double sinceOff = t - std::floor(t / beat) * beat;
    int bar = int(t * 1000 / kBarMs);
    double root = kRoots[bar % 4];

    double kick = 0;
    if (!beforeFirst && sinceBeat < 0.45) {
      double phase = 2 * kPi * (45 * sinceBeat + 90 * 0.04 * (1 - std::exp(-sinceBeat / 0.04)));
      kick = 0.75 * std::exp(-sinceBeat / 0.22) * std::sin(phase);
    }
    bassPhase += 2 * kPi * root * dt;
    double bassEnv = std::exp(-sinceOff / 0.28);
    double bass = 0.22 * bassEnv * (std::sin(bassPhase) + 0.3 * std::sin(2 * bassPhase));
    double noise = rng.unit() * 2 - 1;
    double hat = 0.07 * std::exp(-sinceOff / 0.035) * (noise - lastNoise);
    lastNoise = noise;
    double pad = 0;
    const double ratios[3] = {4, 5, 6};
    for (int v = 0; v < 3; ++v) {
      padPhase[v] += 2 * kPi * root * ratios[v] * dt;
      pad += std::sin(padPhase[v]);
    }
    pad *= 0.035;
    double pan = 0.5 + 0.35 * std::sin(2 * kPi * t / (kBarMs / 1000.0));

    // Two seconds of fade at the end.
    double fade = std::min(1.0, (kMusicSeconds - t) / 2.0);
    double left = (kick + bass + hat * 0.7 + pad * (1 - pan)) * fade;
    double right = (kick + bass + hat * 1.3 + pad * pan) * fade;
    pcm[2 * n] = int16_t(std::lround(std::clamp(left, -1.0, 1.0) * 32000));
    pcm[2 * n + 1] = int16_t(std::lround(std::clamp(right, -1.0, 1.0) * 32000));
  }
  return pcm;
}

int32_t encodeOgg(std::span<const int16_t> pcm, Bytes& out) {
  oggenc::Settings st;
  st.channels = 2;
  st.rate = kMusicRate;
  st.quality = 0.0f;        // about 64 kbit/s: quick to encode, a small pack
  st.serial = 0x71756C6C;   // a fixed serial: same input, same bytes
  st.title = "stand-in music";
  out = oggenc::encode(st, int64_t(pcm.size() / 2),
                       [&](int64_t i, int c) { return pcm[size_t(2 * i + c)] / 32768.0f; });
  return out.empty() ? SYS_ERR_ARG : 0;
}

}  // namespace dataset
