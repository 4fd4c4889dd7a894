// The set the build wrote next to the program, read back through the
// project's own readers: both packs mounted with the file layer, every file
// opened and read, the data files at their exact sizes, the images through
// the texture loader, the layer files line by line and through the
// production's layer parser, the dialogs through the XML reader and the
// widget engine, every movie frame inflated and its code read, a spread of
// frames through the movie reader, and the music decoded with its kicks on
// the beats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <unistd.h>

#include "app/ife_layers.h"
#include "base/base.h"
#include "base/testing.h"
#include "fr/fr.h"
#include "platform/video/fake.h"
#include "qss/qss.h"
#include "tests/tools/dataset_fixture.h"
#include "tests/widget/widget_fixture.h"
#include "tiravie/tiravie.h"
#include "tl/tl.h"
#include "widget/widget.h"
#include "wm/internal.h"
#include "wm/wm.h"

using namespace dataset;
using namespace datasettest;

namespace {

// Checks the packs in kBin against what the generator functions return when called again here, so
// a stale or damaged pack shows up as a difference. DatasetSet mounts tiravo.dat on a reset file
// layer, and the movie and dialog fixtures build on it, adding a working folder or a fake video
// backend that they put back before the base resets the files. Layer files and dialogs are read
// both by a plain reader in the tests and by the code the show uses, and the two results are
// matched item by item. Nothing here builds a pack, so the packs must exist before the program
// runs.
const std::string kBin = QUELL_BIN_DIR;

class DatasetSet : public ::testing::Test {
 protected:
  // The reset comes before the mount because a pack left open by another test could otherwise
  // answer the lookups. A fatal failure in SetUp makes gtest skip the test body but still run
  // TearDown.
  void SetUp() override {
    base::testing::fileReset();
    txInit(nullptr);
    ASSERT_EQ(SYS_FilePackOpen((kBin + "/tiravo.dat").c_str()), 0) << "build the dataset-packs target first";
  }
  void TearDown() override { base::testing::fileReset(); }

  // Asks for the size first and then reads that many bytes in one call. Failures are recorded with
  // EXPECT, since ASSERT cannot be used in a function that returns a value. A missing file gives
  // an empty vector, but a short read still gives one of full size with zeros at the end.
  static std::vector<uint8_t> read(const char* name) {
    std::vector<uint8_t> out;
    int32_t size = SYS_FileSize(name);
    EXPECT_GE(size, 0) << name;
    // A negative size would turn into a huge size_t in the resize below.
    if (size < 0) return out;
    SYS_File_p f = SYS_FileOpen(name, 0);
    EXPECT_NE(f, nullptr) << name;
    if (!f) return out;
    out.resize(size_t(size));
    // An empty file skips the read, because data() of an empty vector may be null, and compares 0
    // with 0.
    EXPECT_EQ(size ? SYS_FileRead(f, out.data(), size) : 0, size) << name;
    SYS_FileClose(f);
    return out;
  }
};

// Being a set, the result holds a texture once even if several layers use it, which the entry
// count in EveryFileIsThereAtItsSize relies on.
std::set<std::string> textureNames() {
  std::set<std::string> names = layerTextureNames();
  names.insert({"flare.tga", "antiflare.tga", "flare3.tga", "greets.tga"});
  return names;
}

}  // namespace

TEST_F(DatasetSet, EveryFileIsThereAtItsSize) {
  // A size of -1 means that the file only has to be non-empty. At the 8 bytes a point that
  // tunnelPoint steps by, 12028008 bytes hold 1503501 points, the same number as the bytes
  // expected of vonal.dat.
  std::map<std::string, int64_t> sizes = {{"tunnel.dat", 12028008}, {"elements.dat", 2004},
                                          {"vonal.dat", 1503501},   {"export.dat", 6600 * 24},
                                          {"cfg.xml", -1},          {"msgbox.xml", -1},
                                          {"demo.ogg", -1},
                                          {std::string(kFontEntry), int64_t(std::filesystem::file_size(fontPath()))}};
  for (std::string_view name : kLayerFileNames) sizes[std::string(name)] = -1;
  for (const std::string& name : textureNames()) sizes[name] = -1;
  const SYS_Pack_t* pack = base::packByPath(kBin + "/tiravo.dat");
  ASSERT_NE(pack, nullptr);
  // The reads below would all pass with a surplus entry in the pack; this count is what catches
  // one.
  EXPECT_EQ(size_t(pack->count), sizes.size()) << "no file more, none less";
  for (auto& [name, size] : sizes) {
    std::vector<uint8_t> bytes = read(name.c_str());
    if (size >= 0) {
      EXPECT_EQ(int64_t(bytes.size()), size) << name;
    }
    else EXPECT_GT(bytes.size(), 0u) << name;
  }
}

