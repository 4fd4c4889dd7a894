// The Ogg Vorbis encoder loop: headers first, then the analysis blocks in
// chunks of 4096 frames, pages appended as they come out.
#include "tools/oggenc/oggenc.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace oggenc {

// Samples are pulled through the callback in chunks, cut into blocks by libvorbis, turned into
// packets and gathered into Ogg pages, whose bytes are appended to the result. The whole file is
// held in memory.
std::vector<uint8_t> encode(const Settings& s, int64_t frames,
                            const std::function<float(int64_t, int)>& sample) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Only vi exists at this point, so it alone is cleared. The empty result is the sole sign of
  // failure; encodeOgg turns it into SYS_ERR_ARG.
  if (vorbis_encode_init_vbr(&vi, s.channels, s.rate, s.quality) != 0) {
    vorbis_info_clear(&vi);
    return {};
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  if (s.title) vorbis_comment_add_tag(&vc, "TITLE", s.title);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, s.serial);

  std::vector<uint8_t> out;
  // A page only points into the stream's own buffers, so its bytes are copied before the next
  // libogg call.
  auto append = [&](const ogg_page& pg) {
    out.insert(out.end(), pg.header, pg.header + pg.header_len);
    out.insert(out.end(), pg.body, pg.body + pg.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing forces out even a part-filled page, so the audio packets start on a fresh one, as
  // Vorbis in Ogg requires.
  ogg_page pg;
  while (ogg_stream_flush(&os, &pg) != 0) append(pg);

  constexpr int64_t kChunk = 4096;
  bool eos = false;
  // With 10000 frames the passes take 4096, 4096 and 1808, then one more finds n at 0 and tells
  // the encoder that the input has ended.
  for (int64_t at = 0; !eos;) {
    const int64_t n = std::min(kChunk, frames - at);
    if (n <= 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (int64_t i = 0; i < n; ++i)
        for (int c = 0; c < s.channels; ++c) buf[c][i] = sample(at + i, c);
      vorbis_analysis_wrote(&vd, int(n));
      at += n;
    }
    // The encoder buffers input, so one chunk may yield no block or several; all that are ready
    // are drained before more is written.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &pg) != 0) {
          append(pg);
          if (ogg_page_eos(&pg)) eos = true;
        }
      }
    }
    // The last call wrote no frames: whatever is left goes out now.
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&os, &pg) != 0) append(pg);
      // Ends the loop even when no page carried the end mark.
      eos = true;
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace oggenc
