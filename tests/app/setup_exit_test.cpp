// The set-up's ends, run as the show runs: quell-setup-probe from a folder of
// its own holding the files each case gives it (the build's main pack, or
// loose dialog descriptions, font and music), unattended, under Xvfb.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "tests/base/foundation_fixture.h"
#include "tools/dataset/dataset.h"

namespace {

namespace fs = std::filesystem;
using quelltest::readFile;
using quelltest::TempFolder;

struct ProbeRun {
  int code = -1;
  std::string out, err, log;
};

// The files a case puts beside the program: "pack" copies the build's main
// pack, "font" the dialogs' font; any other name is written with its text
// (the stand-in's own when the text is empty).
using Files = std::map<std::string, std::string>;

ProbeRun runProbe(const Files& files, const std::string& args, const std::string& env = "") {
  TempFolder dir;
  fs::copy_file(QUELL_BIN_DIR "/quell-setup-probe", dir.path() + "/quell-setup-probe");
  const auto dialogs = dataset::dialogFiles();
  for (const auto& [name, text] : files) {
    if (name == "pack") {
      fs::copy_file(QUELL_BIN_DIR "/tiravo.dat", dir.path() + "/tiravo.dat");
    } else if (name == "font") {
      fs::copy_file(dataset::fontPath(), dir.path() + "/" + std::string(dataset::kFontEntry));
    } else {
      std::ofstream(dir.path() + "/" + name, std::ios::binary) << (text.empty() ? dialogs.at(name) : text);
    }
  }
  const std::string cmd = "cd '" + dir.path() + "' && QUELL_MSGBOX=stderr " + env + " ./quell-setup-probe -c " +
                          args + " > stdout.txt 2> stderr.txt";
  const int status = std::system(cmd.c_str());
  ProbeRun r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = readFile("stdout.txt");
  r.err = readFile("stderr.txt");
  r.log = readFile("debug.log");
  return r;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const Files kLoose = {{"cfg.xml", ""}, {"msgbox.xml", ""}, {"font", ""}};

TEST(GlSetupExit, WithThePackTheShowWindowOpens) {
  const ProbeRun r = runProbe({{"pack", ""}}, "-default");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("window 1024x576, fullscreen 0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("quell-setup-probe: done"), std::string::npos) << r.out;
}

// One missing file: which, and the box that must say so.
struct Missing {
  const char* what;
  std::string box;
};
class GlSetupExitMissing : public ::testing::TestWithParam<Missing> {};

TEST_P(GlSetupExitMissing, EndsWithCodeOneAfterTheBox) {
  const Missing& c = GetParam();
  Files files = kLoose;
  const std::string what = c.what;
  if (what == "tiravo.dat") files.clear();
  else files.erase(what == "DejaVuSans.ttf" ? "font" : what);
  const ProbeRun r = runProbe(files, "-default");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find(c.box), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("quell-setup-probe: window"), std::string::npos);
  // The stop procedures ran and the log was closed.
  EXPECT_TRUE(endsWith(r.log, "--- End of log.\r\n\r\n")) << r.log.substr(r.log.size() > 300 ? r.log.size() - 300 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    GlMissing, GlSetupExitMissing,
    ::testing::Values(
        // The message box shows it: its own window title, then the text.
        Missing{"cfg.xml", "tiravo: File not found: cfg.xml.\n"},
        // No message box can load: the platform's box says it instead.
        Missing{"msgbox.xml", "Error!: File not found: msgbox.xml.\n"},
        Missing{"tiravo.dat", "Error!: File not found: msgbox.xml.\n"},
        Missing{"DejaVuSans.ttf", "Error!: File not found: DejaVuSans.ttf.\n"}),
    [](const ::testing::TestParamInfo<Missing>& i) { return std::to_string(i.index); });

// A configuration that opens but gives no dialog window.
class GlSetupExitBrokenConfig : public ::testing::TestWithParam<std::string> {
 protected:
  Files files() const {
    Files f = kLoose;
    f["cfg.xml"] = GetParam();
    return f;
  }
};

TEST_P(GlSetupExitBrokenConfig, EndsTheDialogWithTheErrorBox) {
  const ProbeRun r = runProbe(files(), "");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Error!: Error in dialog file cfg.xml.\n"), std::string::npos) << r.err;
}

TEST_P(GlSetupExitBrokenConfig, WithDefaultTheMissingItemsMeanSilenceAndWindowed) {
  const ProbeRun r = runProbe(files(), "-default -sound");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("window 1024x576, fullscreen 0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("music state"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(GlBroken, GlSetupExitBrokenConfig,
                         ::testing::Values("<WINDOW TITLE=\"x\" WIDTH=\"40\"", "<LABEL TITLE=\"no window\" />"),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return i.index == 0 ? std::string("Malformed") : std::string("NoWindow");
                         });

TEST(GlSetupExit, SoundFailuresEndThroughTheErrorBox) {
  Files notOgg = kLoose;
  notOgg["demo.ogg"] = "this is not an Ogg stream";
  struct Case {
    const char* what;
    Files files;
    const char* args;
    std::string box;
  } cases[] = {
      {"music not Ogg", notOgg, "-default -sound", "Error!: Unable to load music.\n"},
      {"sound system", {{"pack", ""}}, "-default -sound -failsound", "Error!: Unable to initialise sound system.\n"},
  };
  for (const Case& c : cases) {
    const ProbeRun r = runProbe(c.files, c.args);
    EXPECT_EQ(r.code, 0) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.box), std::string::npos) << c.what << "\n" << r.err;
    EXPECT_EQ(r.out.find("music state"), std::string::npos) << c.what;
  }
}

TEST(GlSetupExit, MusicPlaysWithOrWithoutASoundDevice) {
  for (const char* drivers : {"null", "no-such-driver"}) {
    const ProbeRun r = runProbe({{"pack", ""}}, "-default -sound", std::string("ALSOFT_DRIVERS=") + drivers);
    EXPECT_EQ(r.code, 0) << drivers << "\n" << r.err;
    EXPECT_NE(r.out.find("music state"), std::string::npos) << drivers << "\n" << r.out;
    EXPECT_NE(r.out.find("done"), std::string::npos) << drivers;
  }
}

}  // namespace
