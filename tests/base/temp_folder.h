// Where the tests make their files: one temporary root that honours
// TEST_TMPDIR and TMPDIR, fresh folders under it that go with all they hold,
// and a folder for what the test's child processes make, which the test
// program removes as it ends.
//
// A death test's child of the "threadsafe" style runs the program again and
// the test again from its start, and ends inside the statement: no
// destructor of the test runs there, so a folder the child made in the
// fixture or before the statement would stay. A child forked from the test
// (the "fast" style, quelltest::runBounded) may end with _exit as well. So
// every process but the test program's own makes its folders in the
// children's folder, which the test program names in its environment as it
// starts (a child run again inherits it) and removes at its end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace quelltest {

namespace detail {

class ChildrenFolder {
 public:
  static constexpr const char* kVariable = "QUELL_TEST_CHILDREN";

  ChildrenFolder() : pid_(getpid()), base_(::testing::TempDir()) {
    if (const char* named = std::getenv(kVariable); named && *named) {
      path_ = named;
      return;
    }
    path_ = base_ / ("quell-children-" + std::to_string(pid_));
    owner_ = true;
    setenv(kVariable, path_.c_str(), 1);
  }
  ~ChildrenFolder() {
    if (!mine()) return;
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ChildrenFolder(const ChildrenFolder&) = delete;
  ChildrenFolder& operator=(const ChildrenFolder&) = delete;

  // True in the test program itself, false in every child of it.
  bool mine() const { return owner_ && getpid() == pid_; }
  // TEST_TMPDIR, else TMPDIR, else /tmp, as the program found them at its
  // start: a test may set TMPDIR for a while to see what the code makes of it.
  const std::filesystem::path& base() const { return base_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  pid_t pid_;
  std::filesystem::path base_, path_;
  bool owner_ = false;
};

// Made as the program starts, before any test or child.
inline ChildrenFolder children;

// "quell-" and the start of the running test's name, so that a folder left
// behind names its test; "quell" outside a test. Short: a test may put a
// socket in the folder, and a socket's path holds at most 107 bytes.
inline std::string testLeaf() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  if (!info) return "quell";
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  name.resize(std::min<size_t>(name.size(), 32));
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
  return "quell-" + name;
}

}  // namespace detail

// The folder under which a test makes its files: the temporary root in the
// test program, the children's folder (made on first use) in its children.
inline std::filesystem::path tempRoot() {
  const detail::ChildrenFolder& c = detail::children;
  if (c.mine()) return c.base();
  std::error_code ec;
  std::filesystem::create_directories(c.path(), ec);
  return c.path();
}

// A fresh folder under tempRoot(), named after the running test, removed
// with all it holds when the object goes; entered as the working folder
// while it lives unless asked not to (tests of one program may run side by
// side, and the log's files are relative names).
class TempFolder {
 public:
  enum class Cwd { enter, keep };

  explicit TempFolder(Cwd cwd = Cwd::enter) {
    std::string tmpl = (tempRoot() / (detail::testLeaf() + ".XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp " + tmpl);
    path_ = tmpl;
    if (cwd == Cwd::enter) {
      prev_ = std::filesystem::current_path();
      std::filesystem::current_path(path_);
    }
  }
  ~TempFolder() {
    std::error_code ec;
    if (!prev_.empty()) std::filesystem::current_path(prev_, ec);
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // The full path of a name inside the folder.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
  std::filesystem::path prev_;
};

}  // namespace quelltest