// Works only while the generator gives the same bytes on each run, as the packs were written by an
// earlier one.
TEST_F(DatasetSet, DataFilesAreTheGeneratorsBytes) {
  EXPECT_EQ(read("export.dat"), exportDat());
  Tunnel t = tunnelData();
  EXPECT_EQ(read("tunnel.dat"), t.tunnel);
  EXPECT_EQ(read("elements.dat"), t.elements);
  EXPECT_EQ(read("vonal.dat"), t.vonal);
}

TEST_F(DatasetSet, TexturesLoadThroughTheLoader) {
  // Sizes come from the generated images; at() throws for a name the generator does not make,
  // which gtest reports as a failure.
  auto made = textures();
  for (const std::string& name : textureNames()) {
    pxBitmap bmp = txLoad(name.c_str());
    ASSERT_NE(bmp, nullptr) << name;
    EXPECT_EQ(bmp->width, made.at(name).width) << name;
    EXPECT_EQ(bmp->height, made.at(name).height) << name;
    EXPECT_EQ(bmp->bits, 24) << name;
    txFree(&bmp);
  }
}

// The lines joined again must equal the generator's text exactly, so a line the reader cut, lost
// or changed shows before the parser sees it.
TEST_F(DatasetSet, LayerFilesReadLineByLineAndNameWhatThePackHolds) {
  auto made = layerFiles();
  for (std::string_view name : kLayerFileNames) {
    SYS_File_p f = SYS_FileOpen(std::string(name).c_str(), SYS_FILE_TEXT);
    ASSERT_NE(f, nullptr) << name;
    std::string text;
    char line[512];
    while (SYS_FileGetStr(f, line, sizeof line)) text += line;  // packed lines keep their LF
    SYS_FileClose(f);
    EXPECT_EQ(text, made.at(std::string(name)));
    LayerFile lf;
    ASSERT_TRUE(parseLayerFile(text, lf)) << name;
    for (const auto& layer : lf.layers)
      if (layer.texture != "white.tga" && layer.texture.rfind("BUF", 0) != 0) {
        // SYS_FileExist gives 0 for a file that is there and -1 for a missing one, so its result
        // is not a truth value.
        EXPECT_EQ(SYS_FileExist(layer.texture.c_str()), 0) << name << " names " << layer.texture;
      }
  }
}

