// The tests' effect-project writer: the file's layout written byte by byte
// (header of 284 bytes with the counts at 272, 276 and 280, paths of 256,
// operators of 304 with keyCount at 44 and the name at 48, keys of 24), any
// count overridden to write hostile files, and sample projects over the
// sample scenes with a folder that holds them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app/qex/qex.h"
#include "app/random.h"
#include "tests/app/q3d_scene_writer.h"
#include "tests/base/temp_folder.h"

namespace qextest {

// The show's generator from a seed, drawn as the player draws: the tests'
// reference for the player's random numbers.
struct Reference {
  std::mt19937 gen;
  explicit Reference(uint32_t seed) : gen(seed) {}
  uint32_t operator()(uint32_t n) { return uint32_t((uint64_t(gen()) * n) >> 32); }
};

// Seeds the show's generator as start-up does.
inline void seed(uint32_t s) {
  appRandSeed = s;
  appRandReset();
}

struct Op {
  int32_t kind = 0;
  int32_t target = 0;
  std::array<uint8_t, 32> params{};
  std::vector<QEX_Key> keys;
  std::string name = "op";
  std::optional<int32_t> keyCount;  // written instead of keys.size()
  Op& p(int i, uint8_t v) {
    params[size_t(i)] = v;
    return *this;
  }
  // A 16-bit parameter at bytes i and i + 1.
  Op& p16(int i, int32_t v) {
    params[size_t(i)] = uint8_t(v & 0xFF);
    params[size_t(i) + 1] = uint8_t((v >> 8) & 0xFF);
    return *this;
  }
  Op& key(int32_t start, int32_t end, uint8_t easing, int32_t v0, int32_t v1, int32_t v2) {
    keys.push_back(QEX_Key{start, end, easing, v0, v1, v2});
    return *this;
  }
  // A key holding one value from start to end.
  Op& hold(int32_t start, int32_t end, int32_t v) { return key(start, end, 0, v, v, v); }
};

inline Op op(int32_t kind, int32_t target = 0) {
  Op o;
  o.kind = kind;
  o.target = target;
  return o;
}

struct Project {
  std::string name = "project";
  int32_t values[4] = {11, 22, 33, 44};
  std::vector<std::string> scenes, interfaces;
  std::vector<Op> ops;
  std::optional<int32_t> sceneCount, interfaceCount, operatorCount;
};

inline void putI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(uint32_t(v) >> (8 * i));
}

// A length byte and the characters in a 256-byte field; the rest is filled
// with a marker byte that the reader must ignore.
inline void putString(std::vector<uint8_t>& b, size_t at, std::string_view s) {
  std::memset(b.data() + at, 0xEE, 256);
  b[at] = uint8_t(s.size());
  std::memcpy(b.data() + at + 1, s.data(), s.size());
}

inline std::vector<uint8_t> write(const Project& p) {
  size_t keys = 0;
  for (const Op& o : p.ops) keys += o.keys.size();
  std::vector<uint8_t> b(284 + 256 * (p.scenes.size() + p.interfaces.size()) + 304 * p.ops.size() + 24 * keys);
  putString(b, 0, p.name);
  for (int i = 0; i < 4; ++i) putI32(b, 256 + 4 * size_t(i), p.values[i]);
  putI32(b, 272, p.sceneCount.value_or(int32_t(p.scenes.size())));
  putI32(b, 276, p.interfaceCount.value_or(int32_t(p.interfaces.size())));
  putI32(b, 280, p.operatorCount.value_or(int32_t(p.ops.size())));
  size_t at = 284;
  for (const auto* paths : {&p.scenes, &p.interfaces})
    for (const std::string& s : *paths) putString(b, at, s), at += 256;
  for (const Op& o : p.ops) {
    putI32(b, at, o.kind);
    putI32(b, at + 4, o.target);
    std::memcpy(b.data() + at + 8, o.params.data(), 32);
    putI32(b, at + 40, int32_t(0xDEADBEEF));  // a stored pointer, ignored
    putI32(b, at + 44, o.keyCount.value_or(int32_t(o.keys.size())));
    putString(b, at + 48, o.name);
    at += 304;
  }
  for (const Op& o : p.ops)
    for (const QEX_Key& k : o.keys) {
      putI32(b, at, k.start);
      putI32(b, at + 4, k.end);
      b[at + 8] = k.easing;
      b[at + 9] = b[at + 10] = b[at + 11] = 0x77;
      putI32(b, at + 12, k.startValue);
      putI32(b, at + 16, k.middleValue);
      putI32(b, at + 20, k.endValue);
      at += 24;
    }
  return b;
}

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              std::streamsize(bytes.size()));
}

// A project record over scenes the test owns.
struct Played {
  app::qex::ProjectFile file;
  std::vector<_3DQ_SCENE> scenes;
  std::vector<std::vector<_3DQ_OBJECT>> objects;
  explicit Played(const Project& p, std::vector<int32_t> objectCounts = {}) {
    const std::vector<uint8_t> bytes = qextest::write(p);
    std::string error;
    if (app::qex::parseProject(bytes, file, &error) != 0) ADD_FAILURE() << error;
    for (int32_t n : objectCounts) {
      objects.emplace_back(size_t(n));
      _3DQ_SCENE& s = scenes.emplace_back();
      s.objectCount = n;
      s.objects = objects.back().data();
    }
    file.project.sceneCount = int32_t(scenes.size());
    file.project.scenes = scenes.empty() ? nullptr : scenes.data();
  }
  QEX_Project& project() { return file.project; }
};

// A folder of this process made current for a test, with a "data" folder
// for the scenes and layers a project names; back and removed at the end.
class ProjectFolder {
 public:
  ProjectFolder() { std::filesystem::create_directory("data"); }
  ProjectFolder(const ProjectFolder&) = delete;
  ProjectFolder& operator=(const ProjectFolder&) = delete;

  void scene(const std::string& name, void (*sample)(q3dtest::OwnedScene&)) {
    q3dtest::OwnedScene s;
    sample(s);
    writeFile("data/" + name, q3dtest::writeScene(s.scene));
  }
  // A layer file of one untextured full-screen layer of a grey, or of a
  // buffer slot's texture ("BUF1.JPG") when named.
  void layer(const std::string& name, int grey, const std::string& texture = "white.tga") {
    std::ofstream("data/" + name) << "1\n0\n" << texture << "\nx\ny\n1\n0\n0 640 360 0 0 1280 720 " << grey << ' '
                                  << grey << ' ' << grey << " 255\n";
  }
  std::string project(const Project& p, const std::string& name = "p.qex") {
    writeFile(name, write(p));
    return name;
  }
  const std::string& path() const { return folder_.path(); }

 private:
  quelltest::TempFolder folder_;
};

}  // namespace qextest
