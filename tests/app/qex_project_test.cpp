// The effect player without GL: the project parser on written files (every
// field, every truncation, hostile counts), the key envelope and its easing,
// the active test, file names, the fault path of the loader, and the
// operators that only change scene records.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "app/qex/qex.h"
#include "app/random.h"
#include "tests/app/qex_project_writer.h"

namespace {

using qextest::Op;
using qextest::Project;

using qextest::Reference;
using qextest::seed;

// Other tests rely on this shape: the count cases index ops[0] and ops[1], and the short-file test
// expects the last bytes to belong to key 0 of operator 1. Adding an operator or a key changes
// those results.
Project layoutProject() {
  Project p;
  p.name = "layout";
  p.scenes = {"scenes\\a.q3d", "b.q3d"};
  p.interfaces = {"ifaces\\c.ife"};
  Op first;
  first.kind = 1001;
  first.target = 1;
  // The bytes run from 1 to 31 * 7 + 1 = 218, so none wraps and no two are equal; a parser that is
  // one byte off shows up at once.
  for (int i = 0; i < 32; ++i) first.p(i, uint8_t(i * 7 + 1));
  first.name = "first operator";
  first.key(100, 200, 1, -5, 1000, 7).key(300, 301, 2, 1, 2, 3);
  Op second;
  second.kind = 4004;
  second.target = -9;
  // The extremes of each width: easing fills its whole byte, and the values reach both ends of a
  // signed 32-bit integer, so a wrong sign or width in the reader would show.
  second.key(-50, 50, 255, INT32_MIN, 0, INT32_MAX);
  p.ops = {first, second};
  return p;
}

TEST(QexParser, ReadsEveryFieldAtItsOffset) {
  const std::vector<uint8_t> bytes = qextest::write(layoutProject());
  // Three paths, two operators and three keys: 284 + 768 + 608 + 72 = 1732 bytes. This pins the
  // writer's own layout before the parser is judged by it.
  ASSERT_EQ(bytes.size(), 284u + 3 * 256 + 2 * 304 + 3 * 24);
  app::qex::ProjectFile f;
  std::string error;
  ASSERT_EQ(app::qex::parseProject(bytes, f, &error), 0) << error;
  const QEX_Project& p = f.project;
  EXPECT_EQ(q3dStrView(p.name), "layout");
  EXPECT_EQ(p.values[0], 11);
  EXPECT_EQ(p.values[3], 44);
  EXPECT_EQ(p.sceneCount, 2);
  EXPECT_EQ(p.interfaceCount, 1);
  EXPECT_EQ(p.operatorCount, 2);
  ASSERT_EQ(f.scenePaths.size(), 2u);
  EXPECT_EQ(q3dStrView(f.scenePaths[0]), "scenes\\a.q3d");
  EXPECT_EQ(q3dStrView(f.scenePaths[1]), "b.q3d");
  EXPECT_EQ(q3dStrView(f.interfacePaths.at(0)), "ifaces\\c.ife");
  // The record does not own its operators: it points into the vector held by ProjectFile, so it is
  // usable only while that ProjectFile lives and the vector is not reallocated.
  ASSERT_EQ(p.operators, f.operators.data());
  const QEX_Operator& a = p.operators[0];
  EXPECT_EQ(a.kind, 1001);
  EXPECT_EQ(a.target, 1);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(a.params[i], uint8_t(i * 7 + 1)) << i;
  EXPECT_EQ(q3dStrView(a.name), "first operator");
  ASSERT_EQ(a.keyCount, 2);
  EXPECT_EQ(a.keys[0].start, 100);
  EXPECT_EQ(a.keys[0].end, 200);
  EXPECT_EQ(a.keys[0].easing, 1);
  EXPECT_EQ(a.keys[0].startValue, -5);
  EXPECT_EQ(a.keys[0].middleValue, 1000);
  EXPECT_EQ(a.keys[0].endValue, 7);
  EXPECT_EQ(a.keys[1].start, 300);
  EXPECT_EQ(a.keys[1].easing, 2);
  EXPECT_EQ(a.keys[1].endValue, 3);
  const QEX_Operator& b = p.operators[1];
  EXPECT_EQ(b.kind, 4004);
  EXPECT_EQ(b.target, -9);
  ASSERT_EQ(b.keyCount, 1);
  EXPECT_EQ(b.keys[0].easing, 255);
  EXPECT_EQ(b.keys[0].startValue, INT32_MIN);
  EXPECT_EQ(b.keys[0].endValue, INT32_MAX);
  // Parsing yields paths only. The scene and interface pointers stay null until someone loads or
  // attaches the records, as qextest::Played does for scenes.
  EXPECT_EQ(p.scenes, nullptr);
  EXPECT_EQ(p.interfaces, nullptr);
}

TEST(QexParser, EveryTruncationIsRefused) {
  const std::vector<uint8_t> bytes = qextest::write(layoutProject());
  // Every prefix from 0 to 1731 bytes is tried, so the cut falls inside each header field, path,
  // operator and key in turn.
  for (size_t n = 0; n < bytes.size(); ++n) {
    app::qex::ProjectFile f;
    std::string error;
    ASSERT_EQ(app::qex::parseProject(std::span(bytes.data(), n), f, &error), -1) << n;
    EXPECT_NE(error.find("ends"), std::string::npos) << n << ": " << error;
    // A refused file must leave nothing half filled, even when the cut comes after the header and
    // the counts could already be read.
    EXPECT_EQ(f.project.operatorCount, 0);
    EXPECT_TRUE(f.operators.empty());
  }
  // Bytes past the last key are not read.
  std::vector<uint8_t> longer = bytes;
  // The next parse also passes a null error pointer, which must be accepted when parsing succeeds.
  longer.resize(bytes.size() + 100, 0xAB);
  app::qex::ProjectFile f;
  EXPECT_EQ(app::qex::parseProject(longer, f, nullptr), 0);
}

// The accepted range is 0 to 101 for each count, both ends included. The overrides change only the
// stored number and not the data behind it.
TEST(QexParser, CountsOutsideTheBoundsAreRefused) {
  struct Case {
    const char* what;
    void (*change)(Project&);
    bool ok;
  };
  const std::vector<Case> cases = {
      {"scenes -1", [](Project& p) { p.sceneCount = -1; }, false},
      {"scenes 102", [](Project& p) { p.sceneCount = 102; }, false},
      {"scenes INT_MIN", [](Project& p) { p.sceneCount = INT32_MIN; }, false},
      {"interfaces -1", [](Project& p) { p.interfaceCount = -1; }, false},
      {"interfaces 102", [](Project& p) { p.interfaceCount = 102; }, false},
      {"operators -1", [](Project& p) { p.operatorCount = -1; }, false},
      {"operators 102", [](Project& p) { p.operatorCount = 102; }, false},
      {"operators INT_MAX", [](Project& p) { p.operatorCount = INT32_MAX; }, false},
      {"keys -1", [](Project& p) { p.ops[1].keyCount = -1; }, false},
      {"keys 102", [](Project& p) { p.ops[0].keyCount = 102; }, false},
      {"101 of each",
       [](Project& p) {
         // The upper bound itself must pass for scenes, interfaces, operators and keys together;
         // the 101 keys sit on the last operator, behind 100 operators that have none.
         p.scenes.assign(101, "s");
         p.interfaces.assign(101, "i");
         p.ops.assign(101, Op{});
         for (int k = 0; k < 101; ++k) p.ops[100].hold(k, k, k);
       },
       true},
  };
  for (const Case& c : cases) {
    Project p = layoutProject();
    c.change(p);
    const std::vector<uint8_t> bytes = qextest::write(p);
    app::qex::ProjectFile f;
    std::string error;
    EXPECT_EQ(app::qex::parseProject(bytes, f, &error), c.ok ? 0 : -1) << c.what << ": " << error;
    if (!c.ok) {
      // The message has to name the count. With 102 stored over far less data the file is also too
      // short, so a message about the missing bytes alone would fail here.
      EXPECT_NE(error.find("count"), std::string::npos) << c.what << ": " << error;
    }
  }
}

TEST(QexEnvelope, KeyValuesTable) {
  struct Case {
    uint8_t easing;
    float t, want;
  };
  // The middle value falls at the midpoint of the key, here 150. At 125 the rise is half done:
  // linear gives 500, easing 1 gives 1000 * sin(pi/4) = 707.107, easing 2 gives 1000 * (1 -
  // cos(pi/4)) = 292.893. At 175 the fall from 1000 is half done with the curves exchanged: easing
  // 1 gives 1000 - 292.893 = 707.107. Codes 3 and 255 act as linear.
  const std::vector<Case> cases = {
      {0, 125, 500},     {0, 150, 1000},    {0, 175, 500},  {0, 100, 0},      {0, 200, 0},
      {0, 99.9f, 0},     {0, 200.9f, 0},    {0, 1e30f, 0},  {0, -1e30f, 0},   {1, 125, 707.107f},
      {2, 125, 292.893f}, {1, 175, 707.107f}, {2, 175, 292.893f}, {3, 125, 500}, {255, 175, 500},
      {1, 150, 1000},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(qexEnvelope(c.easing, 100, 200, 0, 1000, 0, c.t), c.want, 0.001) << int(c.easing) << " at " << c.t;
  // A key of one instant gives its middle value there, its ends around it.
  EXPECT_EQ(qexEnvelope(0, 50, 50, 1, 2, 3, 50), 2);
  // The envelope takes the time untruncated: 50.5 is already past the key, although keyActive
  // would cut it to 50 and still call the key active.
  EXPECT_EQ(qexEnvelope(0, 50, 50, 1, 2, 3, 49.5f), 1);
  EXPECT_EQ(qexEnvelope(0, 50, 50, 1, 2, 3, 50.5f), 3);
  // Neighbouring large integers keep their middle apart from both ends.
  const float big = qexEnvelope(0, 2147483646.0f, 2147483647.0f, 0, 1000, 0, 2147483646.0f);
  // Both literals round to the float 2147483648, so start, end and time coincide. Only finiteness
  // is asked for, which a division of zero by zero would fail.
  EXPECT_TRUE(std::isfinite(big));
}

TEST(QexEnvelope, EaseInAndOutExchangeTheirCurves) {
  EXPECT_FLOAT_EQ(qexEaseIn(1, 0, 1000, 0.5f), float(1000 * std::sin(std::numbers::pi / 4)));
  // The out curve of one code is the in curve of the other, which is why an envelope rising and
  // falling with one code looks symmetric.
  EXPECT_FLOAT_EQ(qexEaseOut(2, 0, 1000, 0.5f), qexEaseIn(1, 0, 1000, 0.5f));
  EXPECT_FLOAT_EQ(qexEaseOut(1, 0, 1000, 0.5f), qexEaseIn(2, 0, 1000, 0.5f));
  for (uint8_t e : {0, 1, 2, 3, 200}) {
    EXPECT_FLOAT_EQ(qexEaseIn(e, 10, 20, 0), 10) << int(e);
    EXPECT_FLOAT_EQ(qexEaseIn(e, 10, 20, 1), 20) << int(e);
    EXPECT_FLOAT_EQ(qexEaseOut(e, 10, 20, 1), 20) << int(e);
  }
  // Codes other than 1 and 2 are linear: 10 + (20 - 10) * 0.25 = 12.5.
  EXPECT_FLOAT_EQ(qexEaseIn(3, 10, 20, 0.25f), 12.5f);
  EXPECT_FLOAT_EQ(qexEaseOut(9, 10, 20, 0.25f), 12.5f);
}

TEST(QexEnvelope, MinusThreeHundredThreeDrawsAFreshNumberPerCall) {
  seed(4242);
  Reference ref(4242);
  // The start value -303 replaces the whole envelope by a draw from 0 to 999, so the other values
  // and the time do not matter. Both generators start from the same seed and must stay in step.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(qexEnvelope(0, 100, 200, -303, 5, 5, 180), float(ref(1000))) << i;
  // Only exactly -303: a neighbour takes no draw.
  qexEnvelope(0, 100, 200, -302.99f, 5, 5, 150);
  // Had the call above drawn a number, the player's generator would be one ahead of the reference
  // and this pair would differ.
  EXPECT_EQ(appRandom(1000), ref(1000));
}

TEST(QexKeys, ActiveFromTruncatedTime) {
  const QEX_Key key{100, 200, 0, 0, 1000, 0};
  struct Case {
    float t;
    bool active;
  };
  // Both ends are inclusive after truncation: 200.9 becomes 200 and is active, 201 is not.
  const std::vector<Case> cases = {{99.9f, false}, {100, true}, {150, true}, {200.9f, true},
                                   {201, false},   {-0.5f, false}, {std::numeric_limits<float>::quiet_NaN(), false},
                                   {std::numeric_limits<float>::infinity(), false}};
  for (const Case& c : cases) EXPECT_EQ(app::qex::keyActive(key, c.t), c.active) << c.t;
  const QEX_Key zero{0, 0, 0, 0, 0, 0};
  EXPECT_TRUE(app::qex::keyActive(zero, -0.9f));  // Trunc(-0.9) is 0
}

TEST(QexKeys, RoundingIsSaturatedWithHalvesToEven) {
  struct Case {
    double v;
    int32_t round, trunc;
  };
  // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. Values beyond the range stick
  // at its ends and NaN gives 0, where a plain cast would be undefined behaviour.
  const std::vector<Case> cases = {{2.5, 2, 2},
                                   {3.5, 4, 3},
                                   {-2.5, -2, -2},
                                   {-2.7, -3, -2},
                                   {1e20, INT32_MAX, INT32_MAX},
                                   {-1e20, INT32_MIN, INT32_MIN},
                                   {std::numeric_limits<double>::quiet_NaN(), 0, 0},
                                   {std::numeric_limits<double>::infinity(), INT32_MAX, INT32_MAX}};
  for (const Case& c : cases) {
    EXPECT_EQ(app::qex::roundToInt32(c.v), c.round) << c.v;
    EXPECT_EQ(app::qex::truncToInt32(c.v), c.trunc) << c.v;
  }
}

TEST(QexFileName, CutsAfterTheLastSeparator) {
  // Both slashes separate, and whichever comes last decides; a path that ends in one has an empty
  // file name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"scenes\\a.q3d", "a.q3d"}, {"c:\\x\\y\\b.q3d", "b.q3d"}, {"plain.q3d", "plain.q3d"},
      {"dir\\", ""},               {"", ""},                     {"../x", "x"},
      {"a/b\\c", "c"},             {"a\\b/c", "c"}};
  for (const auto& [path, want] : cases) EXPECT_EQ(qexFileName(path), want) << path;
  qexNop(nullptr, "anything");
}

TEST(QexRender, ObjectAnglesAndFieldOfView) {
  Project p;
  // For kind 6 the target is the scene's index, bytes 0 and 1 the object's index and byte 2 the
  // axis (0 x, 1 y, 2 z), all from zero. This one turns object 2 of the second scene about y.
  p.ops.push_back(qextest::op(6, 1).p16(0, 2).p(2, 1).hold(0, 10, 45));
  // Byte 3 set applies the angle to all objects of the scene, whatever object the first two bytes
  // name.
  p.ops.push_back(qextest::op(6, 1).p(2, 2).p(3, 1).hold(0, 10, 30));
  p.ops.push_back(qextest::op(6, 1).p16(0, 300).p(2, 0).hold(0, 10, 99));  // no object 300
  p.ops.push_back(qextest::op(6, 1).p16(0, 1).p(2, 3).hold(0, 10, 99));    // no axis 3
  p.ops.push_back(qextest::op(6, 2).p(3, 1).hold(0, 10, 99));              // no scene 2
  p.ops.push_back(qextest::op(7, 0).hold(0, 10, 90));
  p.ops.push_back(qextest::op(7, -1).hold(0, 10, 90));
  p.ops.push_back(qextest::op(12345).hold(0, 10, 1));  // not a kind
  qextest::Played played(p, {1, 3});
  qexRender(played.project(), 5);
  const auto& o = played.objects[1];
  EXPECT_EQ(o[2].angles.y, 45);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(o[size_t(i)].angles.z, 30) << i;
  EXPECT_EQ(o[0].angles.x, 0);
  EXPECT_EQ(o[1].angles.x, 0);
  EXPECT_EQ(o[0].angles.y, 0);
  // The field of view is given in degrees and stored in radians, 90 becoming pi/2, whereas the
  // angles above are stored as given.
  EXPECT_NEAR(played.scenes[0].camerafov, std::numbers::pi / 2, 1e-6);
  EXPECT_EQ(played.scenes[1].camerafov, 0);
  // Outside its keys an operator does nothing.
  played.scenes[0].camerafov = 0;
  qexRender(played.project(), 11);
  EXPECT_EQ(played.scenes[0].camerafov, 0);
  // A NaN time must change nothing either, although truncToInt32 turns NaN into 0, which lies
  // within these keys.
  qexRender(played.project(), std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(played.scenes[0].camerafov, 0);
}

TEST(QexEffects, FlickerDrawsThreeNumbersAndTwoOverlappingKeysActTwice) {
  Project p;
  // At time 7 both keys are active, so the operator runs once for each and takes six draws in that
  // frame.
  p.ops.push_back(qextest::op(4001).hold(0, 10, 500).hold(5, 20, 500));
  qextest::Played played(p, {115});
  for (uint32_t s = 1; s < 40; ++s) {
    seed(s);
    Reference ref(s);
    qexRender(played.project(), 7);  // both keys
    bool want[3] = {};
    // The second round overwrites the first, so only the last three draws decide the flags. The
    // draws go to objects 111, 105 and 114 in that order, not in index order.
    for (int round = 0; round < 2; ++round)
      for (bool& w : want) w = ref(40) == 20;
    const auto& o = played.objects[0];
    EXPECT_EQ(o[111].particle.particleenabled, want[0]) << s;
    EXPECT_EQ(o[105].particle.particleenabled, want[1]) << s;
    EXPECT_EQ(o[114].particle.particleenabled, want[2]) << s;
    // Comparing the next draw shows that both generators stand at the same place; the wide range
    // makes a chance match very unlikely.
    EXPECT_EQ(appRandom(1u << 30), ref(1u << 30)) << s;
  }
}

TEST(QexEffects, FlickerAtZeroLeavesAllOffAndEmptyScenesStillDraw) {
  Project p;
  p.ops.push_back(qextest::op(4001).hold(0, 10, 0));
  // 115 objects include all three emitters, 112 lack object 114, and 0 stands for a project with
  // no scene at all.
  for (int32_t objects : {115, 112, 0}) {
    qextest::Played played(p, objects ? std::vector<int32_t>{objects} : std::vector<int32_t>{});
    for (auto& o : played.objects)
      for (auto& x : o) x.particle.particleenabled = 1;
    for (uint32_t s = 1; s < 60; ++s) {
      seed(s);
      Reference ref(s);
      qexRender(played.project(), 3);
      // The three draws are taken even when their objects do not exist; skipping them would shift
      // every later random number of the show.
      for (int i = 0; i < 3; ++i) ref(40);
      for (auto& o : played.objects)
        for (int32_t i : {105, 111, 114})
          if (i < objects) {
            EXPECT_EQ(o[size_t(i)].particle.particleenabled, 0) << s;
          }
      EXPECT_EQ(appRandom(1u << 30), ref(1u << 30)) << objects << " " << s;
    }
  }
}

TEST(QexEffects, EmitterSwitchOfObject99) {
  Project p;
  p.ops.push_back(qextest::op(4006).key(0, 10, 0, 0, 0, 1000));
  qextest::Played played(p, {100});
  _3DQ_OBJECT& o = played.objects[0][99];
  // The flags start opposite to what is expected, so the checks prove that both were written.
  o.visible = 0;
  o.particle.particleenabled = 1;
  qexRender(played.project(), 0);  // v = 0
  EXPECT_EQ(o.visible, 1);
  EXPECT_EQ(o.particle.particleenabled, 0);
  // At 250 the value is halfway from 0 to the middle value 1, which is reached at 500. Truncating
  // 0.5, or rounding it to even, would give 0, so the switch has to look at the fraction.
  p.ops[0].keys[0] = QEX_Key{0, 1000, 0, 0, 1, 1};  // v = 0.5 at 250
  // Played parses its own written copy of the project, so the changed key needs a new one to take
  // effect.
  qextest::Played half(p, {100});
  _3DQ_OBJECT& h = half.objects[0][99];
  h.visible = 1;
  qexRender(half.project(), 250);
  EXPECT_EQ(h.visible, 0);
  EXPECT_EQ(h.particle.particleenabled, 1);
  qextest::Played missing(p, {99});  // no object 99: nothing to switch
  qexRender(missing.project(), 250);
}

TEST(QexEffects, BoltCornersStartAtPAndEndAtTheFaceCentre) {
  const _3DQ_VECTOR p{0.1f, -7.3f, 1e-3f}, t{33.3f, 0.7f, -12.9f};
  // Six offsets give six segments and seven corners.
  const std::vector<_3DQ_VECTOR> jitter(6, _3DQ_VECTOR{1, 2, 3});
  const std::vector<_3DQ_VECTOR> c = app::qex::boltCorners(p, t, jitter);
  ASSERT_EQ(c.size(), 7u);
  // The two ends are compared exactly: they carry no offset, and the last must be the target
  // itself, since interpolating up to it could differ in the last bits.
  EXPECT_EQ(c[0].x, p.x);
  EXPECT_EQ(c[0].y, p.y);
  EXPECT_EQ(c[0].z, p.z);
  EXPECT_EQ(c[6].x, t.x);
  EXPECT_EQ(c[6].y, t.y);
  EXPECT_EQ(c[6].z, t.z);
  for (int s = 1; s < 6; ++s) {
    // Inner corners lie at even steps plus their offset: for s = 3, x is 0.1 + 33.2 * 3 / 6 + 1 =
    // 17.7.
    EXPECT_NEAR(c[size_t(s)].x, p.x + (t.x - p.x) * s / 6 + 1, 1e-4) << s;
    EXPECT_NEAR(c[size_t(s)].z, p.z + (t.z - p.z) * s / 6 + 3, 1e-4) << s;
  }
}

TEST(QexLoad, ShortOrMissingFilesEndWithTheRuntimeFault) {
  // In this style the child process runs the test again from its start, so it makes its own folder
  // and files before it reaches the call that ends it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // EXPECT_EXIT matches its text against the child's standard error, so the fault message has to
  // be sent there.
  setenv("QUELL_MSGBOX", "stderr", 1);
  qextest::ProjectFolder dir;
  const std::vector<uint8_t> good = qextest::write(layoutProject());
  // One byte less cuts the end value of the very last key; the message counts keys and operators
  // from zero.
  qextest::writeFile("short.qex", std::vector<uint8_t>(good.begin(), good.end() - 1));
  QEX_Project p{};
  EXPECT_EXIT(qexLoadProject(p, "short.qex"), ::testing::ExitedWithCode(217),
              "Error: Runtime error 217 in short.qex: the file ends inside key 0 of operator 1");
  EXPECT_EXIT(qexLoadProject(p, "missing.qex"), ::testing::ExitedWithCode(217),
              "Error: Runtime error 217 in missing.qex: the file cannot be opened");
  Project hostile = layoutProject();
  // One above the accepted 101, so the loader must pass on the parser's refusal of a count as the
  // same fault.
  hostile.operatorCount = 102;
  qextest::writeFile("hostile.qex", qextest::write(hostile));
  EXPECT_EXIT(qexLoadProject(p, "hostile.qex"), ::testing::ExitedWithCode(217), "operator count 102");
}

}  // namespace
