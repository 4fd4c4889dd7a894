// Ogg Vorbis files encoded on the spot with libvorbisenc, for the sound
// system's tests and benchmarks.
#pragma once

#include <vorbis/vorbisenc.h>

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
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 12345);
  std::vector<uint8_t> out;
  ogg_page og;
  ogg_packet op;
  auto put = [&](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  ogg_packet h0, h1, h2;
  vorbis_analysis_headerout(&vd, &vc, &h0, &h1, &h2);
  ogg_stream_packetin(&os, &h0);
  ogg_stream_packetin(&os, &h1);
  ogg_stream_packetin(&os, &h2);
  while (ogg_stream_flush(&os, &og)) put(og);
  const int64_t chunk = 4096;
  for (int64_t at = 0;; at += chunk) {
    const int64_t n = std::min(chunk, frames - at);
    if (n <= 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = sample ? sample(at + i, c) : tone(at + i, c, rate);
      vorbis_analysis_wrote(&vd, int(n));
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) put(og);
      }
    }
    if (n <= 0) {
      while (ogg_stream_flush(&os, &og)) put(og);
      break;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace qsstest