namespace {

// One opening tag of a dialog. A repeated attribute keeps its last value, because collect assigns
// by name.
struct Tag {
  std::string name;
  std::map<std::string, std::string> attrs;
};

// Callback that SYS_XMLParse runs for a tag. It finds the caller's vector through xml->user and
// copies the names and values into strings, so the list does not depend on the parser's buffers.
// Tags are appended in the order of the calls, which the later checks of order rest on.
int32_t collect(SYS_XML_p xml, const char* tag, int32_t count, char** names, char** values) {
  auto* tags = static_cast<std::vector<Tag>*>(xml->user);
  Tag t{tag, {}};
  for (int32_t i = 0; i < count; ++i) t.attrs[names[i]] = values[i];
  tags->push_back(std::move(t));
  return 0;
}

// Returns an empty list if the file cannot be opened, and after a parse error the tags gathered up
// to that point. The address of tags is handed to the parser, so the vector has to live until the
// parse is over.
std::vector<Tag> parseDialog(const char* name) {
  std::vector<Tag> tags;
  SYS_XML_p xml = SYS_XMLOpen(SYS_XML_FILE, name);
  EXPECT_NE(xml, nullptr) << name;
  if (!xml) return tags;
  SYS_XMLSetCB(xml, collect, nullptr, nullptr, &tags);
  EXPECT_EQ(SYS_XMLParse(xml), 0) << name;
  SYS_XMLClose(xml);
  return tags;
}

// The widget engine's common attributes: kinds other than STYLE refuse any
// other name.
const std::set<std::string> kCommon = {"WIDTH", "HEIGHT", "X",    "Y",        "TITLE",  "ID",     "FULLSCREEN",
                                       "BGCOLOR", "FGCOLOR", "OCOLOR", "COLOR", "BGFILTER", "BG",  "SRC",
                                       "ASPECT",  "X2",      "Y2",     "DEPTH", "NAME",     "SIZE", "BOLD",
                                       "ITALIC",  "FONTID",  "ENCODING", "FONTNAME", "WID", "GID",  "STYLE",
                                       "VALUE",   "RESIZEABLE", "DND"};

// Checks what the engine needs of a description and returns its items by ID.
std::map<int, Tag> checkDialog(const char* name) {
  std::vector<Tag> tags = parseDialog(name);
  EXPECT_FALSE(tags.empty());
  // Guards tags[0] below, since the EXPECT above does not stop the function.
  if (tags.empty()) return {};
  EXPECT_EQ(tags[0].name, "WINDOW") << name;
  std::set<int> fonts;
  std::map<int, Tag> items;
  for (const Tag& t : tags) {
    for (auto& [attr, value] : t.attrs) EXPECT_TRUE(kCommon.count(attr)) << name << ": " << t.name << " " << attr;
    // A tag without an ID gets 0, which counts as no ID: it is checked but left out of the
    // returned map.
    int id = t.attrs.count("ID") ? std::atoi(t.attrs.at("ID").c_str()) : 0;
    if (t.name == "FONT") {
      fonts.insert(id);
      EXPECT_NE(t.attrs.count("ENCODING"), 0u) << "a font needs an encoding";
      if (t.attrs.count("FONTNAME")) {
        EXPECT_EQ(SYS_FileExist(t.attrs.at("FONTNAME").c_str()), 0);
      }
    }
    // fonts holds only what the loop has already passed, so a FONTID that points to a FONT further
    // down fails even though the font exists.
    if (t.attrs.count("FONTID")) {
      EXPECT_TRUE(fonts.count(std::atoi(t.attrs.at("FONTID").c_str()))) << "font first";
    }
    if (t.name == "LABEL") {
      EXPECT_NE(t.attrs.count("COLOR"), 0u) << name << ": a label without COLOR is invisible";
    }
    if (id) {
      // emplace leaves the first item in place and reports false when the ID is already taken.
      EXPECT_TRUE(items.emplace(id, t).second) << name << ": ID " << id << " twice";
    }
  }
  return items;
}

}  // namespace

TEST_F(DatasetSet, DialogsHoldTheItemsTheProductionReads) {
  std::map<int, Tag> cfg = checkDialog("cfg.xml");
  for (int id : {23, 1000, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 115, 116, 117, 120, 121, 122})
    EXPECT_TRUE(cfg.count(id)) << "cfg.xml lacks item " << id;
  // operator[] adds an empty Tag for a missing ID, so a lost item shows up as a wrong name and not
  // as a crash.
  for (int id = 101; id <= 110; ++id) EXPECT_EQ(cfg[id].name, "RADIOBUTTON");
  for (int id : {120, 121, 122}) EXPECT_EQ(cfg[id].name, "CHECKBOX");
  EXPECT_EQ(cfg[122].attrs["VALUE"], "1") << "windowed play is ticked, so \"default\" plays in a window";
  EXPECT_EQ(cfg[115].attrs["VALUE"], "1");
  std::map<int, Tag> box = checkDialog("msgbox.xml");
  EXPECT_EQ(box[100].name, "LABEL");
  EXPECT_TRUE(box.count(23));
}

TEST_F(DatasetSet, EveryMovieFrameCarriesItsNumber) {
  ASSERT_EQ(SYS_FilePackOpen((kBin + "/vendix.dat").c_str()), 0);
  // Finds the pack by a name it holds, so the first frame's name has to be in the movie pack.
  const SYS_Pack_t* pack = SYS_FindPack("bwseq00000.tga");
  ASSERT_NE(pack, nullptr);
  // The loop below runs to the pack's own count, so frames beyond kFrameCount are checked too.
  ASSERT_GE(pack->count, kFrameCount);
  EXPECT_STREQ(pack->entries[0].name, "bwseq00000.tga");
  std::vector<uint8_t> frame;
  for (int32_t k = 0; k < pack->count; ++k) {
    // ASSERT ends the test at the first bad frame, which keeps one broken pack from printing a
    // failure for thousands of entries.
    ASSERT_EQ(pack->entries[k].flags & 1, 1u) << k;
    ASSERT_EQ(base::packEntryBytes(pack, k, frame), 0) << k;
    ASSERT_EQ(frame.size(), size_t(kFrameBytes)) << k;
    // The number is read from the picture and compared with the entry's index, so swapped,
    // repeated or shifted frames are found without looking at their names.
    ASSERT_EQ(readFrameCode(frame), k);
  }
}

