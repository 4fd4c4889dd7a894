// The scene configuration text (see q3d_config.h). One key table per kind of
// item gives the writer's order and the reader's conversions; names are found
// through one map per kind and read, so a text of many items stays linear.
#include "app/q3d/q3d_config.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/q3d/q3d_scene_file.h"
#include "app/q3d/q3d_text.h"
#include "platform/posix/fs.h"

namespace {

// Characters of a line or a path beyond this length are ignored.
constexpr size_t kTextMax = 255;
// It lies past the end of any line cut to kTextMax, so std::min prefers a separator that is
// present and between() clamps it to the line's end. A longer limit on lines must stay below it.
constexpr size_t kMissing = 999;  // the position of a separator a line lacks

// How a value is converted. Reals and the lenient integers give 0 for text
// that is no number; the strict integers drop the line instead.
enum class Conv { real, integer, byte, strictInt, strictByte, boolean, triple, name };

// Key tables, in the writer's order: X(key, conversion, field).
#define Q3D_MATERIAL_KEYS(X)                                                               \
  X(texturename, name, texturename) X(transparency, real, transparency) X(utile, real, utile) \
  X(vtile, real, vtile) X(textured, boolean, textured) X(ambient, triple, ambient)            \
  X(diffuse, triple, diffuse) X(specular, triple, specular) X(shine, integer, shine)          \
  X(envmap, boolean, envmap) X(envmaptexture, name, envmaptexture)                            \
  X(magtype, integer, magtype) X(receivelight, boolean, receivelight)                         \
  X(depthtest, byte, depthtest) X(alphatest, real, alphatest)                                 \
  X(texturewrap, byte, texturewrap) X(constantalpha, real, constantalpha)                     \
  X(flaresize, real, flaresize) X(blend, byte, blend)

// The key is the text matched in the file and the field is the member path, so the particle
// settings appear under short keys: color sets particle.color. The strict conversions make a bad
// number leave the old value in place.
#define Q3D_OBJECT_KEYS(X)                                                                   \
  X(material, strictInt, material) X(rendermode, strictByte, rendermode)                      \
  X(visible, boolean, visible) X(particleenabled, boolean, particle.particleenabled)          \
  X(deltavector, triple, particle.deltavector)                                                \
  X(deltavectorspread, triple, particle.deltavectorspread) X(color, triple, particle.color)   \
  X(colorspread, triple, particle.colorspread)                                                \
  X(colorattrib, strictByte, particle.colorattrib) X(power, real, particle.power)             \
  X(deltapower, real, particle.deltapower) X(newparticle, strictInt, particle.newparticle)    \
  X(particletexture, name, particle.particletexture) X(size, real, particle.size)             \
  X(passno, strictInt, passno) X(backfacecull, boolean, backfacecull)

#define Q3D_LIGHT_KEYS(X)                                                                    \
  X(enabled, boolean, enabled) X(pos, triple, pos) X(ambient, triple, ambient)                \
  X(diffuse, triple, diffuse) X(specular, triple, specular)

size_t posOf(std::string_view line, char c) {
  const size_t p = line.find(c);
  return p == std::string_view::npos ? kMissing : p;
}

// Text from start up to end, both clamped to the line.
std::string_view between(std::string_view line, size_t start, size_t end) {
  // A missing opening separator gives a start of 1000, which ends here as empty text.
  if (start >= line.size() || end <= start) return {};
  return line.substr(start, std::min(end, line.size()) - start);
}

std::string_view skipBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  return s;
}

// Gives the index just after the run of digits that starts at i, or i itself when there is none.
size_t digits(std::string_view s, size_t i) {
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
  return i;
}

// A decimal real: blanks and tabs, sign, digits, fraction, exponent; nothing
// else (no hex, inf or nan).
std::optional<float> parseReal(std::string_view text) {
  // The sign is taken off by hand because std::from_chars refuses a leading plus.
  std::string_view s = skipBlanks(text);
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  size_t i = digits(s, 0);
  // Counts the digits on both sides of the point, so "5." and ".5" pass but "." does not. For
  // "12.5" it is 2 + (4 - 2 - 1) = 3.
  size_t mantissa = i;
  if (i < s.size() && s[i] == '.') {
    const size_t j = digits(s, i + 1);
    mantissa += j - i - 1;
    i = j;
  }
  if (mantissa == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const size_t k = digits(s, j);
    // An exponent mark without digits spoils the whole text: "1e" is no number, not 1.
    if (k == j) return std::nullopt;
    i = k;
  }
  // Anything left over is refused, trailing blanks included.
  if (i != s.size()) return std::nullopt;
  float value = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  // A value outside the range of float counts as no number too, so realOr0 turns "1e99" into 0.
  if (r.ec != std::errc()) return std::nullopt;
  return negative ? -value : value;
}

