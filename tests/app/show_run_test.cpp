// tiravo run as a program, unattended ("-default -c", boxes on standard
// error), each run in a folder of its own: the main pack's entries as loose
// files with one removed or replaced, or a pack left out. Each case checks
// the text on standard error, the exit code and the end of the log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/base/foundation_fixture.h"
#include "tools/dataset/dataset.h"

// Builds without the stand-in set have no extracted files; the runs skip.
#ifndef QUELL_SHOW_LOOSE
#define QUELL_SHOW_LOOSE "/nonexistent"
#endif

namespace {

namespace fs = std::filesystem;
using quelltest::readFile;
using quelltest::TempFolder;

struct Staging {
  bool mainSet = true;                         // the loose files of the main pack
  bool movie = true;                           // vendix.dat
  std::set<std::string> removed;               // loose files left out
  std::map<std::string, std::string> replaced;  // loose files with other bytes
};

struct RunCase {
  const char* name;
  Staging staging;
  const char* clockStep;  // QUELL_CLOCK_STEP for a run that plays, else null
  std::string errorText;  // expected on standard error ("" for none)
  int exitCode;
  bool endLine;  // the log ends with the closing line
};

// The case's name in test output, not its bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string truncatedExport() {
  const dataset::Bytes full = dataset::exportDat();
  return std::string(full.begin(), full.begin() + 6599 * 24);
}
std::string elementsWithAZero() {
  dataset::Bytes bytes = dataset::tunnelData().elements;
  bytes[4 * 250 + 0] = bytes[4 * 250 + 1] = bytes[4 * 250 + 2] = bytes[4 * 250 + 3] = 0;
  return std::string(bytes.begin(), bytes.end());
}
std::string cfgWithNoSound() {
  std::string text = dataset::dialogFiles().at("cfg.xml");
  const size_t item = text.find("ID=\"120\"");
  const size_t value = text.find("VALUE=\"0\"", item);
  if (item != std::string::npos && value != std::string::npos) text.replace(value, 9, "VALUE=\"1\"");
  return text;
}