TEST_F(DatasetSet, MusicDecodesWithAKickOnEveryBeat) {
  Vorbis_p s = Vorbis_Open("demo.ogg");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->channels, 2);
  EXPECT_EQ(s->rate, 44100);
  // size counts bytes: two channels of two bytes make 4 a sample frame, so one second is 176400
  // bytes.
  EXPECT_NEAR(double(s->size) / 4 / 44100, kMusicSeconds, 0.05);
  // The first six seconds: the loudness of 5 ms windows rises past a third
  // of full scale only where a kick starts (a kick's low tail can dip and
  // rise again, so one onset holds for 400 ms).
  std::vector<int16_t> pcm(size_t(6 * 44100) * 2);
  size_t got = 0;
  while (got < pcm.size()) {
    // got counts 16-bit samples while Vorbis_Read takes and returns bytes, hence the * 2 here and
    // the / 2 below. The buffer is 529200 samples or 1058400 bytes, so after 32 full reads of
    // 32768 the last request is for 9824.
    int32_t n = Vorbis_Read(s, pcm.data() + got, int32_t(std::min<size_t>(32768, (pcm.size() - got) * 2)));
    // Stops at the end of the music or on an error; the check of got after the loop tells a short
    // result from a full one.
    if (n <= 0) break;
    got += size_t(n) / 2;
  }
  Vorbis_Close(s);
  ASSERT_EQ(got, pcm.size());
  // Integer division gives 220 sample frames, a little under 5 ms. Times taken as w * 5.0
  // therefore run ahead by about 2.3 ms a second, which has to fit in the 15 ms tolerance below.
  constexpr size_t kWindow = 44100 / 200;
  std::vector<double> onsets;
  bool loud = false;
  // Visits whole windows only: 529200 samples hold 1202 windows of 440, and the rest is left out.
  for (size_t w = 0; (w + 1) * kWindow * 2 <= pcm.size(); ++w) {
    double sum = 0;
    for (size_t i = w * kWindow * 2; i < (w + 1) * kWindow * 2; ++i) sum += double(pcm[i]) * pcm[i];
    // Root mean square over both channels, compared with about 10923.
    bool now = std::sqrt(sum / (kWindow * 2)) > 32768 / 3.0;
    // Counts a step from quiet to loud, and only if more than 400 ms have passed since the last
    // onset. After an onset at 500, a rise at 800 is ignored and one at 1000 is taken.
    if (now && !loud && (onsets.empty() || w * 5.0 - onsets.back() > 400)) onsets.push_back(w * 5.0);
    // Updated even when the hold dropped the rise, so a sound that stays loud past the 400 ms is
    // not counted late.
    loud = now;
  }
  // The count comes first, as a missed or extra onset would shift the comparisons that follow.
  ASSERT_EQ(onsets.size(), 6u);
  for (size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i], kFirstBeatMs + kBeatMs * double(i), 15.0) << i;
}

// ---- the movie reader ------------------------------------------------------

namespace {

// The movie as the production opens it: "vendix.dat" by its bare name from
// the folder the program runs in, after the pack is mounted.
class DatasetMovie : public DatasetSet {
 protected:
  void SetUp() override {
    tiravie::testing::reset();
    DatasetSet::SetUp();
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    // Set only once getcwd has worked, so an empty cwd_ tells TearDown that there is no folder to
    // go back to.
    cwd_ = cwd;
    ASSERT_EQ(::chdir(kBin.c_str()), 0);
    // kBin is used again after the chdir, so it has to be an absolute path.
    ASSERT_EQ(SYS_FilePackOpen((kBin + "/vendix.dat").c_str()), 0);
  }
  void TearDown() override {
    tiravie::testing::reset();
    // The working folder belongs to the whole process, so leaving it changed would reach tests
    // that run later.
    if (!cwd_.empty()) {
      EXPECT_EQ(::chdir(cwd_.c_str()), 0);
    }
    DatasetSet::TearDown();
  }
  std::string cwd_;
};

}  // namespace

