// Ogg Vorbis files encoded on the spot with libvorbisenc, for the sound
// system's tests and benchmarks.
#pragma once

#include "tools/oggenc/oggenc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace qsstest {

// A test tone: two sines per channel, loud enough to compare, far from
// clipping. Frame i of channel c.
inline float tone(int64_t i, int c, int rate) {
  const double t = double(i) / rate;
  return float(0.25 * std::sin(2 * M_PI * (220.0 + 110.0 * c) * t) + 0.1 * std::sin(2 * M_PI * 1375.0 * t + c));
}

// An Ogg Vorbis file of the given shape; sample(i, c) gives the signal.
inline std::vector<uint8_t> encodeOgg(int channels, int rate, int64_t frames,
                                      const std::function<float(int64_t, int)>& sample = {}) {
  oggenc::Settings st;
  st.channels = channels;
  st.rate = rate;
  return oggenc::encode(st, frames, sample ? sample : [rate](int64_t i, int c) { return tone(i, c, rate); });
}

}  // namespace qsstest
