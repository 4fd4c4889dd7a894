// Reading layer files and evaluating their keys: no GL here, so the reader
// is tested and fuzzed from memory.
//
// The file holds one value a line: the layer count, a second number, then
// per layer its texture name, two text lines, the key count, the blend mode
// and one line of eleven blank-separated numbers per key. Counts are held to
// the format's array bounds; the end of the file where a value is expected
// is an error, never a read past what was given.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "app/ife_layers.h"
#include "app/registry.h"

namespace app::ife {
namespace {

constexpr int32_t kLineBuffer = 512;  // up to 511 characters of a line are read

std::string_view trim(std::string_view s) {
  while (!s.empty() && uint8_t(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && uint8_t(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

bool toInt(std::string_view s, int32_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Rounds half to even into an int32, saturating; NaN gives 0.
int32_t roundToInt(float v) {
  if (std::isnan(v)) return 0;
  const double r = std::nearbyint(double(v));
  if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(r);
}

// The value lines of a file, as ifeReadLine gives them.
class Reader {
 public:
  explicit Reader(const ReadRaw& read) : read_(read) {}
  bool next(txmString& out) {
    char buf[kLineBuffer];
    for (;;) {
      buf[0] = 0;
      if (!read_(buf, kLineBuffer)) return false;
      buf[kLineBuffer - 1] = 0;
      ++line_;
      if (buf[0] == '#') continue;
      SYS_DbgLog(buf);
      out.assignCut(trim(buf));
      return true;
    }
  }
  int32_t line() const { return line_; }

 private:
  const ReadRaw& read_;
  int32_t line_ = 0;
};

void freeLayers(ife_layer_array& layers, int32_t count) {
  if (!layers) return;
  for (int32_t i = 0; i < count; ++i)
    if (layers[i].keys) app::memFree(reinterpret_cast<void**>(&layers[i].keys));
  app::memFree(reinterpret_cast<void**>(&layers));
}

}  // namespace

const char* MemoryLines::operator()(char* buf, int32_t size) {
  if (at_ >= bytes_.size() || size < 2) return nullptr;
  const size_t room = size_t(size - 1);
  size_t n = 0;
  while (n < room && at_ + n < bytes_.size()) {
    if (bytes_[at_ + n++] == '\n') break;
  }
  std::memcpy(buf, bytes_.data() + at_, n);
  buf[n] = 0;
  at_ += n;
  return buf;
}

int32_t parse(const ReadRaw& read, ife_interface& iface, const Resolve& resolve, std::string* error) {
  iface = ife_interface{};
  Reader in(read);
  txmString v;
  ife_layer_array layers = nullptr;
  int32_t made = 0;  // layers whose keys may need freeing
  auto fail = [&](const char* what) {
    freeLayers(layers, made);
    iface = ife_interface{};
    if (error) *error = "line " + std::to_string(in.line()) + ": " + what;
    return -1;
  };
  // An integer value line held to [lo, hi].
  auto integer = [&](int32_t lo, int32_t hi, int32_t& out) { return in.next(v) && toInt(v.view(), out) && out >= lo && out <= hi; };

  int32_t count = 0, header2 = 0;
  if (!integer(0, IFE_MAX_LAYERS, count)) return fail("layer count");
  if (!integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), header2))
    return fail("second number");
  if (count > 0) {
    layers = static_cast<ife_layer_array>(app::memGet(sizeof(ife_layer) * size_t(count), "Interface layers"));
    if (!layers) return fail("no memory for the layers");
  }
  for (int32_t i = 0; i < count; ++i) {
    ife_layer& l = layers[i];
    made = i + 1;
    if (!in.next(l.name)) return fail("texture name");
    if (!in.next(l.text2)) return fail("layer text");
    l.texture = resolve ? resolve(l.name.view()) : 0;
    if (!in.next(l.text3)) return fail("layer text");
    if (!integer(0, IFE_MAX_KEYS, l.keycount)) return fail("key count");
    int32_t blend = 0;
    if (!integer(std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), blend))
      return fail("blend mode");
    l.blend = uint8_t(blend & 0xFF);
    if (l.keycount > 0) {
      l.keys = static_cast<ife_keys_array>(
          app::memGet(sizeof(ife_keys) * size_t(l.keycount), "Animation keys for interface"));
      if (!l.keys) return fail("no memory for the keys");
    }
    for (int32_t k = 0; k < l.keycount; ++k) {
      if (!in.next(v)) return fail("key line");
      const std::string_view line = v.view();
      ife_keys& key = l.keys[k];
      key.frame = roundToInt(ifeFieldFloat(line, 1));
      key.x = ifeFieldFloat(line, 2);
      key.y = ifeFieldFloat(line, 3);
      key.curve = uint8_t(roundToInt(ifeFieldFloat(line, 4)) & 0xFF);
      key.angle = ifeFieldFloat(line, 5);
      key.width = ifeFieldFloat(line, 6);
      key.height = ifeFieldFloat(line, 7);
      key.r = ifeFieldFloat(line, 8);
      key.g = ifeFieldFloat(line, 9);
      key.b = ifeFieldFloat(line, 10);
      key.a = ifeFieldFloat(line, 11);
    }
  }
  iface.count = count;
  iface.header2 = header2;
  iface.layers = layers;
  return 0;
}

Kind kindOf(std::string_view name) {
  if (name == "white.tga") return Kind::untextured;
  if (name == "RT" || name == "BUF0.JPG") return Kind::flipped;
  return Kind::textured;
}

bool evaluate(const ife_layer& layer, float t, Values& out) {
  if (layer.keycount <= 0 || !layer.keys) return false;
  const int32_t n = layer.keycount;
  // lo: the last key at or before t (key 0 when none); hi: the first key at
  // or after t (the last when none). Keys out of order are taken as they
  // stand; u is held to [0, 1] so no value leaves its span.
  int32_t lo = -1, hi = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (float(layer.keys[i].frame) <= t) lo = i;
    if (hi < 0 && float(layer.keys[i].frame) >= t) hi = i;
  }
  if (lo < 0) lo = 0;
  if (hi < 0) hi = n - 1;
  const ife_keys& a = layer.keys[lo];
  const ife_keys& b = layer.keys[hi];
  float u = 0;
  if (lo != hi && b.frame != a.frame) u = float((double(t) - a.frame) / (double(b.frame) - a.frame));
  const int32_t c = a.curve;
  out = {ifeCurve(c, a.x, b.x, u),         ifeCurve(c, a.y, b.y, u),          ifeCurve(c, a.angle, b.angle, u),
         ifeCurve(c, a.width, b.width, u), ifeCurve(c, a.height, b.height, u), ifeCurve(c, a.r, b.r, u),
         ifeCurve(c, a.g, b.g, u),         ifeCurve(c, a.b, b.b, u),          ifeCurve(c, a.a, b.a, u)};
  return true;
}

}  // namespace app::ife

float ifeCurve(int32_t curve, float from, float to, float u) {
  if (!(u > 0)) u = 0;  // NaN too
  if (u > 1) u = 1;
  constexpr double kHalfPi = std::numbers::pi / 2;
  double shape = u;  // curve 0, and any curve without a meaning of its own
  if (curve == 1) shape = std::sin(u * kHalfPi);
  if (curve == 2) shape = 1 - std::sin(kHalfPi + u * kHalfPi);
  const double v = double(from) + (double(to) - double(from)) * shape;
  return float(std::clamp(v, double(std::min(from, to)), double(std::max(from, to))));
}

bool ifeReadLine(SYS_File_p file, txmString& out) {
  if (!file) return false;
  app::ife::ReadRaw raw = [file](char* buf, int32_t size) -> const char* { return SYS_FileGetStr(file, buf, size); };
  return app::ife::Reader(raw).next(out);
}

std::string ifeField(std::string_view line, int32_t n) {
  if (n < 1) return {};
  size_t start = 0;
  for (int32_t i = 1; i < n; ++i) {
    const size_t blank = line.find(' ', start);
    if (blank == std::string_view::npos) return {};
    start = blank + 1;
  }
  const size_t end = std::min(line.find(' ', start), line.size());
  return std::string(app::ife::trim(line.substr(start, end - start)));
}

float ifeFieldFloat(std::string_view line, int32_t n) {
  const std::string field = ifeField(line, n);
  std::string_view s = field;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  float v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v)) return 0;
  return v;
}