// A decimal integer within LongInt: blanks and tabs, sign, digits.
std::optional<int32_t> parseInt(std::string_view text) {
  std::string_view s = skipBlanks(text);
  // std::from_chars reads a minus itself but not a plus, so only the plus is removed.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int32_t value = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), value);
  // The end pointer must reach the end of the text, which refuses "12 " and "1.5"; a value too
  // large for 32 bits arrives as an error code.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || s.empty() || s[0] == '+') return std::nullopt;
  return value;
}

// Checks the form only, not the range. This lets store tell a number that is too large from text
// that is no number.
bool isWhole(std::string_view text) {
  std::string_view s = skipBlanks(text);
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  return !s.empty() && digits(s, 0) == s.size();
}

// Only reports; the field keeps its value because store returns without assigning.
void dropLine(std::string_view key, std::string_view value, std::string_view why) {
  q3dLoaderMessage("Config line dropped: " + std::string(key) + "=" + std::string(value) + " (" +
                   std::string(why) + ")");
}

float realOr0(std::string_view v) { return parseReal(v).value_or(0.0f); }

// Stores the value into the field by its conversion.
template <class F>
void store(Conv conv, F& field, std::string_view key, std::string_view value) {
  if constexpr (std::is_same_v<F, q3dShortString>) {
    q3dStrSet(field, value);
  } else if constexpr (std::is_same_v<F, _3DQ_VECTOR> || std::is_same_v<F, _3DQ_RGB>) {
    // Relies on both types starting with three consecutive floats, in the order of the text.
    // Missing parts become 0: "0.5,1" stores 0.5, 1, 0.
    float* c = reinterpret_cast<float*>(&field);
    c[0] = realOr0(q3dCfgPart1(value));
    c[1] = realOr0(q3dCfgPart2(value));
    c[2] = realOr0(q3dCfgPart3(value));
  } else if constexpr (std::is_same_v<F, float>) {
    field = realOr0(value);
  } else {
    // Only the exact text "1" switches a flag on; "true", "01" or " 1" switch it off.
    if (conv == Conv::boolean) {
      field = value == "1" ? 1 : 0;
      return;
    }
    const std::optional<int32_t> n = parseInt(value);
    const bool strict = conv == Conv::strictInt || conv == Conv::strictByte;
    // Text that is no number drops the line for the strict conversions and falls through to 0 for
    // the lenient ones. A whole number beyond 32 bits drops the line for both: "3000000000" is
    // refused even where "abc" would store 0.
    if (!n && (strict || isWhole(value))) return dropLine(key, value, isWhole(value) ? "beyond LongInt" : "not a whole number");
    const int32_t v = n.value_or(0);
    // One-byte fields keep the low eight bits, so 300 becomes 44 and -1 becomes 255.
    field = static_cast<F>(sizeof(F) == 1 ? int32_t(uint8_t(v)) : v);
  }
}

// Expands to one test per table entry, with the key's own spelling as the text to match. The match
// is case-sensitive, the first hit returns, and an unknown key falls through without changing
// anything or logging.
#define APPLY(k, conv, f)                 \
  if (key == #k) {                        \
    store(Conv::conv, item.f, key, value); \
    return;                               \
  }

void applyMaterial(_3DQ_MATERIAL& item, std::string_view key, std::string_view value) {
  Q3D_MATERIAL_KEYS(APPLY)
}
void applyObject(_3DQ_OBJECT& item, std::string_view key, std::string_view value) { Q3D_OBJECT_KEYS(APPLY) }
void applyLight(_3DQ_LIGHT& item, std::string_view key, std::string_view value) { Q3D_LIGHT_KEYS(APPLY) }
#undef APPLY