TEST_F(DatasetMovie, TheMovieReaderGivesEveryFrameItsOwnPicture) {
  ASSERT_EQ(unpack_init("vendix.dat"), 0) << errPeekLastError();
  const int32_t count = tiravie::frameCount();
  ASSERT_EQ(count, SYS_FindPack("bwseq00000.tga")->count);
  ASSERT_GE(count, kFrameCount);
  const int32_t last = count - 1;
  // Frame number of slot j in the run of letter i: letter(0, 0) is kLetterFirst, and one step of i
  // moves on by kLetterSlots frames.
  auto letter = [](int i, int j) { return kLetterFirst + kLetterSlots * i + j; };
  // First and last, the edges of the letter film, frames inside it and
  // before it, out of order and again, so a reader that hands back a kept
  // frame for the wrong number is caught.
  const int32_t frames[] = {0,           last,         letter(0, 0), letter(7, 42), letter(25, 99), 1,
                            kLetterFirst - 1, 1234,    2999,         letter(12, 0), letter(25, 0),  letter(3, 77),
                            0,           last - 1,     letter(7, 42)};
  std::vector<uint8_t> want(kFrameBytes);
  for (int32_t n : frames) {
    // Cleared for each frame, so an error seen after the call belongs to this frame and not to an
    // earlier one.
    errClear();
    pxBitmap b = unpack_frame(n);
    ASSERT_NE(b, nullptr) << n;
    EXPECT_EQ(errPeekLastError(), 0) << "frame " << n;
    ASSERT_EQ(b->width, TIRAVIE_SIDE) << n;
    ASSERT_EQ(b->height, TIRAVIE_SIDE) << n;
    EXPECT_EQ(b->bits, 8) << n;
    // Has to hold before the span below is laid over image[0] with kFrameBytes bytes.
    ASSERT_EQ(b->imagesize[0], kFrameBytes) << n;
    std::span<const uint8_t> got(static_cast<const uint8_t*>(b->image[0]), size_t(kFrameBytes));
    // The number in the picture says which frame came back; the byte comparison after it also
    // catches a right number on a damaged picture.
    EXPECT_EQ(readFrameCode(got), n) << "frame " << n;
    movieFrame(n, want);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin())) << "frame " << n << " differs from the generator's";
  }
}

// ---- the layer-file parser -------------------------------------------------

namespace {

// The names a layer may give that are not files: the untextured quad, the
// eight buffer slots, the render target and the glow texture.
bool specialLayerName(std::string_view name) {
  // Matching is exact and case-sensitive. BUF0.JPG to BUF7.JPG pass and BUF8.JPG does not; the
  // length test comes first, so name[3] is within bounds.
  if (name == "white.tga" || name == "RT" || name == "GLOW") return true;
  return name.size() == 8 && name.starts_with("BUF") && name.ends_with(".JPG") && name[3] >= '0' && name[3] <= '7';
}

}  // namespace

