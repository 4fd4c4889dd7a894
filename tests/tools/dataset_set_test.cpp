// The set the build wrote next to the program, read back through the
// project's own readers: both packs mounted with the file layer, every file
// opened and read, the data files at their exact sizes, the images through
// the texture loader, the layer files line by line, the dialogs through the
// XML reader, every movie frame inflated and its code read, and the music
// decoded with its kicks on the beats.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>

#include "base/base.h"
#include "base/testing.h"
#include "qss/qss.h"
#include "tests/tools/dataset_fixture.h"
#include "tl/tl.h"

using namespace dataset;
using namespace datasettest;

namespace {

const std::string kBin = QUELL_BIN_DIR;

class DatasetSet : public ::testing::Test {
 protected:
  void SetUp() override {
    base::testing::fileReset();
    txInit(nullptr);
    ASSERT_EQ(SYS_FilePackOpen((kBin + "/tiravo.dat").c_str()), 0) << "build the dataset-packs target first";
  }
  void TearDown() override { base::testing::fileReset(); }

  static std::vector<uint8_t> read(const char* name) {
    std::vector<uint8_t> out;
    int32_t size = SYS_FileSize(name);
    EXPECT_GE(size, 0) << name;
    if (size < 0) return out;
    SYS_File_p f = SYS_FileOpen(name, 0);
    EXPECT_NE(f, nullptr) << name;
    if (!f) return out;
    out.resize(size_t(size));
    EXPECT_EQ(size ? SYS_FileRead(f, out.data(), size) : 0, size) << name;
    SYS_FileClose(f);
    return out;
  }
};

std::set<std::string> textureNames() {
  std::set<std::string> names = layerTextureNames();
  names.insert({"flare.tga", "antiflare.tga", "flare3.tga", "greets.tga"});
  return names;
}

}  // namespace

TEST_F(DatasetSet, EveryFileIsThereAtItsSize) {
  std::map<std::string, int64_t> sizes = {{"tunnel.dat", 12028008}, {"elements.dat", 2004},
                                          {"vonal.dat", 1503501},   {"export.dat", 6600 * 24},
                                          {"cfg.xml", -1},          {"msgbox.xml", -1},
                                          {"demo.ogg", -1},
                                          {std::string(kFontEntry), int64_t(std::filesystem::file_size(fontPath()))}};
  for (std::string_view name : kLayerFileNames) sizes[std::string(name)] = -1;
  for (const std::string& name : textureNames()) sizes[name] = -1;
  const SYS_Pack_t* pack = base::packByPath(kBin + "/tiravo.dat");
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(size_t(pack->count), sizes.size()) << "no file more, none less";
  for (auto& [name, size] : sizes) {
    std::vector<uint8_t> bytes = read(name.c_str());
    if (size >= 0) {
      EXPECT_EQ(int64_t(bytes.size()), size) << name;
    }
    else EXPECT_GT(bytes.size(), 0u) << name;
  }
}

TEST_F(DatasetSet, DataFilesAreTheGeneratorsBytes) {
  EXPECT_EQ(read("export.dat"), exportDat());
  Tunnel t = tunnelData();
  EXPECT_EQ(read("tunnel.dat"), t.tunnel);
  EXPECT_EQ(read("elements.dat"), t.elements);
  EXPECT_EQ(read("vonal.dat"), t.vonal);
}

TEST_F(DatasetSet, TexturesLoadThroughTheLoader) {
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
        EXPECT_EQ(SYS_FileExist(layer.texture.c_str()), 0) << name << " names " << layer.texture;
      }
  }
}

