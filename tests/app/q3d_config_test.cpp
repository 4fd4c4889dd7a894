// The scene configuration text: a golden file, the line grammar and the
// value conversions as one table, and the file edges.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/app.h"
#include "tests/app/q3d_scene_writer.h"
#include "tests/base/foundation_fixture.h"

namespace {

using q3dtest::OwnedScene;
using q3dtest::shortStr;

// Builds the scene that golden() spells out as text, so a value changed here has to be changed
// there too. Several fields are set to something the writer must convert or ignore, and the reals
// fit in four decimals so that they survive the trip through the text.
void goldenScene(OwnedScene& f) {
  f.scene.camerafov = 0.7854f;
  f.scene.cameranear = 1;
  f.scene.camerafar = 1000;
  _3DQ_MATERIAL& wood = f.addMaterial("wood");
  wood.texturename = shortStr("wood.jpg");
  // The text holds 1 for this, so a read back gives 1 and not 2.
  wood.textured = 2;  // any non-zero byte is written 1
  wood.ambient = {0.1f, 0.2f, 0.3f};
  wood.shine = 10;
  wood.magtype = 3;
  _3DQ_MATERIAL& glass = f.addMaterial("glass");
  glass.bitDepth = 32;
  glass.transparency = 0.5f;
  glass.texturename = shortStr("glass.tga");
  // The saved line says blend=2, and reading it back replaces the 7.
  glass.blend = 7;  // the blend line is derived, not this
  glass.depthtest = 1;
  glass.alphatest = -0.125f;
  f.addObject("box", {}, {}).material = 0;
  // The pane's passno is left unset, yet its saved line reads passno=2, because the writer derives
  // it through the material index, here glass.
  _3DQ_OBJECT& pane = f.addObject("pane", {}, {});
  pane.material = 1;
  pane.backfacecull = 1;
  pane.particle.deltavector = {-1.5f, 20, 0.25f};
  pane.particle.newparticle = -3;
  pane.particle.particletexture = shortStr("p.tga");
  f.scene.lights[0].name = shortStr("sun");
  f.scene.lights[0].enabled = 1;
  f.scene.lights[0].pos = {10, -10, 20};
  f.scene.lights[0].diffuse = {1, 1, 1};
  f.done();
}

// Puts head before each line of body and ends it with CR LF, so "enabled=0\n" under "light()."
// becomes "light().enabled=0\r\n". Lines starting with '#' are comments in the format and go
// without the head. The body must end in '\n': the search for the next line starts one past it,
// and without one start would wrap round to 0.
std::string prefixed(const std::string& head, const std::string& body) {
  std::string out;
  size_t start = 0;
  while (start < body.size()) {
    const size_t end = body.find('\n', start);
    const std::string l = body.substr(start, end - start);
    out += (l[0] == '#' ? l : head + l) + "\r\n";
    start = end + 1;
  }
  return out;
}

// The expected text is written out by hand and not built from the scene, so that a change in key
// order, number format or line ends shows up as a difference. Reals have four decimals, vectors
// are joined by commas without blanks, and every line ends in CR LF.
std::string golden() {
  std::string t =
      "# 3DQuell config file\r\n#\r\ncamerafov=0.7854\r\ncameranear=1.0000\r\ncamerafar=1000.0000\r\n"
      "#\r\n# Material Info\r\n# \r\n#                  Texture min/mag filters:\r\n"
      "# 0 - NEAREST, 1 - LINEAR, 2 - MIPMAP_NEAREST, 3 - MIPMAP_LINEAR (default)\r\n# \r\n"
      "# Depthtest : 0 -R/W ; 1 -R ; 2 -W ; 3 -N/A\r\n"
      "# Alphatest : 0 -N/A ; 0..1 -alpha testing value\r\n"
      "# Blend     : 0 -NO  ; 1 -ONE/ONE ; 2 -ALPHA ; 3 -1-ALPHA\r\n# \r\n";
  t += prefixed("material(wood).",
                "texturename=wood.jpg\ntransparency=0.0000\nutile=1.0000\nvtile=1.0000\ntextured=1\n"
                "ambient=0.1000,0.2000,0.3000\ndiffuse=0.8000,0.8000,0.8000\nspecular=0.0000,0.0000,0.0000\n"
                "shine=10\nenvmap=0\nenvmaptexture=\nmagtype=3\nreceivelight=1\ndepthtest=0\n"
                "alphatest=0.0000\ntexturewrap=0\nconstantalpha=1.0000\nflaresize=0.0000\nblend=0\n");
  t += prefixed("material(glass).",
                "texturename=glass.tga\ntransparency=0.5000\nutile=1.0000\nvtile=1.0000\ntextured=0\n"
                "ambient=0.0000,0.0000,0.0000\ndiffuse=0.8000,0.8000,0.8000\nspecular=0.0000,0.0000,0.0000\n"
                "shine=0\nenvmap=0\nenvmaptexture=\nmagtype=0\nreceivelight=1\ndepthtest=1\n"
                "alphatest=-0.1250\ntexturewrap=0\nconstantalpha=1.0000\nflaresize=0.0000\nblend=2\n");
  t += "#\r\n# Object Info\r\n";
  // Shared by both objects; %DV, %NP and %PT mark the three lines in which they differ.
  const std::string particles =
      "particleenabled=0\n%DV\ndeltavectorspread=0.0000,0.0000,0.0000\ncolor=0.0000,0.0000,0.0000\n"
      "colorspread=0.0000,0.0000,0.0000\ncolorattrib=0\npower=0.0000\ndeltapower=0.0000\n%NP\n%PT\nsize=0.0000\n";
  // Fills a copy of the particle lines and adds the object's block. Each mark has to be present,
  // since replace throws when find gives npos. The pass argument brings its own line ends and a
  // '#' line naming the texture, which prefixed() leaves without the object's head.
  auto object = [&](const std::string& name, const std::string& material, const std::string& dv,
                    const std::string& np, const std::string& pt, const std::string& pass, const std::string& cull) {
    std::string p = particles;
    p.replace(p.find("%DV"), 3, dv);
    p.replace(p.find("%NP"), 3, np);
    p.replace(p.find("%PT"), 3, pt);
    t += prefixed("object(" + name + ").", "material=" + material + "\nrendermode=0\nvisible=1\n" + p + pass +
                                               "backfacecull=" + cull + "\n");
  };
  object("box", "0", "deltavector=0.0000,0.0000,0.0000", "newparticle=0", "particletexture=",
         "passno=0\n#standard texture :wood.jpg\n", "0");
  object("pane", "1", "deltavector=-1.5000,20.0000,0.2500", "newparticle=-3", "particletexture=p.tga",
         "passno=2\n#alpha channel texture :glass.tga\n", "1");
  t += "#\r\n# Light Info\r\n";
  t += prefixed("light(sun).", "enabled=1\npos=10.0000,-10.0000,20.0000\nambient=0.0000,0.0000,0.0000\n"
                               "diffuse=1.0000,1.0000,1.0000\nspecular=0.0000,0.0000,0.0000\n");
  // The scene has eight light slots, and the unused ones are written too, with an empty name and
  // zeros.
  for (int i = 1; i < 8; ++i)
    t += prefixed("light().", "enabled=0\npos=0.0000,0.0000,0.0000\nambient=0.0000,0.0000,0.0000\n"
                              "diffuse=0.0000,0.0000,0.0000\nspecular=0.0000,0.0000,0.0000\n");
  return t + "#\r\n";
}

// Gives each test its own folder and a log file inside it, so that a test can check both the files
// written and the messages about dropped lines.
class Q3dConfig : public ::testing::Test {
 protected:
  void SetUp() override {
    // The reset comes first, so that settings left by an earlier test do not outlast it and the
    // file and flag set next stay in force.
    base::testing::logReset();
    SYS_DbgLogFile("q3d.log");
    SYS_DbgSetFlag(SYS_DBG_FILE);
  }
  // The log is reset here, before folder_ is destroyed with the fixture, because its file lies in
  // that folder.
  void TearDown() override { base::testing::logReset(); }
  // Line ends are turned into '\n', so the searches need not care how the log writes them.
  std::string log() const { return quelltest::unixText(quelltest::readFile(folder_.path() + "/q3d.log")); }
  // Names without a path, such as "scene.cfg" or "q3d.log", end up in this folder.
  quelltest::TempFolder folder_;
};

TEST_F(Q3dConfig, GoldenTextAndItsReadBack) {
  OwnedScene f;
  goldenScene(f);
  ASSERT_EQ(q3dSaveConfig(f.scene, "scene.cfg"), 0);
  const std::string text = quelltest::readFile(folder_.path() + "/scene.cfg");
  EXPECT_EQ(text, golden());

  // Read back into a scene with the same names and other values.
  OwnedScene g;
  // The names have to match, since a line finds its item by name. The bit depth has to match as
  // well: the text does not carry it, and the second save derives its pass and blend lines from
  // it.
  goldenScene(g);
  // Fields are cleared before the read, so the values checked below can only have come from the
  // file.
  g.materials[0].ambient = {};
  g.materials[1].alphatest = 0;
  g.objects[1].particle.deltavector = {};
  g.objects[1].passno = 0;
  g.scene.lights[0].pos = {};
  g.scene.camerafov = 0;
  ASSERT_EQ(q3dReadConfig(g.scene, "scene.cfg"), 0);
  EXPECT_EQ(g.scene.camerafov, 0.7854f);
  EXPECT_EQ(g.materials[0].ambient.g, 0.2f);
  EXPECT_EQ(g.materials[0].textured, 1);
  EXPECT_EQ(g.materials[1].alphatest, -0.125f);
  EXPECT_EQ(g.materials[1].blend, 2);  // derived line read back
  EXPECT_EQ(g.objects[1].particle.deltavector.x, -1.5f);
  EXPECT_EQ(g.objects[1].particle.deltavector.y, 20.0f);
  EXPECT_EQ(g.objects[1].particle.deltavector.z, 0.25f);
  EXPECT_EQ(g.objects[1].passno, 2);
  // The read also works out the highest pass number in the scene, here 2 from the pane against 0
  // from the box.
  EXPECT_EQ(g.scene.maxPassNo, 2);
  EXPECT_EQ(g.scene.lights[0].pos.y, -10.0f);
  // Saving what was read must give the same bytes, which also covers the fields not checked one by
  // one.
  ASSERT_EQ(q3dSaveConfig(g.scene, "again.cfg"), 0);
  EXPECT_EQ(quelltest::readFile(folder_.path() + "/again.cfg"), text);
}

TEST_F(Q3dConfig, NoPassOrBlendLineWithoutADerivedPass) {
  OwnedScene f;
  goldenScene(f);
  // A bit depth of 16 has no derived pass, so wood loses its blend line and the box, which uses
  // wood, its passno line.
  f.materials[0].bitDepth = 16;
  f.objects[1].material = 5;  // out of range: no passno line, nothing read past the materials
  // The stored pass number is no substitute: the 1 must not appear in the text when none can be
  // derived.
  f.objects[1].passno = 1;
  ASSERT_EQ(q3dSaveConfig(f.scene, "s.cfg"), 0);
  const std::string text = quelltest::readFile(folder_.path() + "/s.cfg");
  EXPECT_EQ(text.find("material(wood).blend"), std::string::npos);
  EXPECT_EQ(text.find("passno"), std::string::npos);
  EXPECT_NE(text.find("material(glass).blend=2\r\n"), std::string::npos);
  // A file that cannot be created is answered with -1.
  EXPECT_EQ(q3dSaveConfig(f.scene, "no/such/folder.cfg"), -1);
}

// One line read into the golden scene, and the field it should change.
struct LineCase {
  const char* line;
  // Gets the scene after the read. It tests the changed field and in some cases a neighbour that
  // must have kept its value.
  std::function<bool(const _3DQ_SCENE&)> holds;
};

// Runs the grammar and the conversions line by line, each on a fresh golden scene, so no case
// depends on the one before it.
TEST_F(Q3dConfig, LinesAndValues) {
  // The case lambdas hold these three by reference, so the table must stay within this function.
  const auto wood = [](const _3DQ_SCENE& s) -> const _3DQ_MATERIAL& { return s.materials[0]; };
  const auto glass = [](const _3DQ_SCENE& s) -> const _3DQ_MATERIAL& { return s.materials[1]; };
  const auto pane = [](const _3DQ_SCENE& s) -> const _3DQ_OBJECT& { return s.objects[1]; };
  // A malformed real is stored as 0, not skipped: utile starts at 1 and "2.5 " with its trailing
  // blank makes it 0. Integers differ by the kind of failure: "abc" turns shine from 10 to 0,
  // while 99999999999 does not fit 32 bits and leaves the 10. Byte fields keep the low eight bits,
  // so 257 gives 1 and -1 gives 255. An unknown item name falls back to item 0, which is why
  // material(missing) changes wood and light(moon) moves the sun. An unknown key or head changes
  // nothing.
  const std::vector<LineCase> cases = {
      {"material(glass).textured=1", [&](auto& s) { return glass(s).textured == 1; }},
      {"material(wood).textured=true", [&](auto& s) { return wood(s).textured == 0; }},
      {"material(missing).shine=7", [&](auto& s) { return wood(s).shine == 7 && glass(s).shine == 0; }},
      {"material(glass.1).shine=7", [&](auto& s) { return wood(s).shine == 10 && glass(s).shine == 0; }},
      {"camerafov=0.5", [&](auto& s) { return s.camerafov == 0.5f && s.cameranear == 1.0f; }},
      {"#camerafov=0.5", [&](auto& s) { return s.camerafov == 0.7854f; }},
      {"material(wood).utile= \t2.5", [&](auto& s) { return wood(s).utile == 2.5f; }},
      {"material(wood).utile=2.5 ", [&](auto& s) { return wood(s).utile == 0.0f; }},
      {"material(wood).utile=0x10", [&](auto& s) { return wood(s).utile == 0.0f; }},
      {"material(wood).utile=inf", [&](auto& s) { return wood(s).utile == 0.0f; }},
      {"material(wood).utile=nan", [&](auto& s) { return wood(s).utile == 0.0f; }},
      {"material(wood).utile=-1.5e2", [&](auto& s) { return wood(s).utile == -150.0f; }},
      {"material(wood).utile=.5", [&](auto& s) { return wood(s).utile == 0.5f; }},
      {"material(wood).utile=+3.", [&](auto& s) { return wood(s).utile == 3.0f; }},
      {"material(wood).utile=1e", [&](auto& s) { return wood(s).utile == 0.0f; }},
      {"material(wood).ambient=1,2", [&](auto& s) { return wood(s).ambient.r == 1 && wood(s).ambient.g == 2 && wood(s).ambient.b == 0; }},
      {"material(wood).ambient=1,2,3,4", [&](auto& s) { return wood(s).ambient.b == 0.0f; }},
      {"material(wood).shine=abc", [&](auto& s) { return wood(s).shine == 0; }},
      {"material(wood).shine=-12", [&](auto& s) { return wood(s).shine == -12; }},
      {"material(wood).shine=99999999999", [&](auto& s) { return wood(s).shine == 10; }},
      {"material(wood).depthtest=257", [&](auto& s) { return wood(s).depthtest == 1; }},
      {"material(wood).blend=-1", [&](auto& s) { return wood(s).blend == 255; }},
      {"material(wood).texturename=a b.jpg\r", [&](auto& s) { return q3dStrView(wood(s).texturename) == "a b.jpg"; }},
      {"object(pane).passno=1.5", [&](auto& s) { return pane(s).passno == 0; }},
      {"object(pane).passno=x", [&](auto& s) { return pane(s).passno == 0; }},
      {"object(pane).passno=3", [&](auto& s) { return pane(s).passno == 3 && s.maxPassNo == 3; }},
      {"object(pane).material=2147483648", [&](auto& s) { return pane(s).material == 1; }},
      {"object(pane).colorattrib=258", [&](auto& s) { return pane(s).particle.colorattrib == 2; }},
      {"object(pane).colorattrib=2.0", [&](auto& s) { return pane(s).particle.colorattrib == 0; }},
      {"object(pane).newparticle=-2147483648", [&](auto& s) { return pane(s).particle.newparticle == INT32_MIN; }},
      {"object(pane).color=-1.5000,20.0000,0.2500",
       [&](auto& s) { return pane(s).particle.color.r == -1.5f && pane(s).particle.color.g == 20 && pane(s).particle.color.b == 0.25f; }},
      {"object(pane).nosuchkey=1", [&](auto& s) { return pane(s).visible == 1; }},
      {"light(sun).enabled=0", [&](auto& s) { return s.lights[0].enabled == 0; }},
      {"light(moon).pos=1,2,3", [&](auto& s) { return s.lights[0].pos.x == 1; }},
      {"light(sun).ambient=1,1,1", [&](auto& s) { return s.lights[0].ambient.g == 1; }},
      {"texture(wood).shine=7", [&](auto& s) { return wood(s).shine == 10; }},
  };
  for (const LineCase& c : cases) {
    OwnedScene f;
    goldenScene(f);
    // The text goes straight to the parser, without a file.
    q3d::readConfigText(f.scene, std::string(c.line) + "\r\n");
    EXPECT_TRUE(c.holds(f.scene)) << c.line;
  }
  // The log runs on through all cases of this test, so both messages can be looked for once at the
  // end. They separate a value that is no whole number from one that is too large.
  EXPECT_NE(log().find("Config line dropped: passno=1.5 (not a whole number)"), std::string::npos);
  EXPECT_NE(log().find("Config line dropped: shine=99999999999 (beyond LongInt)"), std::string::npos);
}

// The scene record and its item arrays, byte for byte.
std::vector<uint8_t> sceneBytes(const OwnedScene& f) {
  // Compare only bytes taken from the same scene object: the record contains pointers, and another
  // scene with equal contents would hold other addresses. Names and numbers inside the material
  // and object records are covered, but not data that those records merely point to.
  std::vector<uint8_t> b;
  const auto add = [&](const void* p, size_t n) {
    const auto* bytes = static_cast<const uint8_t*>(p);
    b.insert(b.end(), bytes, bytes + n);
  };
  add(&f.scene, sizeof f.scene);
  add(f.scene.materials, size_t(f.scene.materialCount) * sizeof(_3DQ_MATERIAL));
  add(f.scene.objects, size_t(f.scene.objectCount) * sizeof(_3DQ_OBJECT));
  return b;
}

TEST_F(Q3dConfig, LineWithoutAnEqualsSignChangesNothing) {
  // One key of each kind and of each kind of value; in the golden scene each
  // field holds something else than what an empty value would give.
  const char* const lines[] = {
      "camerafov",                     // camera: a real
      "material(wood).shine",          // an integer
      "material(wood).textured",       // a Boolean
      "material(wood).texturename",    // a file name
      "object(pane).particletexture",  // an object's file name
      "object(box).visible",           // an object's Boolean
      "light(sun).diffuse",            // three reals
  };
  // A missing '=' is not an empty value. Taken as one, the bare shine line would turn wood's 10
  // into 0; here the whole scene must stay as it was.
  for (const char* line : lines) {
    OwnedScene f;
    goldenScene(f);
    q3d::readConfigText(f.scene, "");  // maxPassNo as a read leaves it
    // Taken after the empty read, so that the second read is the only thing that can make a
    // difference.
    const std::vector<uint8_t> before = sceneBytes(f);
    q3d::readConfigText(f.scene, std::string(line) + "\r\n");
    EXPECT_EQ(sceneBytes(f), before) << line;
  }
}

TEST_F(Q3dConfig, NamesLastWinsAndKindsWithoutItems) {
  OwnedScene f;
  f.addMaterial("same");
  f.addMaterial("same");
  f.done();
  EXPECT_EQ(q3dCfgFindMaterial(f.scene, "same"), 1);
  // Not found is answered with 0, the same as a hit on the first item, so the caller cannot tell
  // them apart. With no objects at all the answer is still 0, and the count has to be checked
  // before the index is used.
  EXPECT_EQ(q3dCfgFindMaterial(f.scene, "other"), 0);
  EXPECT_EQ(q3dCfgFindObject(f.scene, "x"), 0);
  // Bare '\n' line ends are read as well as CR LF. Only the second "same" takes the 7, and the
  // object lines have no item to land on, so maxPassNo stays 0.
  q3d::readConfigText(f.scene, "material(same).shine=7\nobject(x).passno=3\nobject(x).visible=1\n");
  EXPECT_EQ(f.materials[0].shine, 0);
  EXPECT_EQ(f.materials[1].shine, 7);
  EXPECT_EQ(f.scene.maxPassNo, 0);
  // The key functions take the value first, then the key, the scene and the item's name; they look
  // the item up themselves.
  q3dConfigObjectKey("1", "visible", f.scene, "x");  // no objects: nothing to set
  q3dConfigMaterialKey("9", "shine", f.scene, "same");
  EXPECT_EQ(f.materials[1].shine, 9);
  q3dConfigLightKey("1", "enabled", f.scene, "");
  EXPECT_EQ(f.scene.lights[7].enabled, 1);  // all eight are named "": the last
}

TEST_F(Q3dConfig, LinePieces) {
  // The dot inside the item's name shows where each piece is cut. The item name runs between the
  // brackets, but the sub key starts after the first dot of the line and so becomes "b).key",
  // which matches no key. That is why material(glass.1).shine=7 changes nothing.
  const std::string_view l = "material(a.b).key=1,22,333";
  EXPECT_EQ(q3dCfgHead(l), "material");
  EXPECT_EQ(q3dCfgItemName(l), "a.b");
  EXPECT_EQ(q3dCfgSubKey(l), "b).key");
  EXPECT_EQ(q3dCfgValue(l), "1,22,333");
  EXPECT_EQ(q3dCfgPart1(q3dCfgValue(l)), "1");
  EXPECT_EQ(q3dCfgPart2(q3dCfgValue(l)), "22");
  EXPECT_EQ(q3dCfgPart3(q3dCfgValue(l)), "333");
  // Without a bracket the head is the whole line. Any other piece whose separators are absent or
  // in the wrong order comes out empty, never as an error.
  EXPECT_EQ(q3dCfgHead("plain text"), "plain text");
  EXPECT_EQ(q3dCfgItemName("a)b(c"), "");
  EXPECT_EQ(q3dCfgValue("no equals"), "");
  EXPECT_EQ(q3dCfgPart2("1"), "");
  EXPECT_EQ(q3dCfgPart3("1,2"), "");
}

TEST_F(Q3dConfig, MissingFileAndLongLines) {
  OwnedScene f;
  goldenScene(f);
  // A missing file is answered with -1 and logged by name.
  EXPECT_EQ(q3dReadConfig(f.scene, "none.cfg"), -1);
  EXPECT_NE(log().find("Config file (none.cfg) not found.\n"), std::string::npos);
  // A line is cut at 255 characters: the value's tail is passed over.
  const std::string head = "material(wood).texturename=";
  // The head takes 27 characters, so 228 of the 300 letters fit into the 255. The other 72 must
  // not be read as a line of their own, and the line after them must still count: shine goes from
  // 10 to 3.
  const std::string name(300, 'n');
  quelltest::writeFile("long.cfg", head + name + "\r\nmaterial(wood).shine=3\r\n");
  ASSERT_EQ(q3dReadConfig(f.scene, "long.cfg"), 0);
  EXPECT_EQ(q3dStrView(f.materials[0].texturename).size(), 255 - head.size());
  EXPECT_EQ(f.materials[0].shine, 3);
}

}  // namespace