// Among items of the same name the last one wins. An unknown name gives 0, the same as a hit on
// the first item, so callers must make sure that item 0 exists.
template <class T>
int32_t findLast(const T* items, int32_t count, std::string_view name) {
  int32_t found = 0;
  for (int32_t i = 0; items && i < count; ++i)
    if (q3dStrView(items[i].name) == name) found = i;
  return found;
}

// One name map per kind, made at its first use in a read.
template <class T>
class NameIndex {
 public:
  // Holds the caller's pointer, not a copy, so the items must outlive the index.
  NameIndex(const T* items, int32_t count) : items_(items), count_(count) {}
  int32_t find(std::string_view name) {
    if (!built_) {
      // Later duplicates overwrite earlier ones, which gives the same answer as findLast. The
      // names are read only once; that holds during a read because no configuration key changes an
      // item's name.
      for (int32_t i = 0; items_ && i < count_; ++i) map_[std::string(q3dStrView(items_[i].name))] = i;
      built_ = true;
    }
    auto it = map_.find(std::string(name));
    return it == map_.end() ? 0 : it->second;
  }

 private:
  const T* items_;
  int32_t count_;
  bool built_ = false;
  std::unordered_map<std::string, int32_t> map_;
};

// --- Writing -----------------------------------------------------------------

std::string text(float x) { return q3d::real4(x); }
std::string text(int32_t x) { return std::to_string(x); }
std::string text(uint8_t x) { return std::to_string(x); }
std::string text(const q3dShortString& s) { return std::string(q3dStrView(s)); }
// The counterpart of the triple branch in store, with the same reliance on three consecutive
// floats.
template <class V>
std::string text3(const V& v) {
  const float* c = reinterpret_cast<const float*>(&v);
  return text(c[0]) + "," + text(c[1]) + "," + text(c[2]);
}
std::string text(const _3DQ_VECTOR& v) { return text3(v); }
std::string text(const _3DQ_RGB& v) { return text3(v); }

// The conversion matters only for one-byte flags: a flag holding 5 is written as "1", because
// store accepts nothing else as on, while a plain byte holding 5 is written as "5".
std::string valueText(Conv conv, const auto& field) {
  if constexpr (std::is_same_v<std::decay_t<decltype(field)>, uint8_t>)
    if (conv == Conv::boolean) return field ? "1" : "0";
  return text(field);
}

// 0, 1 or 2 from a material's bit depth and transparency, or none.
std::optional<int32_t> derivedPass(const _3DQ_MATERIAL& m) {
  // At 24 bits the transparency decides between 0 and 1; at 32 bits the result is 2 whatever the
  // transparency. Any other depth, or a negative transparency at 24 bits, gives none, and the
  // writer then leaves the line out.
  if (m.bitDepth == 24 && m.transparency == 0.0f) return 0;
  if (m.bitDepth == 24 && m.transparency > 0.0f) return 1;
  if (m.bitDepth == 32) return 2;
  return std::nullopt;
}

// Every line starts with "#", which makes the reader skip it.
constexpr const char* kMaterialHeader[] = {
    "#",
    "# Material Info",
    "# ",
    "#                  Texture min/mag filters:",
    "# 0 - NEAREST, 1 - LINEAR, 2 - MIPMAP_NEAREST, 3 - MIPMAP_LINEAR (default)",
    "# ",
    "# Depthtest : 0 -R/W ; 1 -R ; 2 -W ; 3 -N/A",
    "# Alphatest : 0 -N/A ; 0..1 -alpha testing value",
    "# Blend     : 0 -NO  ; 1 -ONE/ONE ; 2 -ALPHA ; 3 -1-ALPHA",
    "# ",
};
// Indexed by the result of derivedPass, so the order must follow its values 0, 1 and 2. The
// leading "#" keeps these lines out of the reader's way.
constexpr const char* kPassComment[] = {"#standard texture :", "#transparent material :",
                                        "#alpha channel texture :"};

