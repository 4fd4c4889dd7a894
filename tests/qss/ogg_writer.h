// Ogg Vorbis files encoded on the spot with libvorbisenc, for the sound
// system's tests and benchmarks, and their pages rewritten with libogg.
#pragma once

#include <ogg/ogg.h>

#include "tools/oggenc/oggenc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <span>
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

// One link of a chained file.
struct Link {
  int channels, rate;
  int64_t frames;
};

// A chained file: complete Ogg Vorbis streams one after another, each with
// a serial of its own (the decoder tells the links apart by their serials).
// The first links of a chain are, byte for byte, the chain of those links.
inline std::vector<uint8_t> encodeChain(std::span<const Link> links) {
  std::vector<uint8_t> out;
  int serial = 0x6c696e6b;
  for (const Link& l : links) {
    oggenc::Settings st;
    st.channels = l.channels;
    st.rate = l.rate;
    st.serial = serial++;
    std::vector<uint8_t> bytes =
        oggenc::encode(st, l.frames, [rate = l.rate](int64_t i, int c) { return tone(i, c, rate); });
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  return out;
}

// The stream with its later pages moved far ahead: every page whose granule
// position (its last sample) is at least `from` gets `jump` added to it, and
// its CRC is set again, so the decoder reads the same samples and only the
// position they carry jumps. The bytes must be whole pages.
inline std::vector<uint8_t> withGranulesJumped(std::vector<uint8_t> bytes, int64_t from, int64_t jump) {
  constexpr size_t kHeader = 27;  // "OggS" ... the segment count
  for (size_t at = 0; at + kHeader <= bytes.size();) {
    uint8_t* page = bytes.data() + at;
    const size_t headerLen = kHeader + page[26];
    size_t bodyLen = 0;
    for (size_t i = kHeader; i < headerLen; ++i) bodyLen += page[i];
    uint64_t field = 0;  // little-endian
    for (int i = 7; i >= 0; --i) field = field << 8 | page[6 + i];
    if (int64_t(field) >= from) {
      field += uint64_t(jump);
      for (int i = 0; i < 8; ++i) page[6 + i] = uint8_t(field >> (8 * i));
      ogg_page og{page, long(headerLen), page + headerLen, long(bodyLen)};
      ogg_page_checksum_set(&og);
    }
    at += headerLen + bodyLen;
  }
  return bytes;
}

}  // namespace qsstest
