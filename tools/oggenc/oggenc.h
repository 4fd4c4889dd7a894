// A small Ogg Vorbis encoder over libvorbisenc: the data set's music and the
// sound system's test fixtures are made with it.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace oggenc {

struct Settings {
  int channels = 2;
  int rate = 44100;
  float quality = 0.4f;      // libvorbisenc's VBR quality, -0.1 to 1
  int serial = 12345;        // the stream's serial: fixed, so the same input gives the same bytes
  const char* title = nullptr;  // a TITLE comment when given
};

// Encodes `frames` frames; sample(i, c) gives frame i of channel c in -1..1.
// Returns the file's bytes, or nothing when the encoder refuses the shape.
std::vector<uint8_t> encode(const Settings& s, int64_t frames,
                            const std::function<float(int64_t, int)>& sample);

}  // namespace oggenc
