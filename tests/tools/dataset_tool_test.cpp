// quell-dataset as a program: leaving out a pack and a file, writing loose
// overrides beside the packs, refusing a loose name that would leave the
// folder, and the previews.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/base.h"
#include "base/testing.h"
#include "tests/base/temp_folder.h"
#include "tests/tools/dataset_fixture.h"

namespace fs = std::filesystem;

namespace {

// Runs the quell-dataset program through the shell and judges it by its exit code and the files it
// leaves. The tests expect 0 for success, 1 for a refused name and 2 for wrong usage; -1 stands
// for a command that did not exit normally. Files are written under a temporary folder, and the
// file layer is reset around a test so that a mounted pack does not reach the next one.
int run(const std::string& cmd) {
  int status = std::system((cmd + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DatasetTool : public ::testing::Test {
 protected:
  void SetUp() override { base::testing::fileReset(); }
  void TearDown() override { base::testing::fileReset(); }
  // Must stay above root_: members are initialised in the order they are declared, and root_ takes
  // its path from this one.
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  const fs::path root_ = folder_.path();
  const std::string tool_ = std::string(QUELL_BIN_DIR) + "/quell-dataset";
};

}  // namespace

TEST_F(DatasetTool, LeavesOutAndOverrides) {
  fs::path out = root_ / "set";
  fs::create_directories(out);
  std::ofstream(out / "vendix.dat") << "stale";  // left over from an earlier build
  // The smallest useful layer file: one layer, white.tga, with one key of eleven fields.
  std::ofstream(root_ / "fade.src") << "1\n0\nwhite.tga\n-\n-\n1\n0\n0 640 360 0 0 1280 720 0 0 0 255\n";
  ASSERT_EQ(run(tool_ + " build " + out.string() + " --omit vendix.dat --omit zoom.ife --omit flare3.tga" +
                " --loose fade.ife=" + (root_ / "fade.src").string() + " --loose export.dat"),
            0);
  EXPECT_FALSE(fs::exists(out / "vendix.dat")) << "a pack left out does not linger";
  EXPECT_EQ(slurp(out / "fade.ife"), slurp(root_ / "fade.src"));
  // Given without "=" and a source, --loose writes the generator's own bytes.
  std::string exported = slurp(out / "export.dat");
  EXPECT_EQ(std::vector<uint8_t>(exported.begin(), exported.end()), dataset::exportDat());

  ASSERT_EQ(SYS_FilePackOpen((out / "tiravo.dat").string().c_str()), 0);
  EXPECT_EQ(SYS_FileExist("zoom.ife"), -1) << "the missing layer file the show must stop on";
  EXPECT_EQ(SYS_FileExist("flare3.tga"), -1) << "the missing texture";
  EXPECT_EQ(SYS_FileExist("fade.ife"), 0) << "still packed as well";
  EXPECT_EQ(SYS_FileExist("demo.ogg"), 0);
  // In the program's folder the loose file hides the packed one.
  fs::path before = fs::current_path();
  // The loose file is found by its bare name, so the program has to stand in that folder.
  fs::current_path(out);
  SYS_File_p f = SYS_FileOpen("fade.ife", 0);
  ASSERT_NE(f, nullptr);
  // Eight zeroed bytes for a read of seven leave the end mark that std::string needs.
  char buf[8] = {};
  EXPECT_EQ(SYS_FileRead(f, buf, 7), 7);
  SYS_FileClose(f);
  fs::current_path(before);
  EXPECT_EQ(std::string(buf), "1\n0\nwhi");
}

TEST_F(DatasetTool, RefusesNamesOutsideTheFolder) {
  // Single quotes pass the name through the shell unchanged, backslashes included.
  for (const char* name : {"../escape.dat", "sub/file.dat", "..", "a\\\\b"})
    EXPECT_EQ(run(tool_ + " build " + (root_ / "set").string() + " --omit vendix.dat --omit tiravo.dat --loose '" +
                  name + "=/etc/hostname'"),
              1)
        << name;
  EXPECT_FALSE(fs::exists(root_ / "escape.dat"));
  EXPECT_EQ(run(tool_ + " build"), 2);
  EXPECT_EQ(run(tool_ + " build " + root_.string() + " --bogus x"), 2);
}

TEST_F(DatasetTool, PreviewsArePngs) {
  ASSERT_EQ(run(tool_ + " preview " + (root_ / "look").string()), 0);
  for (const char* name : {"frame0.png", "tunnel.png", "greets.png", "flare.png"}) {
    std::string png = slurp(root_ / "look" / name);
    // Also keeps substr below from throwing on an empty or missing file.
    ASSERT_GT(png.size(), 8u) << name;
    // A PNG file starts with a byte that is not text, followed by these three letters.
    EXPECT_EQ(png.substr(1, 3), "PNG") << name;
  }
}
