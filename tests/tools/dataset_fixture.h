// Shared pieces of the data-set tests: little-endian reads, tunnel points,
// the layer files the show loads and a strict reader of the layer-file
// format (one value a line, "#" lines skipped, eleven fields a key).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/dataset/dataset.h"

namespace datasettest {

inline uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

struct Point {
  int32_t x, y;
};
// Point i of slice s: the file holds y first, then x.
inline Point tunnelPoint(const dataset::Tunnel& t, int s, int i) {
  size_t at = (size_t(s) * dataset::kSlicePoints + size_t(i)) * 8;
  return {int32_t(get32(t.tunnel, at + 4)), int32_t(get32(t.tunnel, at))};
}

inline constexpr std::string_view kLayerFileNamesArr[] = {
    "loadbar.ife", "atmegy.ife",   "atmegy2.ife", "atmegy3.ife", "atmegy4.ife", "v_blur.ife",  "h_blur.ife",
    "fade.ife",    "fade2.ife",    "zoom.ife",    "kilenc.ife",  "tizenhat.ife", "interlace.ife", "kicsi.ife",
    "tarlo.ife",   "vendix.ife",   "yimo.ife",    "krumbel.ife", "wafflet.ife", "vege1.ife",   "vege2.ife"};
inline constexpr std::span<const std::string_view> kLayerFileNames = kLayerFileNamesArr;

struct Key {
  int frame = 0, curve = 0;
  double x = 0, y = 0, angle = 0, w = 0, h = 0, r = 0, g = 0, b = 0, a = 0;
};
struct Layer {
  std::string texture;
  int blend = 0;
  std::vector<Key> keys;
};
struct LayerFile {
  int count = 0;
  std::vector<Layer> layers;
};

// Reads a whole integer; false for anything else.
inline bool wholeNumber(const std::string& s, int& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (*end) return false;
  out = int(v);
  return true;
}

// Parses a layer file strictly: false when a value is missing or malformed.
inline bool parseLayerFile(std::string_view text, LayerFile& out) {
  out = {};
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;  // every value line ends
    std::string line(text.substr(pos, end - pos));
    if (line.empty() || line[0] != '#') lines.push_back(line);
    pos = end + 1;
  }
  size_t i = 0;
  auto next = [&](std::string& s) {
    if (i >= lines.size()) return false;
    s = lines[i++];
    return true;
  };
  std::string s;
  int second = 0;
  if (!next(s) || !wholeNumber(s, out.count) || out.count < 1 || !next(s) || !wholeNumber(s, second)) return false;
  for (int l = 0; l < out.count; ++l) {
    Layer layer;
    int keys = 0;
    std::string t2, t3;
    if (!next(layer.texture) || layer.texture.empty() || !next(t2) || !next(t3) || !next(s) || !wholeNumber(s, keys) ||
        keys < 1 || !next(s) || !wholeNumber(s, layer.blend) || layer.blend < 0 || layer.blend > 5)
      return false;
    for (int k = 0; k < keys; ++k) {
      if (!next(s)) return false;
      double f[11];
      const char* p = s.c_str();
      for (int n = 0; n < 11; ++n) {
        char* end = nullptr;
        f[n] = std::strtod(p, &end);
        if (end == p || (n < 10 && *end != ' ') || (n == 10 && *end)) return false;
        p = end + (n < 10 ? 1 : 0);
      }
      Key key;
      key.frame = int(f[0]), key.x = f[1], key.y = f[2], key.curve = int(f[3]), key.angle = f[4], key.w = f[5];
      key.h = f[6], key.r = f[7], key.g = f[8], key.b = f[9], key.a = f[10];
      if (key.curve < 0 || key.curve > 2) return false;
      if (!layer.keys.empty() && key.frame < layer.keys.back().frame) return false;
      layer.keys.push_back(key);
    }
    out.layers.push_back(std::move(layer));
  }
  return i == lines.size();
}

}  // namespace datasettest
