// A scratch folder per test, entered as the working folder, with a clean
// file layer; helpers to write loose files and archives into it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/base.h"
#include "tests/base/temp_folder.h"
#include "tools/pack/packwriter.h"

namespace filetest {

class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override { base::testing::fileReset(); }
  void TearDown() override { base::testing::fileReset(); }
  // Writes bytes to a path below the scratch folder ("/" separated).
  void put(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = root_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string get(const std::string& rel) {
    std::ifstream in(root_ / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string abs(const std::string& rel) const { return (root_ / rel).string(); }

  const quelltest::TempFolder folder_;
  const std::filesystem::path root_ = folder_.path();
};

// Everything a file holds, read through the file layer.
inline std::string readAll(const char* path) {
  SYS_File_p f = SYS_FileOpen(path, 0);
  if (!f) return "<none>";
  std::string out(4096, '\0');
  int32_t n = SYS_FileRead(f, out.data(), int32_t(out.size()));
  SYS_FileClose(f);
  out.resize(n > 0 ? size_t(n) : 0);
  return out;
}

}  // namespace filetest
