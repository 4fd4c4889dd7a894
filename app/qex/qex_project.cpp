// The effect player's project file: its parser from bytes, the loader with
// its scene cache, and the key envelope.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <numbers>

#include "app/fault.h"
#include "app/qex/qex.h"
#include "app/qex/qex_internal.h"
#include "app/q3d/q3d_particles.h"
#include "app/q3d/q3d_scene_file.h"
#include "app/q3d/q3d_scene_textures.h"
#include "app/random.h"
#include "app/registry.h"
#include "platform/posix/fs.h"

// Reads a project file into memory, checks it while parsing, loads the scenes and interfaces it
// names, and hands the caller a QEX_Project. That struct is a set of pointers into a LoadedProject
// record kept for the life of the process, so the record's vectors must not be resized once they
// are filled. The scene cache points into the same records. The key functions at the end work
// apart from loading: keyActive decides whether a key applies at a time, and qexEnvelope computes
// its value.
float qexScreenScaleX = 0, qexScreenScaleY = 0;
std::string qexCacheNames[QEX_CACHE_SIZE];
// The cache does not own these scenes. Entries 0 to qexCacheCount - 1 are in use and pair with the
// names at the same index.
_3DQ_SCENE* qexCacheScenes[QEX_CACHE_SIZE] = {};
int32_t qexCacheCount = 0;

namespace app::qex {

namespace {

// Little-endian reads at an offset the caller has bounded.
int32_t i32At(std::span<const uint8_t> b, size_t at) {
  // The bytes are widened to unsigned first, since shifting a high byte into the sign bit of a
  // signed int is best avoided. Four bytes of 255 come out as -1.
  return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                 uint32_t(b[at + 3]) << 24);
}

q3dShortString stringAt(std::span<const uint8_t> b, size_t at) {
  q3dShortString s{};
  // Copies the whole fixed-size record, which works at any alignment. The caller must already have
  // checked that so many bytes follow.
  std::memcpy(&s, b.data() + at, sizeof s);
  return s;
}

// A reader that refuses to go past the end, naming what was cut.
class Bytes {
 public:
  explicit Bytes(std::span<const uint8_t> b) : b_(b) {}
  // The next n bytes' offset, or false when the file ends first.
  bool take(size_t n, size_t& at) {
    // pos_ never passes the size, so the subtraction cannot wrap, whereas pos_ + n could for a
    // huge n.
    if (b_.size() - pos_ < n) return false;
    at = pos_;
    pos_ += n;
    return true;
  }

