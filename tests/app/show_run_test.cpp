// tiravo run as a program, unattended ("-default -c", boxes on standard
// error), each run in a folder of its own: the main pack's entries as loose
// files with one removed or replaced, or a pack left out. Each case checks
// the text on standard error, the exit code and the end of the log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/show_clock.h"
#include "app/show_state.h"
#include "app/timeline/credit_bars.h"
#include "platform/video/video.h"
#include "tests/app/child_process.h"
#include "tests/app/golden.h"
#include "tests/app/show_staging.h"
#include "tests/base/foundation_fixture.h"
#include "tools/dataset/dataset.h"

// Builds without the stand-in set have no extracted files; the runs skip.
#ifndef QUELL_SHOW_LOOSE
#define QUELL_SHOW_LOOSE "/nonexistent"
#endif

namespace {

namespace fs = std::filesystem;
using quelltest::expectNoSanitizerFinding;
using quelltest::haveShow;
using quelltest::readFile;
using quelltest::stageShow;
using quelltest::tail;
using quelltest::TempFolder;
using quelltest::writeFile;

struct Staging {
  bool mainSet = true;                         // the loose files of the main pack
  bool movie = true;                           // vendix.dat
  std::string (*movieBytes)() = nullptr;       // vendix.dat with these bytes, else the build's
  std::set<std::string> removed;               // loose files left out
  // Loose files with other bytes, each made when its case runs (not at
  // test registration, which every process of the suite goes through).
  std::map<std::string, std::string (*)()> replaced;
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

std::string truncatedExport() {
  const dataset::Bytes full = dataset::exportDat();
  return std::string(full.begin(), full.begin() + 6599 * 24);
}
std::string elementsWithAZero() {
  dataset::Bytes bytes = dataset::tunnelData().elements;
  bytes[4 * 250 + 0] = bytes[4 * 250 + 1] = bytes[4 * 250 + 2] = bytes[4 * 250 + 3] = 0;
  return std::string(bytes.begin(), bytes.end());
}
std::string notOgg() { return "not an ogg stream"; }
// A chain whose seek to its first sample fails part way: the stream opens
// with no place, so the music finishes at once and the show plays on its
// own clock in silence.
std::string musicWithNoPlace() { return readFile(QUELL_TEST_DATA "/qss-chain-zero.ogg"); }
std::string cfgWithNoSound() {
  std::string text = dataset::dialogFiles().at("cfg.xml");
  const size_t item = text.find("ID=\"120\"");
  const size_t value = text.find("VALUE=\"0\"", item);
  if (item != std::string::npos && value != std::string::npos) text.replace(value, 9, "VALUE=\"1\"");
  return text;
}

// The build's movie pack cut to its first bytes.
template <size_t Bytes>
std::string movieCut() {
  std::string full = readFile(QUELL_BIN_DIR "/vendix.dat");
  if (full.size() > Bytes) full.resize(Bytes);
  return full;
}
// A movie pack of the same size as the 1 MB cut, every byte random.
std::string randomMovie() {
  std::mt19937 random(32);
  std::string bytes(size_t(1) << 20, '\0');
  for (char& b : bytes) b = char(random());
  return bytes;
}

// Runs the staged show with the environment and options given, killed after
// a bound so a hang shows as a failure; the exit code (137 when killed).
int runStaged(const std::string& folder, const std::string& env, const std::string& options, int boundSeconds) {
  const std::string cmd = "cd '" + folder + "' && QUELL_MSGBOX=stderr ALSOFT_DRIVERS=null " + env +
                          " timeout -s KILL " + std::to_string(boundSeconds) + " ./tiravo " + options +
                          " > stdout.txt 2> stderr.txt";
  const int status = std::system(cmd.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Stages the folder and runs the show there; the exit code (137 when killed).
int runShow(const TempFolder& dir, const RunCase& c, std::string& err) {
  const std::string folder = dir.path();
  fs::copy_file(QUELL_BIN_DIR "/tiravo", folder + "/tiravo");
  if (c.staging.movie && c.staging.movieBytes)
    writeFile(folder + "/vendix.dat", c.staging.movieBytes());
  else if (c.staging.movie)
    fs::create_symlink(QUELL_BIN_DIR "/vendix.dat", folder + "/vendix.dat");
  if (c.staging.mainSet) {
    for (const auto& entry : fs::directory_iterator(QUELL_SHOW_LOOSE)) {
      const std::string name = entry.path().filename().string();
      if (c.staging.removed.count(name) || c.staging.replaced.count(name)) continue;
      fs::create_symlink(entry.path(), folder + "/" + name);
    }
    for (const auto& [name, bytes] : c.staging.replaced) writeFile(folder + "/" + name, bytes());
  }
  const std::string env = c.clockStep ? std::string("QUELL_CLOCK_STEP=") + c.clockStep : std::string();
  const int code = runStaged(folder, env, "-default -c", 120);
  err = readFile(folder + "/stderr.txt");
  return code;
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
Staging with(const std::string& name, std::string (*bytes)()) {
  Staging s;
  s.replaced[name] = bytes;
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
  Staging silentWithoutMusic = with("cfg.xml", cfgWithNoSound);
  silentWithoutMusic.removed.insert("demo.ogg");
  // A movie pack that is there but does not mount is a data error, not a
  // missing file.
  const auto damagedMovie = [](const char* name, std::string (*bytes)()) {
    Staging s;
    s.movieBytes = bytes;
    return RunCase{name, s, nullptr, "Error in data file vendix.dat, ", 0, true};
  };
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
      damagedMovie("MovieCutTo64Bytes", movieCut<64>),
      damagedMovie("MovieCutTo1MB", movieCut<size_t(1) << 20>),
      damagedMovie("MovieOfRandomBytes", randomMovie),
      {"NoMusicSilent", silentWithoutMusic, "5000", "", 0, false},
      {"NoFlare", without("flare.tga"), nullptr, "Error occoured ! Texture Loader Error. ( flare.tga )", 0, true},
      {"ShortExport", with("export.dat", truncatedExport), nullptr, "Error in data file export.dat", 0, true},
      {"ZeroSliceCount", with("elements.dat", elementsWithAZero), nullptr, "Error in data file elements.dat", 0,
       true},
      {"MusicNotOgg", with("demo.ogg", notOgg), nullptr, "Unable to load music.", 0, true},
      {"MusicWithNoPlace", with("demo.ogg", musicWithNoPlace), "5000", "", 0, false},
  };
}

INSTANTIATE_TEST_SUITE_P(GlShowRuns, ShowRun, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });

#define SKIP_WITHOUT_SHOW()                                                                  \
  do {                                                                                       \
    const char* display = std::getenv("DISPLAY");                                            \
    if (!display || !*display) GTEST_SKIP() << "DISPLAY is not set (source scripts/xvfb-env)"; \
    if (!haveShow()) GTEST_SKIP() << "the show or its packs are not built";                  \
  } while (0)

// The normal end: exit 0 through the quick exit, with no stop procedures,
// no closing line and no leak report.
TEST(GlShowEnd, PlaysToTheEndAndLeavesQuietly) {
  SKIP_WITHOUT_SHOW();
  TempFolder dir;
  const std::string folder = dir.path();
  stageShow(folder);
  const int code = runStaged(folder, "QUELL_CLOCK_STEP=2000", "-default -c -debug-memleak", 120);
  EXPECT_EQ(code, 0) << readFile(folder + "/stderr.txt");
  const std::string log = readFile(folder + "/debug.log");
  EXPECT_NE(log.find("[ife] load: vege2.ife"), std::string::npos);
  EXPECT_EQ(log.find("[exit]"), std::string::npos);
  EXPECT_EQ(log.find("--- End of log."), std::string::npos);
  EXPECT_FALSE(fs::exists(folder + "/debug.memleaks"));
}

// ---- a broken texture beside the packs -----------------------------------------

// Every texture a layer file names, in turn broken by a loose file of random
// bytes beside the packs: the texture registry's box ends the show through
// its stop procedures while the layer file (an entry of the main pack) is
// still open under its parser. The end is the box's exit 0, clean under the
// sanitizers.
class GlShowBrokenTexture : public ::testing::TestWithParam<std::string> {};

TEST_P(GlShowBrokenTexture, EndsThroughTheBoxWithTheLayerFileOpen) {
  SKIP_WITHOUT_SHOW();
  TempFolder dir;
  const std::string folder = dir.path();
  stageShow(folder);
  std::string garbage(4096, '\0');
  uint32_t seed = 12345;
  for (char& c : garbage) c = char((seed = seed * 1103515245u + 12345u) >> 24);
  writeFile(folder + "/" + GetParam(), garbage);
  const int code = runStaged(folder, "", "-default -c", 300);
  const std::string err = readFile(folder + "/stderr.txt");
  EXPECT_EQ(code, 0) << tail(err);
  EXPECT_NE(err.find("Error occoured ! Texture Loader Error. ( " + GetParam() + " )"), std::string::npos)
      << tail(err);
  expectNoSanitizerFinding(err);
}

std::vector<std::string> layerTextures() {
  const std::set<std::string> names = dataset::layerTextureNames();
  return {names.begin(), names.end()};
}

INSTANTIATE_TEST_SUITE_P(GlEveryLayerTexture, GlShowBrokenTexture, ::testing::ValuesIn(layerTextures()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param)
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

// With no display to open, the show, and the configuration dialog before it,
// name what is missing in one line on standard error and end with 1 at once,
// rather than playing where nobody sees it. No box switch is set: the box
// falls back to standard error for want of a display. The runtime folder is
// the run's own, so no other library has a word to add.
TEST(ShowNoDisplay, NamesWhatIsMissingAndEndsWithOne) {
  if (!haveShow()) GTEST_SKIP() << "the show or its packs are not built";
  for (const char* options : {"-default", ""}) {
    SCOPED_TRACE(std::string("options: \"") + options + "\"");
    TempFolder dir;
    const std::string folder = dir.path();
    stageShow(folder);
    const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY -u QUELL_MSGBOX -u SDL_VIDEODRIVER XDG_RUNTIME_DIR='" +
                            folder + "'";
    EXPECT_EQ(runStaged(folder, env, options, 20), 1);
    EXPECT_EQ(readFile(folder + "/stderr.txt"), "Error!: No display: set DISPLAY to an X server, or run under Xvfb\n");
  }
}

// ---- the display going away -----------------------------------------------

// When the show's moment is reached: the run's log or frame log holds a text.
struct LossCase {
  const char* name;
  const char* options;
  bool nullSound;     // ALSOFT_DRIVERS=null, else OpenAL Soft's own choice
  bool stderrBoxes;   // QUELL_MSGBOX=stderr
  const char* file;   // the file to watch, in the run's folder
  const char* text;   // the moment: the file holds this text
  int times;          // this many times
  const char* missing;  // a loose file of the main pack left out, or null
  bool loading;         // the moment comes before the show's first frame
};

void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }

class GlShowDisplayLost : public ::testing::TestWithParam<LossCase> {};

// The X server ends under the show (the user's session closed): the show
// says so in one line on standard error and ends with 1 within moments,
// without a crash or an abort, and without running clean-ups that wait on
// the dead connection. The same holds in the loading, in the show itself,
// in the configuration dialog and in the message box.
TEST_P(GlShowDisplayLost, EndsWithOneAndSaysSo) {
  const LossCase& c = GetParam();
  if (!haveShow() || !fs::exists(QUELL_SHOW_LOOSE "/loadbar.ife"))
    GTEST_SKIP() << "the show or its packs are not built";
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
  TempFolder dir;
  const std::string folder = dir.path();
  if (c.missing) {
    fs::copy_file(QUELL_BIN_DIR "/tiravo", folder + "/tiravo");
    fs::create_symlink(QUELL_BIN_DIR "/vendix.dat", folder + "/vendix.dat");
    for (const auto& entry : fs::directory_iterator(QUELL_SHOW_LOOSE))
      if (entry.path().filename() != c.missing)
        fs::create_symlink(entry.path(), folder + "/" + entry.path().filename().string());
  } else {
    stageShow(folder);
  }
  quelltest::PrivateXServer x(folder);
  ASSERT_FALSE(x.display().empty()) << readFile(folder + "/xvfb.txt");

  // The test's own environment (the sanitizers' options among it), with the
  // display, the sound driver and the boxes of this case.
  std::vector<std::string> env = quelltest::environmentWithout(
      {"DISPLAY", "ALSOFT_DRIVERS", "QUELL_MSGBOX", "QUELL_FRAME_LOG", "QUELL_CLOCK_STEP"});
  env.push_back("DISPLAY=" + x.display());
  env.push_back("QUELL_FRAME_LOG=" + folder + "/frames.txt");
  if (c.nullSound) env.push_back("ALSOFT_DRIVERS=null");
  if (c.stderrBoxes) env.push_back("QUELL_MSGBOX=stderr");
  std::vector<std::string> argv{folder + "/tiravo"};
  for (std::istringstream words(c.options); !words.eof();) {
    std::string w;
    words >> w;
    if (!w.empty()) argv.push_back(w);
  }
  quelltest::Child show(argv, env, folder, folder + "/stdout.txt", folder + "/stderr.txt");
  ASSERT_TRUE(show.started());

  // The moment: the watched file holds the case's text. The show must not
  // end before it.
  int status = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(3);
  const auto reached = [&] {
    const std::string text = readFile(folder + "/" + c.file);
    int seen = 0;
    for (size_t at = text.find(c.text); at != std::string::npos; at = text.find(c.text, at + 1)) ++seen;
    return seen >= c.times;
  };
  while (!reached()) {
    ASSERT_FALSE(show.ended(status)) << "ended before \"" << c.text << "\": " << tail(readFile(folder + "/stderr.txt"));
    ASSERT_LT(std::chrono::steady_clock::now(), until) << "no \"" << c.text << "\" in " << c.file;
    usleep(2000);
  }
  const size_t framesBefore = readFile(folder + "/frames.txt").size();
  x.end();
  // A few seconds serve on the busiest machine; what failed here before
  // either spun for good or ended by a signal.
  const bool ended = show.waitEnd(std::chrono::seconds(20), status);
  const std::string err = readFile(folder + "/stderr.txt");
  ASSERT_TRUE(ended) << "still running 20 s after the display went: " << tail(err);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << ": " << tail(err);
  EXPECT_EQ(WEXITSTATUS(status), 1) << tail(err);
  EXPECT_NE(err.find(std::string("Error!: ") + vid::kDisplayLostText), std::string::npos) << tail(err);
  EXPECT_EQ(err.find("Assertion"), std::string::npos) << tail(err);
  expectNoSanitizerFinding(err);
  if (c.loading) {
    EXPECT_EQ(framesBefore, 0u) << "the display went after the loading";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Moments, GlShowDisplayLost,
    ::testing::Values(
        // The first of the show's layer files loads after the loading bar's.
        LossCase{"LoadingNullSound", "-default -c", true, true, "debug.log", "[ife] load: atmegy.ife", 1, nullptr, true},
        LossCase{"LoadingDefaultSound", "-default -c", false, true, "debug.log", "[ife] load: atmegy.ife", 1, nullptr,
                 true},
        // A frame of the show has been drawn.
        LossCase{"ShowNullSound", "-default -c", true, true, "frames.txt", "\n", 1, nullptr, false},
        LossCase{"ShowDefaultSound", "-default -c", false, true, "frames.txt", "\n", 1, nullptr, false},
        // The configuration dialog waits for its answer: its window, the
        // first, has its context (the window manager names the renderer of
        // each window it opens).
        LossCase{"Dialog", "-c", true, true, "debug.log", "- GL_EXTENSIONS: ", 1, nullptr, false},
        // The message box naming a missing layer file waits for its OK: its
        // window is the second after the show's.
        LossCase{"MessageBox", "-default -c", true, false, "debug.log", "- GL_EXTENSIONS: ", 2, "atmegy.ife", true}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return std::string(info.param.name); });

// ---- the whole show --------------------------------------------------------

constexpr int32_t kBars = 28;

// The golden run's clock step. A frame is drawn from its show time alone but
// for two things the frames before it leave: the random draws (flare and pen
// flare sizes, bar 8's grain texture) and bars 15 and 16's grid, which keeps
// the time each cell was first painted. A run at one step is the same
// sequence every time, so its grabs are fixed. At this step, a fifth of a
// 40 ms step's frames, the grid's painted band is a little more ragged but
// unbroken (at 400 ms it falls apart into dots), and every other bar shows
// what a 40 ms step shows at the same time but for those random sizes.
constexpr int32_t kGoldenStepMs = 200;

// One quiet time per bar: r = 2904 into the bar (r mod 3872 >= 968 and r mod
// 968 < 484, so the pulse fades are invisible), after bar 0's 2,400 ms and
// inside bar 27's 5,966 ms. A grab lands on the first frame at or after it,
// within a golden step still in the quiet span.
constexpr int32_t kQuietIntoBar = 2904;
static_assert(kQuietIntoBar % 3872 >= 968 && (kQuietIntoBar + kGoldenStepMs) % 968 < 484,
              "each grab in its bar's quiet span");
static_assert((kBars - 1) * kBarMs + kQuietIntoBar + kGoldenStepMs < kShowEndMs);

std::string quietGrabTimes() {
  std::string times;
  for (int32_t bar = 0; bar < kBars; ++bar)
    times += (bar ? "," : "") + std::to_string(bar * kBarMs + kQuietIntoBar);
  return times;
}

// The end every unattended run shares: exit 0, no error in the log, and the
// normal end's quiet exit (no closing line, no leak report).
void expectNormalEnd(const std::string& folder, int code) {
  const std::string err = readFile(folder + "/stderr.txt");
  EXPECT_EQ(code, 0) << tail(err);
  const std::string log = readFile(folder + "/debug.log");
  EXPECT_EQ(log.find("[err]"), std::string::npos) << log.substr(log.find("[err]") == std::string::npos ? 0 : log.find("[err]"), 400);
  EXPECT_EQ(log.find("--- End of log."), std::string::npos);
  EXPECT_FALSE(fs::exists(folder + "/debug.memleaks"));
}

// The grabs of a stepped run, by bar: the file's show time and its picture.
struct Grab {
  int32_t showTime = -1;
  golden::Picture picture;
};

std::vector<Grab> readGrabs(const std::string& folder) {
  std::vector<Grab> grabs(kBars);
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string stem = entry.path().stem().string();
    const int32_t t = std::atoi(stem.c_str());
    if (entry.path().extension() != ".png" || std::to_string(t) != stem || t / kBarMs >= kBars) continue;
    Grab& g = grabs[size_t(t / kBarMs)];
    std::string error;
    g.showTime = t;
    EXPECT_TRUE(golden::readPng(entry.path().string(), g.picture, error)) << error;
  }
  return grabs;
}

// Reads the movie frame's code from bar 0's picture: atmegy shows the movie
// as a 720-unit square centred in the 1280 x 720 layer space.
int frameCodeOnScreen(const golden::Picture& p) {
  const double side = 720.0 * p.width / 1280.0, left = (p.width - side) / 2;
  std::vector<uint8_t> frame(static_cast<size_t>(dataset::kFrameBytes));
  for (int y = 0; y < dataset::kFrameSide; ++y)
    for (int x = 0; x < dataset::kFrameSide; ++x) {
      const int sx = int(left + (x + 0.5) * side / dataset::kFrameSide);
      const int sy = int((y + 0.5) * side / dataset::kFrameSide);
      frame[size_t(y) * dataset::kFrameSide + size_t(x)] = p.rgb[(size_t(sy) * size_t(p.width) + size_t(sx)) * 3];
    }
  return dataset::readFrameCode(frame);
}

// A credit bar's strokes in the colour its entry names: thousands of pixels
// lean to it, next to none to the other, so a grab whose red and blue
// changed places fails whatever its golden says.
void expectStrokeColour(const Grab& g, const credit_bar_t& bar) {
  size_t red = 0, blue = 0;
  for (size_t i = 0; i < g.picture.rgb.size(); i += 3) {
    const int lean = int(g.picture.rgb[i]) - int(g.picture.rgb[i + 2]);
    red += lean > 16;
    blue += lean < -16;
  }
  const bool redStrokes = bar.colours == StrokeColours::red;
  const size_t stroke = redStrokes ? red : blue, other = redStrokes ? blue : red;
  EXPECT_GE(stroke, 1000u) << "bar " << bar.bar << (redStrokes ? ": red" : ": blue") << " pixels";
  EXPECT_LE(other * 50, stroke) << "bar " << bar.bar << ": pixels of the other colour";
}

// What holds for a stepped run's grabs at any step: one per bar, each the
// window's 1024 x 576, bars 0 to 3 grey, the credits' strokes in their
// colours, and bar 0's movie frame the one its show time names.
void expectQuietGrabs(const std::vector<Grab>& grabs) {
  for (int32_t bar = 0; bar < kBars; ++bar) {
    const Grab& g = grabs[size_t(bar)];
    ASSERT_GE(g.showTime, bar * kBarMs + kQuietIntoBar) << "no grab in bar " << bar;
    EXPECT_EQ(g.picture.width, 1024) << bar;
    EXPECT_EQ(g.picture.height, 576) << bar;
    if (g.picture.rgb.empty()) continue;
    if (bar >= kCreditFirstBar && bar < kCreditFirstBar + kCreditBarCount) expectStrokeColour(g, creditBar(bar));
    if (bar >= 4) continue;
    size_t coloured = 0;
    for (size_t i = 0; i < g.picture.rgb.size(); i += 3)
      coloured += g.picture.rgb[i] != g.picture.rgb[i + 1] || g.picture.rgb[i] != g.picture.rgb[i + 2];
    EXPECT_EQ(coloured, 0u) << "bar " << bar << " at " << g.showTime;
  }
  if (!grabs[0].picture.rgb.empty()) {
    EXPECT_EQ(frameCodeOnScreen(grabs[0].picture), grabs[0].showTime / 40);
  }
}

// A stepped run of the whole show with a grab at each bar's quiet time,
// into grabs/ in the folder; the exit code.
int runSteppedWithGrabs(const std::string& folder, int step) {
  stageShow(folder);
  fs::create_directory(folder + "/grabs");
  return runStaged(folder,
                   "QUELL_CLOCK_STEP=" + std::to_string(step) + " QUELL_GRAB=" + quietGrabTimes() +
                       " QUELL_GRAB_DIR=grabs",
                   "-default -v", 1500);
}

// Grabs into a folder that cannot be made (its name is a regular file): each
// says so once on standard error and the show plays on to its normal end.
TEST(GlShowGrab, AnUnwritableGrabFolderLetsTheShowGoOn) {
  SKIP_WITHOUT_SHOW();
  TempFolder dir;
  const std::string folder = dir.path();
  stageShow(folder);
  writeFile(folder + "/grabs", "a file, not a folder");
  const int code = runStaged(folder, "QUELL_CLOCK_STEP=2000 QUELL_GRAB=3000,90000 QUELL_GRAB_DIR=grabs",
                             "-default -c", 120);
  expectNormalEnd(folder, code);
  const std::string err = readFile(folder + "/stderr.txt");
  size_t lines = 0;
  for (size_t at = err.find("grab: cannot write grabs/"); at != std::string::npos;
       at = err.find("grab: cannot write grabs/", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << err;
  EXPECT_EQ(readFile(folder + "/grabs"), "a file, not a folder");
}

#ifdef QUELL_SANITIZED
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The whole show on the real clock, as scripts/run-show -default starts it
// (with -v): it ends by itself at 215000 ms, every bar drawn, frames may drop.
TEST(SlowShowWhole, PlaysOnTheRealClockThroughEveryBar) {
  if (kSanitized) GTEST_SKIP() << "215 s for a few frames here; the stepped golden run plays this build";
  SKIP_WITHOUT_SHOW();
  TempFolder dir;
  const std::string folder = dir.path();
  stageShow(folder);
  const int code = runStaged(folder, "QUELL_FRAME_LOG=frames.txt", "-default -v", 540);
  expectNormalEnd(folder, code);
  std::ifstream frames(folder + "/frames.txt");
  std::set<int32_t> bars;
  int32_t t = 0, bar = 0, lastTime = -1;
  long long us = 0;
  while (frames >> t >> bar >> us) {
    bars.insert(bar);
    lastTime = t;
  }
  for (int32_t b = 0; b < kBars; ++b) EXPECT_TRUE(bars.count(b)) << "no frame drawn in bar " << b;
  EXPECT_GE(lastTime, kShowEndMs);
}

// The whole show stepped kGoldenStepMs a frame, a grab at one quiet time per
// bar; each grab matches its golden picture (make them again with
// QUELL_GOLDEN_UPDATE=1 on this test). The sanitizer build draws the same
// frames, so the run is the same there and shows the whole show clean of
// findings.
TEST(SlowShowWhole, SteppedGrabsMatchTheirGoldens) {
  SKIP_WITHOUT_SHOW();
  TempFolder dir;
  const std::string folder = dir.path();
  const int code = runSteppedWithGrabs(folder, kGoldenStepMs);
  expectNormalEnd(folder, code);
  expectNoSanitizerFinding(readFile(folder + "/stderr.txt"));
  const std::vector<Grab> grabs = readGrabs(folder + "/grabs");
  expectQuietGrabs(grabs);
  for (int32_t bar = 0; bar < kBars; ++bar) {
    const Grab& g = grabs[size_t(bar)];
    if (g.picture.rgb.empty()) continue;
    char name[32];
    std::snprintf(name, sizeof name, "show-bar-%02d", bar);
    golden::expectMatches(name, g.picture.rgb.data(), g.picture.width, g.picture.height, golden::Rows::TopDown);
  }
}

}  // namespace