namespace {

struct Tag {
  std::string name;
  std::map<std::string, std::string> attrs;
};

int32_t collect(SYS_XML_p xml, const char* tag, int32_t count, char** names, char** values) {
  auto* tags = static_cast<std::vector<Tag>*>(xml->user);
  Tag t{tag, {}};
  for (int32_t i = 0; i < count; ++i) t.attrs[names[i]] = values[i];
  tags->push_back(std::move(t));
  return 0;
}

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
  if (tags.empty()) return {};
  EXPECT_EQ(tags[0].name, "WINDOW") << name;
  std::set<int> fonts;
  std::map<int, Tag> items;
  for (const Tag& t : tags) {
    for (auto& [attr, value] : t.attrs) EXPECT_TRUE(kCommon.count(attr)) << name << ": " << t.name << " " << attr;
    int id = t.attrs.count("ID") ? std::atoi(t.attrs.at("ID").c_str()) : 0;
    if (t.name == "FONT") {
      fonts.insert(id);
      EXPECT_NE(t.attrs.count("ENCODING"), 0u) << "a font needs an encoding";
      if (t.attrs.count("FONTNAME")) {
        EXPECT_EQ(SYS_FileExist(t.attrs.at("FONTNAME").c_str()), 0);
      }
    }
    if (t.attrs.count("FONTID")) {
      EXPECT_TRUE(fonts.count(std::atoi(t.attrs.at("FONTID").c_str()))) << "font first";
    }
    if (t.name == "LABEL") {
      EXPECT_NE(t.attrs.count("COLOR"), 0u) << name << ": a label without COLOR is invisible";
    }
    if (id) {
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
  const SYS_Pack_t* pack = SYS_FindPack("bwseq00000.tga");
  ASSERT_NE(pack, nullptr);
  ASSERT_GE(pack->count, kFrameCount);
  EXPECT_STREQ(pack->entries[0].name, "bwseq00000.tga");
  std::vector<uint8_t> frame;
  for (int32_t k = 0; k < pack->count; ++k) {
    ASSERT_EQ(pack->entries[k].flags & 1, 1u) << k;
    ASSERT_EQ(base::packEntryBytes(pack, k, frame), 0) << k;
    ASSERT_EQ(frame.size(), size_t(kFrameBytes)) << k;
    ASSERT_EQ(readFrameCode(frame), k);
  }
}

TEST_F(DatasetSet, MusicDecodesWithAKickOnEveryBeat) {
  Vorbis_p s = Vorbis_Open("demo.ogg");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->channels, 2);
  EXPECT_EQ(s->rate, 44100);
  EXPECT_NEAR(double(s->size) / 4 / 44100, kMusicSeconds, 0.05);
  // The first six seconds: the loudness of 5 ms windows rises past a third
  // of full scale only where a kick starts (a kick's low tail can dip and
  // rise again, so one onset holds for 400 ms).
  std::vector<int16_t> pcm(size_t(6 * 44100) * 2);
  size_t got = 0;
  while (got < pcm.size()) {
    int32_t n = Vorbis_Read(s, pcm.data() + got, int32_t(std::min<size_t>(32768, (pcm.size() - got) * 2)));
    if (n <= 0) break;
    got += size_t(n) / 2;
  }
  Vorbis_Close(s);
  ASSERT_EQ(got, pcm.size());
  constexpr size_t kWindow = 44100 / 200;
  std::vector<double> onsets;
  bool loud = false;
  for (size_t w = 0; (w + 1) * kWindow * 2 <= pcm.size(); ++w) {
    double sum = 0;
    for (size_t i = w * kWindow * 2; i < (w + 1) * kWindow * 2; ++i) sum += double(pcm[i]) * pcm[i];
    bool now = std::sqrt(sum / (kWindow * 2)) > 32768 / 3.0;
    if (now && !loud && (onsets.empty() || w * 5.0 - onsets.back() > 400)) onsets.push_back(w * 5.0);
    loud = now;
  }
  ASSERT_EQ(onsets.size(), 6u);
  for (size_t i = 0; i < onsets.size(); ++i) EXPECT_NEAR(onsets[i], kFirstBeatMs + kBeatMs * double(i), 15.0) << i;
}