 private:
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

// Returns false so that a caller can report and leave in one statement. The message is dropped
// when error is null.
bool fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Must pass before a count sizes anything: a negative one cast to size_t would ask for an enormous
// vector.
bool countOk(int32_t n, int32_t max, const char* what, std::string* error) {
  if (n >= 0 && n <= max) return true;
  return fail(error, std::string(what) + " count " + std::to_string(n) + " is outside 0 to " +
                         std::to_string(max));
}

// The file holds the header, scene paths, interface paths, all operator records, and only then the
// keys of all operators in the same order. Stopping early leaves out half filled, and parseProject
// clears that.
bool parse(std::span<const uint8_t> bytes, ProjectFile& out, std::string* error) {
  Bytes in(bytes);
  size_t at = 0;
  if (!in.take(kHeaderSize, at)) return fail(error, "the file ends inside its header");
  QEX_Project& p = out.project;
  p.name = stringAt(bytes, 0);
  // The header's name starts at offset 0, four values fill 256 to 271, and the three counts follow
  // at 272, 276 and 280.
  for (size_t i = 0; i < 4; ++i) p.values[i] = i32At(bytes, 256 + 4 * i);
  p.sceneCount = i32At(bytes, 272);
  p.interfaceCount = i32At(bytes, 276);
  p.operatorCount = i32At(bytes, 280);
  if (!countOk(p.sceneCount, QEX_MAX_SCENES, "scene", error) ||
      !countOk(p.interfaceCount, QEX_MAX_INTERFACES, "interface", error) ||
      !countOk(p.operatorCount, QEX_MAX_OPERATORS, "operator", error))
    return false;
  for (int32_t i = 0; i < p.sceneCount; ++i) {
    if (!in.take(kPathSize, at)) return fail(error, "the file ends inside scene path " + std::to_string(i));
    out.scenePaths.push_back(stringAt(bytes, at));
  }
  for (int32_t i = 0; i < p.interfaceCount; ++i) {
    if (!in.take(kPathSize, at))
      return fail(error, "the file ends inside interface path " + std::to_string(i));
    out.interfacePaths.push_back(stringAt(bytes, at));
  }
  // Sized once up front, because the project will point at this storage and growing it later would
  // leave that pointer dangling.
  out.operators.resize(size_t(p.operatorCount));
  for (int32_t i = 0; i < p.operatorCount; ++i) {
    if (!in.take(kOperatorSize, at)) return fail(error, "the file ends inside operator " + std::to_string(i));
    QEX_Operator& o = out.operators[size_t(i)];
    o.kind = i32At(bytes, at);
    o.target = i32At(bytes, at + 4);
    std::memcpy(o.params, bytes.data() + at + 8, sizeof o.params);
    o.keys = nullptr;  // the stored pointer means nothing
    o.keyCount = i32At(bytes, at + 44);
    o.name = stringAt(bytes, at + 48);
    // Checked here so that the key loop further down runs on a bounded count.
    if (!countOk(o.keyCount, QEX_MAX_KEYS, ("operator " + std::to_string(i) + " key").c_str(), error))
      return false;
  }
  out.keys.resize(size_t(p.operatorCount));
  for (int32_t i = 0; i < p.operatorCount; ++i) {
    QEX_Operator& o = out.operators[size_t(i)];
    std::vector<QEX_Key>& keys = out.keys[size_t(i)];
    for (int32_t k = 0; k < o.keyCount; ++k) {
      if (!in.take(kKeySize, at))
        return fail(error, "the file ends inside key " + std::to_string(k) + " of operator " + std::to_string(i));
      QEX_Key key{};
      key.start = i32At(bytes, at);
      key.end = i32At(bytes, at + 4);
      // Easing is a single byte; the next field starts at 12, so bytes 9 to 11 are skipped.
      key.easing = bytes[at + 8];
      key.startValue = i32At(bytes, at + 12);
      key.middleValue = i32At(bytes, at + 16);
      key.endValue = i32At(bytes, at + 20);
      keys.push_back(key);
    }
    // Taken only after the last push_back, since a growing vector moves its elements.
    o.keys = keys.empty() ? nullptr : keys.data();
  }
  p.operators = out.operators.empty() ? nullptr : out.operators.data();
  return true;
}

// Every project loaded, kept for the rest of the process.
struct LoadedProject {
  // The owner of everything a loaded QEX_Project points at. It is held through a unique_ptr, so
  // its address stays the same wherever the pointer is moved.
  ProjectFile file;
  std::vector<_3DQ_SCENE> scenes;
  std::vector<ife_interface> interfaces;
};
// Not destroyed at exit either: the cache and the projects' callers keep
// pointing into these records to the end of the process.
std::deque<std::unique_ptr<LoadedProject>>& loadedProjects() {
  union Store {
    // A union does not construct or destroy its member by itself, so Store's constructor starts
    // the deque and its empty destructor leaves it alive at exit.
    std::deque<std::unique_ptr<LoadedProject>> all;
    Store() : all() {}
    ~Store() {}
  };
  static Store store;
  return store.all;
}

std::vector<uint8_t> readWhole(std::string_view fileName) {
  std::FILE* f = plat::openStream(fileName, "rb");
  // The read below relies on appRuntimeFault not returning, as f is null here.
  if (!f) appRuntimeFault(fileName, "the file cannot be opened");
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  // fread gives 0 both at the end and on an error. ferror tells them apart and has to be asked
  // before the stream is closed.
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) appRuntimeFault(fileName, "the file cannot be read");
  return bytes;
}

}  // namespace

// Returns 0 on success and -1 on failure. out is reset before parsing and again after a failure,
// so a caller sees a whole project or an empty one.
int32_t parseProject(std::span<const uint8_t> bytes, ProjectFile& out, std::string* error) {
  out = ProjectFile{};
  if (parse(bytes, out, error)) return 0;
  out = ProjectFile{};
  return -1;
}

bool keyActive(const QEX_Key& key, float time) {
  if (std::isnan(time)) return false;
  // The time's fraction is dropped and both ends count: a key ending at 99 is still active at
  // 99.9, and two keys that meet at 100 are both active there.
  const double t = std::trunc(double(time));
  return double(key.start) <= t && t <= double(key.end);
}

void loadSceneFile(_3DQ_SCENE& scene, const std::string& path) {
  // A file that does not load leaves the record empty, and it is cached
  // like any other.
  q3dLoadScene(scene, path);
  q3dLoadSceneTextures(scene, "textures");
  q3dAllocParticles(scene, Q3D_PARTICLE_POOL);
}

void loadScene(_3DQ_SCENE& scene, const std::string& name, const std::string& path) {
  for (int32_t i = 0; i < qexCacheCount; ++i) {
    // Only the name is compared, exactly and with case; the path plays no part in a hit.
    if (qexCacheNames[i] == name) {
      // Copies the record as it is now, including changes made since it was loaded. Objects are
      // shared, so turning one in either scene shows in both.
      scene = *qexCacheScenes[i];
      SYS_LogLn("[CACHE] cached load " + name);
      return;
    }
  }
  loadSceneFile(scene, path);
  // A full cache keeps what it holds; the scene is still loaded.
  if (qexCacheCount < QEX_CACHE_SIZE) {
    qexCacheNames[qexCacheCount] = name;
    // Stores the address of the caller's record, which therefore has to stay in place until
    // resetCache.
    qexCacheScenes[qexCacheCount] = &scene;
    ++qexCacheCount;
  }
}

