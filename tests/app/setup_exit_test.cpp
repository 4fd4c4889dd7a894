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

// Runs the probe in a fresh folder with the files given. A run is bounded: a
// dialog that never ends is killed, which the shell reports as code 137.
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
  const std::string cmd = "cd '" + dir.path() + "' && QUELL_MSGBOX=stderr " + env + " timeout -s KILL 120 ./quell-setup-probe -c " +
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

TEST(GlSetupExit, AFileMissingOnceTheWindowIsUpEndsWithCodeOne) {
  const ProbeRun r = runProbe({{"pack", ""}}, "-default -open loadbar2.ife");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("quell-setup-probe: window"), std::string::npos);
  EXPECT_EQ(r.out.find("opened"), std::string::npos);
  EXPECT_NE(r.err.find("tiravo: File not found: loadbar2.ife.\n"), std::string::npos) << r.err;
  EXPECT_TRUE(endsWith(r.log, "--- End of log.\r\n\r\n"));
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

// Descriptions whose dialog could take no input: a second window (the
// engine gives the set the first window's events only) and a window wider
// than the display can make. Each is refused with the dialog-file box
// before the dialog waits for keys.
std::string twoWindows(const std::string& name) {
  const std::string text = dataset::dialogFiles().at(name);
  return text + "<WINDOW TITLE=\"second\" WIDTH=\"200\" HEIGHT=\"100\"></WINDOW>\n";
}
std::string wide(const std::string& name, const std::string& width) {
  std::string text = dataset::dialogFiles().at(name);
  const size_t at = text.find("WIDTH=\"");
  const size_t end = text.find('"', at + 7);
  return text.replace(at + 7, end - at - 7, width);
}

// A chain of groups, each naming the next, written before the end of the
// description's window: every show and draw pass would walk it from each
// group.
std::string nestedGroups(const std::string& name, int groups) {
  std::string chain;
  for (int g = 0; g < groups; ++g)
    chain += "<GROUP ID=\"" + std::to_string(500000 + g) + "\" WID=\"" + std::to_string(500001 + g) + "\"/>\n";
  std::string text = dataset::dialogFiles().at(name);
  return text.insert(text.rfind("</WINDOW>"), chain);
}

// A case builds its description in the test body from the stand-in's file
// of that name: a parameter holding the text would be built at test
// registration, in every process of the suite.
struct UnusableDialog {
  const char* name;
  std::string (*make)(const std::string& file);
};
// The case's name in test output.
void PrintTo(const UnusableDialog& c, std::ostream* os) { *os << c.name; }
std::string caseName(const ::testing::TestParamInfo<UnusableDialog>& i) { return i.param.name; }

std::string wide100000(const std::string& file) { return wide(file, "100000"); }
std::string nestedGroups100000(const std::string& file) { return nestedGroups(file, 100000); }

class GlSetupExitUnusableConfig : public ::testing::TestWithParam<UnusableDialog> {};

TEST_P(GlSetupExitUnusableConfig, IsRefusedWithTheDialogFileBox) {
  Files files = kLoose;
  files["cfg.xml"] = GetParam().make("cfg.xml");
  const ProbeRun r = runProbe(files, "");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Error!: Error in dialog file cfg.xml.\n"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("quell-setup-probe: window"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(GlUnusable, GlSetupExitUnusableConfig,
                         ::testing::Values(UnusableDialog{"TwoWindows", twoWindows},
                                           UnusableDialog{"Wide100000", wide100000},
                                           UnusableDialog{"NestedGroups100000", nestedGroups100000}),
                         caseName);

// A message box whose description has a second window or groups nested
// past the limit: the platform's box says the message instead, and the
// program ends as the error asks.
class GlSetupExitUnusableBox : public ::testing::TestWithParam<UnusableDialog> {};

TEST_P(GlSetupExitUnusableBox, GivesThePlatformsBox) {
  Files files = kLoose;
  files["msgbox.xml"] = GetParam().make("msgbox.xml");
  const ProbeRun r = runProbe(files, "-default -open missing.ife");
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("Error!: File not found: missing.ife.\n"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(GlUnusable, GlSetupExitUnusableBox,
                         ::testing::Values(UnusableDialog{"TwoWindows", twoWindows},
                                           UnusableDialog{"NestedGroups100000", nestedGroups100000}),
                         caseName);

// A sound start that fails, and the box that says so.
struct SoundFailure {
  const char* name;
  Files files;
  const char* args;
  std::string box;
};
class GlSetupExitSound : public ::testing::TestWithParam<SoundFailure> {};

TEST_P(GlSetupExitSound, EndsThroughTheErrorBox) {
  const SoundFailure& c = GetParam();
  const ProbeRun r = runProbe(c.files, c.args);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find(c.box), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("music state"), std::string::npos);
}

Files notOgg() {
  Files f = kLoose;
  f["demo.ogg"] = "this is not an Ogg stream";
  return f;
}

INSTANTIATE_TEST_SUITE_P(
    GlSound, GlSetupExitSound,
    ::testing::Values(SoundFailure{"MusicNotOgg", notOgg(), "-default -sound", "Error!: Unable to load music.\n"},
                      SoundFailure{"SoundSystem", {{"pack", ""}}, "-default -sound -failsound",
                                   "Error!: Unable to initialise sound system.\n"}),
    [](const ::testing::TestParamInfo<SoundFailure>& i) { return std::string(i.param.name); });

// The music plays on OpenAL's null device, and silently with none at all.
class GlSetupExitMusic : public ::testing::TestWithParam<std::string> {};

TEST_P(GlSetupExitMusic, PlaysAndStops) {
  const ProbeRun r = runProbe({{"pack", ""}}, "-default -sound", "ALSOFT_DRIVERS=" + GetParam());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("music state"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("quell-setup-probe: done"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(GlDevices, GlSetupExitMusic, ::testing::Values("null", "none"),
                         [](const ::testing::TestParamInfo<std::string>& i) {
                           return i.param == "null" ? std::string("NullDevice") : std::string("NoDevice");
                         });

}  // namespace