// Stages the folder and runs the show there; the exit code (-1 when killed).
int runShow(const TempFolder& dir, const RunCase& c, std::string& err) {
  const std::string folder = dir.path();
  fs::copy_file(QUELL_BIN_DIR "/tiravo", folder + "/tiravo");
  if (c.staging.movie) fs::create_symlink(QUELL_BIN_DIR "/vendix.dat", folder + "/vendix.dat");
  if (c.staging.mainSet) {
    for (const auto& entry : fs::directory_iterator(QUELL_SHOW_LOOSE)) {
      const std::string name = entry.path().filename().string();
      if (c.staging.removed.count(name) || c.staging.replaced.count(name)) continue;
      fs::create_symlink(entry.path(), folder + "/" + name);
    }
    for (const auto& [name, bytes] : c.staging.replaced) writeFile(folder + "/" + name, bytes);
  }
  std::string env = "QUELL_MSGBOX=stderr ";
  if (c.clockStep) env += std::string("QUELL_CLOCK_STEP=") + c.clockStep + " ";
  // A bounded run: a hang shows as a kill, not as a stuck test.
  const std::string cmd = "cd '" + folder + "' && " + env +
                          "timeout -s KILL 120 ./tiravo -default -c > stdout.txt 2> stderr.txt";
  const int status = std::system(cmd.c_str());
  err = readFile(folder + "/stderr.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class ShowRun : public ::testing::TestWithParam<RunCase> {
 protected:
  void SetUp() override {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set (source scripts/xvfb-env)";
    if (!fs::exists(QUELL_BIN_DIR "/tiravo") || !fs::exists(QUELL_SHOW_LOOSE "/loadbar.ife"))
      GTEST_SKIP() << "the show or its extracted files are not built";
  }
};

TEST_P(ShowRun, EndsWithItsMessageAndCode) {
  const RunCase& c = GetParam();
  TempFolder dir;
  std::string err;
  const int code = runShow(dir, c, err);
  EXPECT_EQ(code, c.exitCode) << err;
  if (c.errorText.empty())
    EXPECT_EQ(err.find("Error"), std::string::npos) << err;
  else
    EXPECT_NE(err.find(c.errorText), std::string::npos) << err;
  const std::string log = readFile(dir.path() + "/debug.log");
  const std::string end = "--- End of log.\r\n\r\n";
  const bool ended = log.size() >= end.size() && log.compare(log.size() - end.size(), end.size(), end) == 0;
  EXPECT_EQ(ended, c.endLine) << log.substr(log.size() > 400 ? log.size() - 400 : 0);
}

Staging without(std::string name) {
  Staging s;
  s.removed.insert(std::move(name));
  return s;
}
Staging with(const std::string& name, std::string bytes) {
  Staging s;
  s.replaced[name] = std::move(bytes);
  return s;
}

RunCase missing(const char* name, const char* file) {
  return {name, without(file), nullptr, std::string("File not found: ") + file + ".", 1, true};
}

std::vector<RunCase> cases() {
  Staging noMainSet;
  noMainSet.mainSet = false;
  Staging noMovie;
  noMovie.movie = false;
  Staging silentWithoutMusic = with("cfg.xml", cfgWithNoSound());
  silentWithoutMusic.removed.insert("demo.ogg");
  return {
      {"NoMainPack", noMainSet, nullptr, "File not found: msgbox.xml.", 1, true},
      missing("NoMsgbox", "msgbox.xml"),
      missing("NoCfg", "cfg.xml"),
      missing("NoFont", "DejaVuSans.ttf"),
      missing("NoLoadbar", "loadbar.ife"),
      missing("NoZoom", "zoom.ife"),
      missing("NoExport", "export.dat"),
      missing("NoTunnel", "tunnel.dat"),
      missing("NoElements", "elements.dat"),
      missing("NoVonal", "vonal.dat"),
      missing("NoMusic", "demo.ogg"),
      {"NoMovie", noMovie, nullptr, "File not found: vendix.dat.", 1, true},
      {"NoMusicSilent", silentWithoutMusic, "5000", "", 0, false},
      {"NoFlare", without("flare.tga"), nullptr, "Error occoured ! Texture Loader Error. ( flare.tga )", 0, true},
      {"ShortExport", with("export.dat", truncatedExport()), nullptr, "Error in data file export.dat", 0, true},
      {"ZeroSliceCount", with("elements.dat", elementsWithAZero()), nullptr, "Error in data file elements.dat", 0,
       true},
      {"MusicNotOgg", with("demo.ogg", "not an ogg stream"), nullptr, "Unable to load music.", 0, true},
  };
}

INSTANTIATE_TEST_SUITE_P(GlShowRuns, ShowRun, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// The normal end: exit 0 through the quick exit, with no stop procedures,
// no closing line and no leak report.
TEST(GlShowEnd, PlaysToTheEndAndLeavesQuietly) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set (source scripts/xvfb-env)";
  if (!fs::exists(QUELL_BIN_DIR "/tiravo") || !fs::exists(QUELL_SHOW_LOOSE "/loadbar.ife"))
    GTEST_SKIP() << "the show or its extracted files are not built";
  TempFolder dir;
  const std::string folder = dir.path();
  fs::copy_file(QUELL_BIN_DIR "/tiravo", folder + "/tiravo");
  for (const char* pack : {"vendix.dat", "tiravo.dat"})
    fs::create_symlink(std::string(QUELL_BIN_DIR "/") + pack, folder + "/" + pack);
  const std::string cmd = "cd '" + folder +
                          "' && QUELL_MSGBOX=stderr QUELL_CLOCK_STEP=2000 timeout -s KILL 120 ./tiravo -default -c "
                          "-debug-memleak > stdout.txt 2> stderr.txt";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(folder + "/stderr.txt");
  const std::string log = readFile(folder + "/debug.log");
  EXPECT_NE(log.find("[ife] load: vege2.ife"), std::string::npos);
  EXPECT_EQ(log.find("[exit]"), std::string::npos);
  EXPECT_EQ(log.find("--- End of log."), std::string::npos);
  EXPECT_FALSE(fs::exists(folder + "/debug.memleaks"));
}

}  // namespace
