// quell-pack as a program: build an archive from a folder, list it, extract
// it into another folder and compare every file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/base/temp_folder.h"
#include "tools/pack/packwriter.h"

namespace fs = std::filesystem;

namespace {

// Runs the quell-pack program through the shell and checks exit codes, listings and extracted
// files against inputs the tests write themselves. A missing file reads as an empty string here,
// so an expected empty file needs another check, such as the file count after extraction. One test
// builds its archive directly with packwriter to get entry names that point out of the target
// folder. The tests work under a temporary folder of their own.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a shell command, returning its exit code and standard output.
int run(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  // Reads to the end even when out is null, so the command can finish writing before the pipe is
  // closed. Only standard output comes through the pipe; calls that expect errors silence the
  // other stream themselves.
  while ((n = fread(buf, 1, sizeof buf, p)) > 0)
    if (out) out->append(buf, n);
  int status = pclose(p);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PackTool : public ::testing::Test {
 protected:
  // Declared before root_, which is initialised from it.
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const fs::path root_ = folder_.path();
  const std::string tool_ = std::string(QUELL_BIN_DIR) + "/quell-pack";
};

TEST_F(PackTool, BuildListExtractCompare) {
  std::map<std::string, std::string> files = {
      {"readme.txt", "hello\r\nworld\n"},
      {"empty.bin", ""},
      {"sub/deep/zeros.raw", std::string(70000, '\0')},
      {"sub/noise.bin", ""},
  };
  // The product is unsigned and wraps by definition, so the bytes look irregular yet are the same
  // on each run.
  for (int i = 0; i < 5000; ++i) files["sub/noise.bin"] += char((i * 2654435761u) >> 13);
  for (auto& [rel, bytes] : files) {
    fs::create_directories((root_ / "in" / rel).parent_path());
    // Binary mode keeps the \r\n of readme.txt as it is.
    std::ofstream(root_ / "in" / rel, std::ios::binary) << bytes;
  }
  std::string archive = (root_ / "a.dat").string();
  ASSERT_EQ(run(tool_ + " build " + archive + " " + (root_ / "in").string()), 0);

  std::string listing;
  ASSERT_EQ(run(tool_ + " list " + archive, &listing), 0);
  // Names go in with forward slashes and are listed with backslashes.
  EXPECT_NE(listing.find("sub\\deep\\zeros.raw"), std::string::npos) << listing;
  EXPECT_NE(listing.find("     70000"), std::string::npos) << listing;
  // The mark before the name is z for the long run of zeros and - for the empty file.
  EXPECT_NE(listing.find(" z sub\\deep\\zeros.raw"), std::string::npos) << listing;
  EXPECT_NE(listing.find(" - empty.bin"), std::string::npos) << listing;

  ASSERT_EQ(run(tool_ + " extract " + archive + " " + (root_ / "out").string()), 0);
  for (auto& [rel, bytes] : files) EXPECT_EQ(slurp(root_ / "out" / rel), bytes) << rel;
  size_t count = 0;
  for (auto& e : fs::recursive_directory_iterator(root_ / "out")) count += e.is_regular_file();
  // Catches files that extraction added, which the comparison by name would miss.
  EXPECT_EQ(count, files.size());
}

TEST_F(PackTool, FileListNamesEntriesAsGiven) {
  fs::create_directories(root_ / "sub");
  std::ofstream(root_ / "a.txt") << "A";
  std::ofstream(root_ / "sub" / "b.txt") << "B";
  // Changes folder inside the shell command only, so relative names reach the tool while the test
  // stays where it is.
  std::string cd = "cd " + root_.string() + " && ";
  ASSERT_EQ(run(cd + tool_ + " build --plain list.dat a.txt ./sub/b.txt"), 0);
  std::string listing;
  ASSERT_EQ(run(tool_ + " list " + (root_ / "list.dat").string(), &listing), 0);
  // Compares the whole listing: the leading ./ is gone, the slash is turned, and with --plain both
  // entries carry the - mark.
  EXPECT_EQ(listing, "         1          1 - a.txt\n         1          1 - sub\\b.txt\n");
}

TEST_F(PackTool, RefusesWhatIsNotAnArchiveAndBadUsage) {
  std::ofstream(root_ / "junk.dat") << "definitely not an archive";
  EXPECT_EQ(run(tool_ + " list " + (root_ / "junk.dat").string() + " 2>/dev/null"), 1);
  // An unknown command is a usage error and gives 2, while a bad or missing input gives 1.
  EXPECT_EQ(run(tool_ + " frobnicate x 2>/dev/null"), 2);
  EXPECT_EQ(run(tool_ + " build " + (root_ / "x.dat").string() + " " + (root_ / "missing").string() +
                " 2>/dev/null"),
            1);
}

TEST_F(PackTool, ExtractKeepsEntriesInsideTheFolder) {
  packwriter::Archive a;
  a.add("..\\evil.txt", std::string_view("x"));
  a.add("/abs.txt", std::string_view("x"));
  a.add("ok.txt", std::string_view("y"));
  ASSERT_EQ(a.write((root_ / "e.dat").string()), 0);
  // The exit code reports the refused names, but the remaining entry must still be extracted.
  EXPECT_EQ(run(tool_ + " extract " + (root_ / "e.dat").string() + " " + (root_ / "out").string() +
                " 2>/dev/null"),
            1);
  // Where ..\evil.txt would land if it were followed from the out folder.
  EXPECT_FALSE(fs::exists(root_ / "evil.txt"));
  EXPECT_FALSE(fs::exists("/abs.txt"));
  EXPECT_EQ(slurp(root_ / "out" / "ok.txt"), "y");
}

}  // namespace