std::string buildText(const _3DQ_SCENE& scene) {
  std::string out;
  using q3d::line;
  line(out, "# 3DQuell config file");
  line(out, "#");
  line(out, "camerafov=" + text(scene.camerafov));
  line(out, "cameranear=" + text(scene.cameranear));
  line(out, "camerafar=" + text(scene.camerafar));
  for (const char* l : kMaterialHeader) line(out, l);
  for (int32_t i = 0; scene.materials && i < scene.materialCount; ++i) {
    const _3DQ_MATERIAL& item = scene.materials[i];
    const std::string head = "material(" + text(item.name) + ").";
// The stored blend is passed over here; the line after the table writes the derived pass instead.
// As blend is the table's last key, it still comes last. Without a derived pass there is no blend
// line, and reading the text back leaves the field alone.
#define WRITE_M(k, conv, f) \
  if (std::string_view(#k) != "blend") line(out, head + #k "=" + valueText(Conv::conv, item.f));
    Q3D_MATERIAL_KEYS(WRITE_M)
#undef WRITE_M
    if (const auto pass = derivedPass(item)) line(out, head + "blend=" + text(*pass));
  }
  line(out, "#");
  line(out, "# Object Info");
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i) {
    const _3DQ_OBJECT& item = scene.objects[i];
    const std::string head = "object(" + text(item.name) + ").";
    // An object may carry a material index outside the list; it then gets no passno line instead
    // of a read past the array.
    const bool known = scene.materials && item.material >= 0 && item.material < scene.materialCount;
// Like blend, passno comes from the material and not from the object's own field. It is followed
// by a comment line naming the texture.
#define WRITE_O(k, conv, f)                                                      \
  if (std::string_view(#k) == "passno") {                                        \
    const auto pass = known ? derivedPass(scene.materials[item.material]) : std::nullopt; \
    if (pass) {                                                                  \
      line(out, head + "passno=" + text(*pass));                                 \
      line(out, kPassComment[*pass] + text(scene.materials[item.material].texturename)); \
    }                                                                            \
  } else {                                                                       \
    line(out, head + #k "=" + valueText(Conv::conv, item.f));                    \
  }
    Q3D_OBJECT_KEYS(WRITE_O)
#undef WRITE_O
  }
  line(out, "#");
  line(out, "# Light Info");
  // All Q3D_LIGHTS lights are written, enabled or not.
  for (const _3DQ_LIGHT& item : scene.lights) {
    const std::string head = "light(" + text(item.name) + ").";
#define WRITE_L(k, conv, f) line(out, head + #k "=" + valueText(Conv::conv, item.f));
    Q3D_LIGHT_KEYS(WRITE_L)
#undef WRITE_L
  }
  line(out, "#");
  return out;
}

}  // namespace

// The nearest of the three separators ends the head. "object(box).passno=2" has them at 6, 11 and
// 18, so the head is the first six characters, "object"; "camerafov=60" ends at its equals sign.
std::string_view q3dCfgHead(std::string_view line) {
  const size_t end = std::min({posOf(line, '='), posOf(line, '('), posOf(line, '.')});
  return between(line, 0, end);
}
std::string_view q3dCfgItemName(std::string_view line) {
  return between(line, posOf(line, '(') + 1, posOf(line, ')'));
}
std::string_view q3dCfgSubKey(std::string_view line) {
  return between(line, posOf(line, '.') + 1, posOf(line, '='));
}
// Runs from the first equals sign to the end of the line, so a value may contain further equals
// signs. Blanks are kept.
std::string_view q3dCfgValue(std::string_view line) { return between(line, posOf(line, '=') + 1, kMissing); }

std::string_view q3dCfgPart1(std::string_view value) { return between(value, 0, posOf(value, ',')); }
std::string_view q3dCfgPart2(std::string_view value) {
  const size_t first = posOf(value, ',');
  const std::string_view rest = between(value, first + 1, kMissing);
  return between(rest, 0, posOf(rest, ','));
}
// Takes everything after the second comma. For "1,2,3,4" that is "3,4", which parseReal refuses,
// so the third component becomes 0.
std::string_view q3dCfgPart3(std::string_view value) {
  const std::string_view rest = between(value, posOf(value, ',') + 1, kMissing);
  return between(rest, posOf(rest, ',') + 1, kMissing);
}

// Searches the whole list on each call, whereas readConfigText goes through NameIndex.
int32_t q3dCfgFindMaterial(const _3DQ_SCENE& scene, std::string_view name) {
  return findLast(scene.materials, scene.materialCount, name);
}
int32_t q3dCfgFindObject(const _3DQ_SCENE& scene, std::string_view name) {
  return findLast(scene.objects, scene.objectCount, name);
}
int32_t q3dCfgFindLight(const _3DQ_SCENE& scene, std::string_view name) {
  return findLast(scene.lights, Q3D_LIGHTS, name);
}

// The value comes before the key here, while applyMaterial takes the key first. Both are string
// views, so a swap would compile without complaint. With no materials the call does nothing.
void q3dConfigMaterialKey(std::string_view value, std::string_view key, _3DQ_SCENE& scene,
                          std::string_view item) {
  if (scene.materials && scene.materialCount > 0)
    applyMaterial(scene.materials[q3dCfgFindMaterial(scene, item)], key, value);
}
void q3dConfigObjectKey(std::string_view value, std::string_view key, _3DQ_SCENE& scene,
                        std::string_view item) {
  if (scene.objects && scene.objectCount > 0)
    applyObject(scene.objects[q3dCfgFindObject(scene, item)], key, value);
}
// Needs no check for an empty list, as the lights are a fixed array in the scene.
void q3dConfigLightKey(std::string_view value, std::string_view key, _3DQ_SCENE& scene,
                       std::string_view item) {
  applyLight(scene.lights[q3dCfgFindLight(scene, item)], key, value);
}

namespace q3d {

std::string configText(const _3DQ_SCENE& scene) { return buildText(scene); }

void readConfigText(_3DQ_SCENE& scene, std::string_view text) {
  // The name lookup answers 0 even for an empty list, so these flags must keep such lines away
  // from the arrays.
  const bool hasMaterials = scene.materials && scene.materialCount > 0;
  const bool hasObjects = scene.objects && scene.objectCount > 0;
  NameIndex<_3DQ_MATERIAL> materials(scene.materials, scene.materialCount);
  NameIndex<_3DQ_OBJECT> objects(scene.objects, scene.objectCount);
  NameIndex<_3DQ_LIGHT> lights(scene.lights, Q3D_LIGHTS);
  while (!text.empty()) {
    // Without a final newline, end is npos: the substr takes all that is left and the
    // remove_prefix below empties the text, which ends the loop.
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The cut comes after the carriage returns are stripped, and an equals sign beyond it counts
    // as missing.
    line = line.substr(0, kTextMax);
    // A comment, or a line without "=" (one that holds no value, not even an
    // empty one), changes nothing.
    if (line.empty() || line[0] == '#' || posOf(line, '=') == kMissing) continue;
    const std::string_view head = q3dCfgHead(line);
    const std::string_view value = q3dCfgValue(line);
    // Camera values are lenient: text that is no number sets 0 instead of keeping the old value.
    if (head == "camerafov") scene.camerafov = realOr0(value);
    else if (head == "cameranear") scene.cameranear = realOr0(value);
    else if (head == "camerafar") scene.camerafar = realOr0(value);
    else if (head == "material" && hasMaterials)
      applyMaterial(scene.materials[materials.find(q3dCfgItemName(line))], q3dCfgSubKey(line), value);
    else if (head == "object" && hasObjects)
      applyObject(scene.objects[objects.find(q3dCfgItemName(line))], q3dCfgSubKey(line), value);
    else if (head == "light")
      applyLight(scene.lights[lights.find(q3dCfgItemName(line))], q3dCfgSubKey(line), value);
  }
  // Computed afresh over all objects, including those the text did not mention, so it can fall as
  // well as rise. It starts at 0 and negative pass numbers do not lower it.
  scene.maxPassNo = 0;
  for (int32_t i = 0; scene.objects && i < scene.objectCount; ++i)
    scene.maxPassNo = std::max(scene.maxPassNo, scene.objects[i].passno);
}

}  // namespace q3d

// The result is whatever q3d::writeFile returns.
int32_t q3dSaveConfig(const _3DQ_SCENE& scene, std::string_view path) {
  return q3d::writeFile(path, q3d::configText(scene));
}

// Returns -1 with the scene untouched when the file cannot be opened. Otherwise it returns 0, even
// if single lines were dropped, since those are only reported through q3dLoaderMessage.
int32_t q3dReadConfig(_3DQ_SCENE& scene, std::string_view path) {
  path = path.substr(0, kTextMax);
  FILE* f = plat::openStream(path, "rb");
  if (!f) {
    q3dLoaderMessage("Config file (" + std::string(path) + ") not found.");
    return -1;
  }
  std::string text;
  char buffer[65536];
  // The whole file is gathered before parsing, so a line that crosses the edge of the buffer stays
  // in one piece.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
  std::fclose(f);
  q3d::readConfigText(scene, text);
  return 0;
}
