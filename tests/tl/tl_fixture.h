// Shared pieces of the texture-loader tests: a fixture that resets the
// loader and serves files from memory, and a scratch folder for the
// writers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "tests/base/temp_folder.h"
#include "tl/tl.h"
#include "image_files.h"

namespace tltest {

// Resets the loader and the memory files around each test; files put here
// are served by txLoad.
class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    tl::testing::reset();
    tl::memoryClear();
    txInit(tl::memoryFunctions());
  }
  void TearDown() override {
    tl::memoryClear();
    tl::testing::reset();
  }
  void put(const std::string& name, const Bytes& bytes) { tl::memoryPut(name, bytes); }

  static Bytes level0(const txBitmap* bm) {
    const auto* p = static_cast<const uint8_t*>(bm->image[0]);
    return Bytes(p, p + bm->imagesize[0]);
  }
};

// A scratch folder for the writers, entered as the working folder; txLoad
// reads through the file layer there.
class Scratch : public Loader {
 protected:
  void SetUp() override {
    Loader::SetUp();
    txInit(nullptr);
  }
  void write(const std::string& name, const Bytes& bytes) {
    std::ofstream(root_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Bytes read(const std::string& name) {
    std::ifstream in(root_ / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  const quelltest::TempFolder folder_;
  const std::filesystem::path root_ = folder_.path();
};

using Reader = pxBitmap (*)(const uint8_t*, size_t);

// Runs a reader over a heap copy of exactly the file's bytes, so the
// sanitizer sees any read past the end.
inline pxBitmap readExactRaw(Reader reader, const Bytes& file) {
  std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(file.size(), 1)]);
  if (!file.empty()) std::memcpy(exact.get(), file.data(), file.size());
  return reader(exact.get(), file.size());
}

// Owns a loaded record.
struct Loaded {
  pxBitmap bm;
  explicit Loaded(pxBitmap b) : bm(b) {}
  ~Loaded() {
    if (bm) txFree(&bm);
  }
  Loaded(const Loaded&) = delete;
  Loaded& operator=(const Loaded&) = delete;
  txBitmap* operator->() const { return bm; }
  explicit operator bool() const { return bm != nullptr; }
};

inline Loaded readExact(Reader reader, const Bytes& file) { return Loaded(readExactRaw(reader, file)); }

}  // namespace tltest