void resetCache() {
  for (std::string& n : qexCacheNames) n.clear();
  for (_3DQ_SCENE*& s : qexCacheScenes) s = nullptr;
  qexCacheCount = 0;
}

const PartFiles kDataFolder = {
    [](std::string_view name) { return "data\\" + std::string(name); },
    [](std::string_view name) { return std::optional<std::string>("data\\" + std::string(name)); },
};

void loadParts(ProjectFile& file, std::vector<_3DQ_SCENE>& scenes, std::vector<ife_interface>& interfaces,
               const PartFiles& files) {
  QEX_Project& p = file.project;
  // Given its final size before any loading, because the project and the cache both keep pointers
  // to the elements.
  scenes.assign(size_t(p.sceneCount), _3DQ_SCENE{});
  interfaces.assign(size_t(p.interfaceCount), ife_interface{});
  p.scenes = scenes.empty() ? nullptr : scenes.data();
  p.interfaces = interfaces.empty() ? nullptr : interfaces.data();
  for (int32_t i = 0; i < p.sceneCount; ++i) {
    ifeLoadingFrame();
    // The stored folder is dropped and the bare name is also the cache key, so "a\\x" and "b\\x"
    // lead to one scene.
    const std::string name = qexFileName(q3dStrView(file.scenePaths[size_t(i)]));
    loadScene(scenes[size_t(i)], name, files.scene(name));
  }
  for (int32_t i = 0; i < p.interfaceCount; ++i) {
    ifeLoadingFrame();
    const std::string name = qexFileName(q3dStrView(file.interfacePaths[size_t(i)]));
    if (const std::optional<std::string> path = files.layers(name)) ifeLoad(interfaces[size_t(i)], *path, "textures");
  }
}

}  // namespace app::qex

using namespace app::qex;

void qexLoadProject(QEX_Project& project, std::string_view fileName) {
  const std::vector<uint8_t> bytes = readWhole(fileName);
  auto loaded = std::make_unique<LoadedProject>();
  std::string error;
  if (parseProject(bytes, loaded->file, &error) != 0) appRuntimeFault(fileName, error);
  // The record joins the permanent list before its parts load, so the scene pointers entered in
  // the cache stay valid.
  LoadedProject& l = *loadedProjects().emplace_back(std::move(loaded));
  loadParts(l.file, l.scenes, l.interfaces);
  // Copies the pointers, not the arrays: the caller's project and the kept record share scenes,
  // interfaces and operators.
  project = l.file.project;
}

float qexEaseIn(uint8_t easing, float a, float b, float u) {
  // Halfway from 0 to 100, easing 1 gives about 70.7 (fast, then slowing), easing 2 about 29.3
  // (slow, then speeding up), and any other value 50.
  const double d = double(b) - double(a), x = double(u) * std::numbers::pi / 2;
  switch (easing) {
    case 1: return float(a + d * std::sin(x));
    case 2: return float(a + d * (1 - std::cos(x)));
    default: return float(a + d * double(u));
  }
}

float qexEaseOut(uint8_t easing, float a, float b, float u) {
  // The eased curves of the way in, exchanged.
  if (easing == 1 || easing == 2) return qexEaseIn(uint8_t(3 - easing), a, b, u);
  return qexEaseIn(0, a, b, u);
}

float qexEnvelope(uint8_t easing, float start, float end, float startValue, float middleValue,
                  float endValue, float t) {
  // In double, so a span of two neighbouring large integers keeps a middle
  // apart from its ends.
  const double s = start, e = end, m = (s + e) / 2, x = t;
  // Stands when the time is exactly the middle. If start equals end, any other time is outside the
  // key and takes an end value, so neither division by zero is reached.
  float v = middleValue;
  // For a key from 0 to 100 with values 0, 1000, 0 and easing 0, time 25 is half of the first half
  // and gives 500.
  if (x < m)
    v = x < s ? startValue : qexEaseIn(easing, startValue, middleValue, float((x - s) / (m - s)));
  else if (x > m)
    v = x > e ? endValue : qexEaseOut(easing, middleValue, endValue, float((x - m) / (e - m)));
  // This start value marks a random key: the result is replaced at any time in it, and each
  // evaluation takes one draw.
  if (startValue == -303.0f) v = float(appRandom(1000));
  return v;
}

std::string qexFileName(std::string_view path) {
  // Either slash ends the folder part. A path without one is returned whole, and one that ends in
  // a slash gives an empty name.
  const size_t cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

void qexNop(const void*, std::string_view) {}