TEST_F(DatasetSet, LayerFilesParseThroughTheProductionsParser) {
  const auto made = layerFiles();
  ASSERT_EQ(made.size(), 21u) << "the loading bar and the 20 timeline layers";
  ASSERT_TRUE(made.count("loadbar.ife"));
  for (const auto& [name, text] : made) {
    SCOPED_TRACE(name);
    SYS_File_p f = SYS_FileOpen(name.c_str(), SYS_FILE_TEXT);
    ASSERT_NE(f, nullptr);
    // Captures the open file, so raw may be called only until SYS_FileClose below.
    app::ife::ReadRaw raw = [f](char* buf, int32_t size) -> const char* { return SYS_FileGetStr(f, buf, size); };
    std::vector<std::string> resolved;
    // Stands in for the texture loader: it notes the name and returns 1, 2, 3 and so on. Layer i
    // must then hold texture i + 1, which shows that each lookup's result landed in its own layer.
    app::ife::Resolve resolve = [&resolved](std::string_view texture) {
      resolved.emplace_back(texture);
      return int32_t(resolved.size());
    };
    ife_interface iface{};
    std::string error;
    const int32_t rc = app::ife::parse(raw, iface, resolve, &error);
    // Closed before rc is checked, so a failed parse does not leave the file open.
    SYS_FileClose(f);
    ASSERT_EQ(rc, 0) << error;

    LayerFile strict;
    ASSERT_TRUE(parseLayerFile(text, strict));
    EXPECT_GE(iface.count, 1);
    EXPECT_LE(iface.count, IFE_MAX_LAYERS);
    // This and the two ASSERTs after it keep the index i valid in all three lists of the loop.
    ASSERT_EQ(iface.count, strict.count);
    ASSERT_NE(iface.layers, nullptr);
    ASSERT_EQ(resolved.size(), size_t(iface.count)) << "one lookup a layer";
    for (int32_t i = 0; i < iface.count; ++i) {
      const ife_layer& l = iface.layers[i];
      const Layer& s = strict.layers[size_t(i)];
      EXPECT_EQ(l.name.view(), s.texture) << "layer " << i;
      EXPECT_EQ(resolved[size_t(i)], s.texture) << "layer " << i;
      EXPECT_EQ(l.texture, i + 1) << "layer " << i << " keeps its lookup's texture";
      EXPECT_LE(l.blend, 5) << "layer " << i;
      EXPECT_EQ(int(l.blend), s.blend) << "layer " << i;
      ASSERT_GE(l.keycount, 1) << "layer " << i << " would draw nothing";
      ASSERT_LE(l.keycount, IFE_MAX_KEYS) << "layer " << i;
      // Makes k a valid index into the strict reader's keys as well.
      ASSERT_EQ(size_t(l.keycount), s.keys.size()) << "layer " << i;
      for (int32_t k = 0; k < l.keycount; ++k) {
        const ife_keys& key = l.keys[k];
        const Key& sk = s.keys[size_t(k)];
        EXPECT_EQ(key.frame, sk.frame) << "layer " << i << " key " << k;
        EXPECT_EQ(int(key.curve), sk.curve) << "layer " << i << " key " << k;
        EXPECT_LE(key.curve, 2) << "layer " << i << " key " << k;
        for (auto [got, want] : {std::pair{key.x, sk.x}, {key.y, sk.y}, {key.angle, sk.angle}, {key.width, sk.w},
                                 {key.height, sk.h}, {key.r, sk.r}, {key.g, sk.g}, {key.b, sk.b}, {key.a, sk.a}})
          EXPECT_NEAR(got, want, 1e-3) << "layer " << i << " key " << k;
        // Written as a range test, so a value that is not a number fails too.
        for (float c : {key.r, key.g, key.b, key.a}) EXPECT_TRUE(c >= 0 && c <= 255) << "layer " << i << " key " << k;
        // The first key has no earlier one to compare with; two keys on the same frame are
        // allowed.
        if (k) {
          EXPECT_GE(key.frame, l.keys[k - 1].frame) << "layer " << i << " keys in time order";
        }
      }
    }
    for (const std::string& texture : resolved) {
      if (specialLayerName(texture)) {
        EXPECT_FALSE(name == "loadbar.ife" && texture.starts_with("BUF"))
            << "the loading bar is loaded before the buffer slots are filled: " << texture;
      } else {
        EXPECT_EQ(SYS_FileExist(texture.c_str()), 0) << "names " << texture << ", not in the pack";
      }
    }
    ifeFree(iface);
    EXPECT_EQ(iface.layers, nullptr);
  }
}

// ---- the widget engine -----------------------------------------------------

