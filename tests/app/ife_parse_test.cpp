// Layer files read from memory and from the file layer, and key evaluation:
// no GL. The reader as a table of files (comments, counts, key lines, the
// end of the file), the special texture names, the three curves, and keys
// before, after, out of order and on the same frame.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ife_layers.h"
#include "app/q3d/q3d_textures.h"
#include "base/base.h"
#include "tests/base/temp_folder.h"

namespace {

// Feeds layer-file text and hand-built keys to the layer reader and evaluator and checks the
// results, including refusals, rounding and limits. The parse tests go through parseText, which
// reads a string from memory and stands in a counting resolver for texture loading, leaving
// everything in a Parsed. Parsed frees its interface on destruction, which is why it can't be
// copied. The evaluation tests skip the reader and point a layer at key arrays on the stack. The
// load tests write real files and use the global buffer textures, which must be put back
// afterwards.
struct Parsed {
  int32_t rc = -1;
  std::string error;
  ife_interface iface{};
  std::vector<std::string> resolved;
  Parsed() = default;
  Parsed(const Parsed&) = delete;
  ~Parsed() { ifeFree(iface); }
};

// p must be freshly made, since the texture numbers come from the length of p.resolved and a
// reused interface would still hold its old layers.
void parseText(const std::string& text, Parsed& p) {
  app::ife::MemoryLines lines(text);
  p.rc = app::ife::parse(lines, p.iface, [&p](std::string_view name) {
    p.resolved.emplace_back(name);
    // The name is stored before the number is formed, so the first layer gets texture 101 and the
    // second 102.
    return int32_t(100 + p.resolved.size());
  }, &p.error);
}

// After the two header numbers, a layer is a name, two text lines, a key count, a blend number and
// then its keys. A key line holds frame, x, y, curve, angle, width, height, r, g, b, a. The first
// layer uses LF line ends and the second CRLF, so both are covered in one text.
const char* kTwoLayers =
    "# a comment before the counts\n"
    "2\n"
    "7\n"
    "white.tga\n"
    "label one\n"
    "-\n"
    "2\n"
    "2\n"
    "0 640 360 0 0 1280 720 255 255 255 128\n"
    "# a comment between keys\n"
    "100 10.5 -2.5e1 1 45 100 50 1 2 3 4\n"
    "pic.tga\r\n"
    "   spaced text   \r\n"
    "#\r\n"
    "\r\n"
    "1\r\n"
    "1\r\n"
    "2.5 1 2 2.5 0 1 1 0 0 0 0\r\n";

TEST(IfeParse, ReadsLayersKeysAndTextLines) {
  Parsed p;
  parseText(kTwoLayers, p);
  ASSERT_EQ(p.rc, 0) << p.error;
  ASSERT_EQ(p.iface.count, 2);
  EXPECT_EQ(p.iface.header2, 7);
  const ife_layer& a = p.iface.layers[0];
  EXPECT_EQ(a.name.view(), "white.tga");
  EXPECT_EQ(a.text2.view(), "label one");
  EXPECT_EQ(a.text3.view(), "-");
  // The number handed out by parseText's resolver, which shows that its return value is stored in
  // the layer.
  EXPECT_EQ(a.texture, 101);
  EXPECT_EQ(a.keycount, 2);
  EXPECT_EQ(a.blend, 2);
  EXPECT_EQ(a.keys[0].frame, 0);
  EXPECT_FLOAT_EQ(a.keys[0].x, 640);
  EXPECT_FLOAT_EQ(a.keys[0].height, 720);
  EXPECT_FLOAT_EQ(a.keys[0].a, 128);
  EXPECT_EQ(a.keys[1].frame, 100);
  EXPECT_FLOAT_EQ(a.keys[1].x, 10.5f);
  EXPECT_FLOAT_EQ(a.keys[1].y, -25);
  EXPECT_EQ(a.keys[1].curve, 1);
  EXPECT_FLOAT_EQ(a.keys[1].angle, 45);
  EXPECT_FLOAT_EQ(a.keys[1].b, 3);
  EXPECT_FLOAT_EQ(a.keys[1].a, 4);
  const ife_layer& b = p.iface.layers[1];
  EXPECT_EQ(b.name.view(), "pic.tga") << "CR and LF trimmed";
  EXPECT_EQ(b.text2.view(), "spaced text");
  EXPECT_EQ(b.text3.view(), "") << "a blank line is a value, not skipped";
  EXPECT_EQ(b.keycount, 1);
  EXPECT_EQ(b.keys[0].frame, 2) << "half to even";
  EXPECT_EQ(b.keys[0].curve, 2) << "half to even";
  // The resolver is called once per layer, in file order.
  EXPECT_EQ(p.resolved, (std::vector<std::string>{"white.tga", "pic.tga"}));
}

TEST(IfeParse, FaultsAndBoundsTable) {
  struct Case {
    const char* what;
    std::string text;
    bool ok;
  };
  // The name and two text lines that start a layer; cases append a key count, a blend number and
  // keys to it.
  const std::string layer = "t.tga\nx\ny\n";
  // Counts must be whole, valid numbers, while key lines are lenient: a short or junk key line is
  // accepted, but a missing one is an error.
  const std::vector<Case> cases = {
      {"empty file", "", false},
      {"only comments", "# one\n# two\n", false},
      {"no second number", "1\n", false},
      {"empty line as count", "\n0\n", false},
      {"count not a number", "one\n0\n", false},
      {"count with junk", "1x\n0\n", false},
      {"negative layer count", "-1\n0\n", false},
      {"layer count at the bound", "1001\n0\n", false},  // ends before the layers
      {"layer count past the bound", "1002\n0\n", false},
      {"huge layer count", "99999999999\n0\n", false},
      {"no layers", "0\n0\n", true},
      {"ends in the name", "1\n0\n", false},
      {"ends in the text lines", "1\n0\nt.tga\nx\n", false},
      {"ends before the key count", "1\n0\n" + layer, false},
      {"negative key count", "1\n0\n" + layer + "-2\n1\n", false},
      {"key count past the bound", "1\n0\n" + layer + "10002\n1\n", false},
      {"key count at the bound, too few keys", "1\n0\n" + layer + "10001\n1\n0 0 0 0 0 0 0 0 0 0 0\n", false},
      {"ends before the blend", "1\n0\n" + layer + "0\n", false},
      {"blend not a number", "1\n0\n" + layer + "0\nadd\n", false},
      {"no keys", "1\n0\n" + layer + "0\n1\n", true},
      {"ends in the keys", "1\n0\n" + layer + "2\n1\n0 0 0 0 0 0 0 0 0 0 0\n", false},
      {"a key line with too few fields", "1\n0\n" + layer + "1\n1\n5\n", true},
      {"a key line of junk", "1\n0\n" + layer + "1\n1\nx y z\n", true},
      {"last line without a line end", "1\n0\n" + layer + "1\n1\n1 2 3 0 0 0 0 0 0 0 0", true},
      {"a second layer missing", "2\n0\n" + layer + "0\n1\n", false},
  };
  for (const Case& c : cases) {
    Parsed p;
    parseText(c.text, p);
    EXPECT_EQ(p.rc == 0, c.ok) << c.what << ": " << p.error;
    // A refused file must leave a message and an empty interface, even when the fault comes after
    // some layers or keys were read, so callers never see a half-filled one.
    if (!c.ok) {
      EXPECT_FALSE(p.error.empty()) << c.what;
      EXPECT_EQ(p.iface.layers, nullptr) << c.what;
      EXPECT_EQ(p.iface.count, 0) << c.what;
    }
  }
}

TEST(IfeParse, EveryTruncationOfAGoodFileIsRefusedOrReadWhole) {
  const std::string good = kTwoLayers;
  // Stops one short of the full length, so each text tried really lacks something at its end.
  for (size_t n = 0; n < good.size(); ++n) {
    Parsed p;
    parseText(good.substr(0, n), p);
    if (p.rc == 0) {
      // Only a cut inside the last key line can still read as a whole file.
      EXPECT_GT(n, good.rfind("2.5 1")) << n;
    }
  }
}

TEST(IfeParse, KeyFieldsAndOddValues) {
  // Fields by single blanks: two blanks make an empty field (0).
  EXPECT_EQ(ifeField("a b  c", 1), "a");
  // Fields count from 1. The two blanks after b enclose field 3, which is empty, so c is field 4.
  EXPECT_EQ(ifeField("a b  c", 3), "");
  EXPECT_EQ(ifeField("a b  c", 4), "c");
  EXPECT_EQ(ifeField("a b  c", 5), "");
  // Index 0 and indexes past the last field give an empty text rather than an error.
  EXPECT_EQ(ifeField("a b  c", 0), "");
  struct Num {
    const char* text;
    float value;
  };
  // The whole field must be a finite number that fits a float; otherwise the value is 0, so
  // "12abc" doesn't read as 12.
  for (const Num& n : std::vector<Num>{{"12", 12},     {"-3.5", -3.5f}, {"+2", 2},    {"1e2", 100},
                                       {"2.5E-1", .25f}, {".5", .5f},     {"", 0},      {"x", 0},
                                       {"12abc", 0},   {"inf", 0},      {"nan", 0},   {"1e99", 0}})
    EXPECT_FLOAT_EQ(ifeFieldFloat(n.text, 1), n.value) << n.text;

  Parsed p;
  // One layer with three keys and blend 257; the key lines try frames beyond the int32 range,
  // curves outside a byte, and halves.
  parseText("1\n0\nt\nx\ny\n3\n257\n"
            "1e12 0 0 300 0 0 0 0 0 0 0\n"
            "-1e12 0 0 -1 0 0 0 0 0 0 0\n"
            "3.5 0 0 1.5 0 0 0 0 0 0 0\n", p);
  ASSERT_EQ(p.rc, 0) << p.error;
  const ife_layer& l = p.iface.layers[0];
  // 257 & 0xFF is 1.
  EXPECT_EQ(l.blend, 1) << "kept as a byte";
  // Frames beyond the int32 range stop at its ends instead of wrapping, unlike the curve, which
  // keeps its low byte: 300 becomes 44.
  EXPECT_EQ(l.keys[0].frame, INT32_MAX);
  EXPECT_EQ(l.keys[0].curve, 300 & 0xFF);
  EXPECT_EQ(l.keys[1].frame, INT32_MIN);
  // 3.5 goes to 4 and 1.5 to 2; together with 2.5 going to 2 in the test above, this tells
  // half-to-even from always rounding up.
  EXPECT_EQ(l.keys[2].frame, 4);
  EXPECT_EQ(l.keys[2].curve, 2);
}

TEST(IfeParse, LongLinesAreReadInPiecesAndValuesCutTo255) {
  // The file layer reads at most 511 characters of a line: the rest is the
  // next value line.
  const std::string longName(600, 'n');
  Parsed p;
  parseText("1\n0\n" + longName + "\ny\n0\n1\n", p);
  ASSERT_EQ(p.rc, 0) << p.error;
  const ife_layer& l = p.iface.layers[0];
  EXPECT_EQ(l.name.view(), std::string(255, 'n'));
  // The 600 characters split into 511 and 89. The first piece is the name, cut to 255 when stored;
  // the second takes the place of the first text line, which moves "y" to the other.
  EXPECT_EQ(l.text2.view(), std::string(89, 'n'));
  EXPECT_EQ(l.text3.view(), "y");
}

// One layer from frame 0 (x 0) to frame 100 (x 100) with the given curve.
ife_layer twoKeys(ife_keys (&keys)[2], uint8_t curve) {
  // The layer only points at the caller's array, so keys must outlive it. The curve under test
  // sits in the first key, because a segment follows the curve of the key it starts from; the
  // second key's curve stays 0.
  keys[0] = ife_keys{0, 0, 10, curve, 0, 20, 40, 0, 255, 100, 0};
  keys[1] = ife_keys{100, 100, 10, 0, 90, 40, 20, 255, 0, 100, 255};
  ife_layer l{};
  l.keycount = 2;
  l.keys = keys;
  return l;
}

TEST(IfeEvaluate, ThreeCurvesAtTheMiddle) {
  struct Case {
    uint8_t curve;
    float x;
  };
  // With x going from 0 to 100, curve 1 gives 100 sin 45° = 70.71 and curve 2 gives 100 (1 - cos
  // 45°) = 29.29. Curve 7 is not a known one and falls back to the straight line.
  for (const Case& c : {Case{0, 50}, Case{1, 70.7107f}, Case{2, 29.2893f}, Case{7, 50}}) {
    ife_keys keys[2];
    ife_layer l = twoKeys(keys, c.curve);
    app::ife::Values v{};
    ASSERT_TRUE(app::ife::evaluate(l, 50, v));
    EXPECT_NEAR(v.x, c.x, 0.01) << int(c.curve);
    EXPECT_FLOAT_EQ(v.y, 10);
    // Red runs 0 to 255 and green 255 to 0, so the sum holds only if the curve bends the time
    // fraction and not the values: with curve 1, about 180.3 + 74.7.
    EXPECT_NEAR(v.r + v.g, 255, 0.01) << "r rises as g falls";
  }
  EXPECT_NEAR(ifeCurve(1, 0, 100, .5f), 70.71, .01);
  EXPECT_NEAR(ifeCurve(2, 0, 100, .5f), 29.29, .01);
  // The same property on falling values: 100 down to 0 gives 70.71, the mirror of 29.29.
  EXPECT_FLOAT_EQ(ifeCurve(2, 100, 0, .5f), 100 - ifeCurve(2, 0, 100, .5f));
}

TEST(IfeEvaluate, BeforeTheFirstAndAfterTheLastKey) {
  ife_keys keys[2];
  ife_layer l = twoKeys(keys, 1);
  app::ife::Values v{};
  // Times up to the first key hold its values; nothing is extrapolated, even far out.
  for (float t : {-10.f, -1e9f, 0.f}) {
    ASSERT_TRUE(app::ife::evaluate(l, t, v));
    EXPECT_FLOAT_EQ(v.x, 0) << t;
    EXPECT_FLOAT_EQ(v.width, 20) << t;
  }
  for (float t : {100.f, 200.f, 1e9f}) {
    ASSERT_TRUE(app::ife::evaluate(l, t, v));
    EXPECT_FLOAT_EQ(v.x, 100) << t;
    EXPECT_FLOAT_EQ(v.angle, 90) << t;
    EXPECT_FLOAT_EQ(v.a, 255) << t;
  }
  // A NaN time fails every ordered comparison, so the test asks only for a result inside the keys'
  // span, not for a particular key.
  ASSERT_TRUE(app::ife::evaluate(l, NAN, v));
  EXPECT_TRUE(v.x >= 0 && v.x <= 100);
}

TEST(IfeEvaluate, NoKeysSameFrameAndOutOfOrder) {
  ife_layer none{};
  app::ife::Values v{};
  // False tells the caller there is nothing to draw.
  EXPECT_FALSE(app::ife::evaluate(none, 5, v));

  // Two keys on the same frame as the layer time: u is 0, not 0/0.
  ife_keys same[2] = {{50, 10, 0, 0, 0, 1, 1, 0, 0, 0, 0}, {50, 90, 0, 0, 0, 1, 1, 0, 0, 0, 0}};
  ife_layer l{};
  l.keycount = 2;
  l.keys = same;
  for (float t : {49.f, 50.f, 51.f}) {
    ASSERT_TRUE(app::ife::evaluate(l, t, v));
    EXPECT_TRUE(std::isfinite(v.x)) << t;
    // Either key may win, but a value between 10 and 90 would mean the two were blended over a
    // span of zero frames.
    EXPECT_TRUE(v.x == 10 || v.x == 90) << t << " " << v.x;
  }
  // Keys out of order stay inside the span of the two keys used.
  ife_keys order[3] = {{100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                       {50, 500, 0, 2, 0, 0, 0, 0, 0, 0, 0}};
  l.keycount = 3;
  l.keys = order;
  // Starts before every key and ends after every key, and lands exactly on frame 50 at the
  // twentieth step.
  for (float t = -20; t <= 140; t += 3.5f) {
    ASSERT_TRUE(app::ife::evaluate(l, t, v));
    EXPECT_TRUE(v.x >= 0 && v.x <= 500) << t << " " << v.x;
  }
}

// The special names through ifeLoad on a loose file: none of them loads a
// texture, so this needs no GL.
TEST(IfeLoad, SpecialNamesTakeTheirTexturesAtLoadTime) {
  const quelltest::TempFolder folder(quelltest::TempFolder::Cwd::keep);
  const std::string path = folder.file("special.ife");
  const std::vector<std::string> names = {"white.tga", "BUF0.JPG", "BUF1.JPG", "BUF7.JPG", "BUF8.JPG",
                                          "BUFX.JPG",  "RT",       "GLOW",     "BUF1.JPGX"};
  // The 9 must equal the number of names, and the loop further down counts to it as well.
  std::string text = "9\n0\n";
  // No keys and blend 0, since only the name matters for the texture.
  for (const std::string& n : names) text += n + "\nx\ny\n0\n0\n";
  // The temporary stream closes at the end of the statement, so the file is complete before
  // ifeLoad opens it.
  std::ofstream(path) << text;

  // These slots are global, so they are cleared first to drop whatever another test left and
  // cleared again at the end.
  for (int i = 0; i < 8; ++i) ifeBufferTextures[i] = 0;
  ifeBufferTextures[0] = 11;
  ifeBufferTextures[1] = 12;
  ifeBufferTextures[7] = 17;
  ife_interface iface{};
  ifeLoad(iface, path, "textures");
  ifeBufferTextures[1] = 99;  // a later change does not reach loaded layers
  ASSERT_EQ(iface.count, 9);
  // In the order of names. BUF8.JPG, BUFX.JPG and BUF1.JPGX give 0: only a digit from 0 to 7 in
  // the exact name picks a slot.
  const std::vector<int32_t> want = {0, 11, 12, 17, 0, 0, q3dScreenTextures[0], q3dGlowTexture, 0};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(iface.layers[i].texture, want[size_t(i)]) << iface.layers[i].name.view();
  EXPECT_EQ(app::ife::kindOf("RT"), app::ife::Kind::flipped);
  EXPECT_EQ(app::ife::kindOf("BUF0.JPG"), app::ife::Kind::flipped);
  EXPECT_EQ(app::ife::kindOf("BUF1.JPG"), app::ife::Kind::textured);
  EXPECT_EQ(app::ife::kindOf("white.tga"), app::ife::Kind::untextured);
  // The match is case-sensitive, so this is an ordinary texture name.
  EXPECT_EQ(app::ife::kindOf("White.tga"), app::ife::Kind::textured);
  ifeFree(iface);
  EXPECT_EQ(iface.count, 0);
  EXPECT_EQ(iface.layers, nullptr);
  for (int i = 0; i < 8; ++i) ifeBufferTextures[i] = 0;
}

TEST(IfeLoad, MissingAndBrokenFilesEndTheProgram) {
  // The threadsafe style runs each death test in a freshly started process instead of a plain
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Sends the message box text to stderr, where EXPECT_EXIT looks for it.
  setenv("QUELL_MSGBOX", "stderr", 1);
  const quelltest::TempFolder folder(quelltest::TempFolder::Cwd::keep);
  const std::string path = folder.file("broken.ife");
  ife_interface iface{};
  // The program exits with 0 even on this failure, so the message is what identifies it.
  EXPECT_EXIT(ifeLoad(iface, path + ".missing", ""), ::testing::ExitedWithCode(0), "Unable to open ");
  // The header promises two layers and the text holds one. Using white.tga keeps the load from
  // needing a texture before it reaches the fault.
  std::ofstream(path) << "2\n0\nwhite.tga\nx\ny\n0\n0\n";
  EXPECT_EXIT(ifeLoad(iface, path, ""), ::testing::ExitedWithCode(0), "Error in layer file ");
}

}  // namespace
