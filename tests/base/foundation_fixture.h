// Helpers for the foundation's tests: a private working folder, whole-file
// reads, a disk that fills up, and the option store and log put back to a
// known start.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "tests/base/temp_folder.h"

namespace quelltest {

// Sets an environment variable (or unsets it, for a null value) for the
// life of the object; the old value comes back after.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_.c_str(), old_->c_str(), 1);
    else unsetenv(name_.c_str());
  }
  EnvVar(const EnvVar&) = delete;
  EnvVar& operator=(const EnvVar&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool exists(const std::string& path) { return std::filesystem::exists(path); }

// While it lives, a write that would take any file of the process past
// `bytes` fails (EFBIG) as on a disk that has filled up, instead of raising
// the signal that ends the process; the limit and the signal's handling
// come back after. It holds for the whole process, so keep it around the
// one call under test.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = std::min(bytes, old_.rlim_max);
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = SIG_DFL;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The option store holds exactly these words (the program path first).
inline void setOptions(std::initializer_list<const char*> words) {
  base::testing::cfgReset();
  std::vector<const char*> v(words);
  SYS_CfgAddArgs(static_cast<int32_t>(v.size()), v.data());
}

// Options set, the log off and started again from them.
inline void startLog(std::initializer_list<const char*> words) {
  base::testing::logReset();
  setOptions(words);
  SYS_DbgInit();
}

// Runs body in a death-test child with an empty memory list, in a fresh
// folder, and ends the child with 0 when body returns true. An alarm ends a
// child that hangs, so a stop that waits forever fails its case.
[[noreturn]] inline void inFreshProcess(const std::function<bool()>& body) {
  alarm(20);
  SYS_MemDone();
  bool ok = false;
  {
    TempFolder dir;
    ok = body();
  }
  std::fflush(nullptr);
  _exit(ok ? 0 : 1);
}

#define EXPECT_IN_EMPTY_PROCESS(fn) \
  EXPECT_EXIT(::quelltest::inFreshProcess(fn), ::testing::ExitedWithCode(0), "")

// Every CR LF of a text file as LF, to compare its lines.
inline std::string unixText(std::string s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i)
    if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
  return out;
}

}  // namespace quelltest