namespace {

// The dialogs loaded the way the production loads them, on the video
// layer's fake backend (no display), with the engine's log kept in a file so
// a dropped widget's reason can be shown.
class DatasetDialogs : public DatasetSet, protected wdgtest::EngineState {
 protected:
  void SetUp() override {
    DatasetSet::SetUp();
    // setBackend hands back the backend it replaces, and old_ owns it until TearDown installs it
    // again.
    old_ = vid::setBackend(std::make_unique<vid::FakeBackend>());
    wm::testing::reset();
    dmInit();
    begin("dataset_dialogs");
  }
  void TearDown() override {
    end();
    // The window layer is reset while the fake backend is still installed, and only then does the
    // old one return.
    wm::testing::reset();
    vid::setBackend(std::move(old_));
    DatasetSet::TearDown();
  }
  // Loads a description from the pack and checks that the engine kept every
  // widget of it, each of the kind its tag names; the widgets by ID.
  std::map<int, widget_item_p> loadAll(const char* name) {
    std::map<int, widget_item_p> byId;
    const std::vector<Tag> tags = parseDialog(name);
    SYS_List_p set = wdgLoad(WDG_SOURCE_FILE, name);
    EXPECT_NE(set, nullptr) << name << ": error " << errPeekLastError();
    if (!set) return byId;
    sets_.push_back(set);
    EXPECT_EQ(errPeekLastError(), 0) << name << ": the set has a window to register with";
    std::vector<widget_item_p> items;
    // Flattens the linked list so that widget i can be set against tag i of the same file.
    for (SYS_List_p n = set; n; n = n->next) items.push_back(static_cast<widget_item_p>(n->data));
    EXPECT_EQ(items.size(), tags.size()) << name << ": widgets dropped; the engine's log:\n" << log();
    // Stops at the shorter list, since a wrong count above is recorded without ending the
    // function.
    for (size_t i = 0; i < std::min(items.size(), tags.size()); ++i) {
      EXPECT_STREQ(items[i]->kind->tag, tags[i].name.c_str()) << name << " widget " << i;
      if (items[i]->id) byId[items[i]->id] = items[i];
    }
    // A separate pass, because a widget's font is looked up in byId, which must be complete first.
    for (auto& [id, w] : byId) {
      if (w->kindId == WDG_FONT) {
        EXPECT_NE(w->style.font, nullptr) << name << ": font " << id;
        if (w->style.font) {
          EXPECT_NE(w->style.font->face, nullptr) << name << ": font " << id << " found no face in the pack";
        }
      }
      if (w->fontId) {
        EXPECT_TRUE(byId.count(w->fontId)) << name << ": " << id;
        // Without this test operator[] would insert a null widget and the next line would follow
        // it.
        if (byId.count(w->fontId)) {
          // Compares pointers: the widget must share the font object of its FONT item, not have
          // one like it.
          EXPECT_EQ(w->style.font, byId[w->fontId]->style.font) << name << ": " << id;
        }
      }
    }
    EXPECT_EQ(log().find("  ! "), std::string::npos) << name << ": the engine complained:\n" << log();
    return byId;
  }
  std::unique_ptr<vid::Backend> old_;
};

}  // namespace

TEST_F(DatasetDialogs, TheEngineKeepsEveryWidgetAndTheItemsTheProductionReads) {
  struct Want {
    int id;
    int32_t kind;
    int32_t value;  // -1: not checked
  };
  std::vector<Want> cfgWants = {{1000, WDG_BUTTON, -1},     {23, WDG_BUTTON, -1},     {120, WDG_CHECKBOX, 0},
                                {121, WDG_CHECKBOX, 1},     {122, WDG_CHECKBOX, 1},   {115, WDG_RADIOBUTTON, 1},
                                {116, WDG_RADIOBUTTON, 0},  {117, WDG_RADIOBUTTON, 0}, {101, WDG_RADIOBUTTON, 1}};
  // With 101 expected at 1, these zeros make it the only one chosen among 101 to 110.
  for (int id = 102; id <= 110; ++id) cfgWants.push_back({id, WDG_RADIOBUTTON, 0});
  const struct {
    const char* file;
    std::vector<Want> wants;
  } dialogs[] = {{"cfg.xml", cfgWants}, {"msgbox.xml", {{100, WDG_LABEL, -1}, {23, WDG_BUTTON, -1}}}};
  for (const auto& d : dialogs) {
    SCOPED_TRACE(d.file);
    std::map<int, widget_item_p> byId = loadAll(d.file);
    for (const Want& w : d.wants) {
      // Must be an ASSERT, since the lines below follow the pointer that byId returns.
      ASSERT_TRUE(byId.count(w.id)) << "no item " << w.id;
      EXPECT_EQ(byId[w.id]->kindId, w.kind) << "item " << w.id;
      if (w.value >= 0) {
        EXPECT_EQ(wdgGetValueInt(byId[w.id]), w.value) << "item " << w.id;
      }
    }
  }
}
