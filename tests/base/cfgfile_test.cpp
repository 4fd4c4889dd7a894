// Settings files: save then load of every type, the CR LF file on disk, the
// line rules as a table, long lines, open and create failures, and the locale
// of the caller left as it was (a decimal-comma locale in particular).
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "file_fixture.h"
#include "foundation_fixture.h"

namespace {

std::vector<std::string> gCalls;
void recordCall(const char* value) { gCalls.emplace_back(value); }

// One variable of each type and the table over them.
struct Vars {
  int32_t flag = 7;
  char* text = nullptr;
  int32_t width = 7;
  float real = 7.0f;
  std::vector<SYS_CFG_t> table() {
    return {{"flag", &flag, SYS_CFG_T_BOOL, nullptr},
            {"name", &text, SYS_CFG_T_TEXT, nullptr},
            {"width", &width, SYS_CFG_T_INT, nullptr},
            {"real", &real, SYS_CFG_T_REAL, nullptr},
            {"func", reinterpret_cast<void*>(&recordCall), SYS_CFG_T_FUNC, nullptr},
            {nullptr, nullptr, 0, nullptr}};
  }
  ~Vars() { SYS_MEM_FREE(text); }
};

class CfgFileTest : public filetest::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    gCalls.clear();
  }
  void TearDown() override {
    errSetCallback(nullptr);
    ScratchDir::TearDown();
  }
  // Loads bytes written as the file "s.cfg" into v.
  int32_t load(const std::string& bytes, Vars& v) {
    put("s.cfg", bytes);
    auto t = v.table();
    return SYS_CfgLoad("s.cfg", t.data());
  }
};

TEST_F(CfgFileTest, SaveThenLoadRoundTripsEveryTypeWithCrLf) {
  const size_t blocks = base::testing::memLiveCount();
  {
    Vars out;
    out.flag = 1;
    out.text = SYS_STRDUP("hello world");
    out.width = -640;
    out.real = 0.5f;
    auto t = out.table();
    ASSERT_EQ(SYS_CfgSave("s.cfg", t.data()), 0);
    EXPECT_EQ(get("s.cfg"),
              "flag = \"true\"\r\nname = \"hello world\"\r\nwidth = \"-640\"\r\nreal = \"0.500000\"\r\n");

    Vars in;
    auto u = in.table();
    ASSERT_EQ(SYS_CfgLoad("s.cfg", u.data()), 0);
    EXPECT_EQ(in.flag, 1);
    ASSERT_NE(in.text, nullptr);
    EXPECT_STREQ(in.text, "hello world");
    EXPECT_EQ(in.width, -640);
    EXPECT_FLOAT_EQ(in.real, 0.5f);
    EXPECT_TRUE(gCalls.empty());  // a function entry is never written

    out.flag = 0;
    out.real = -2.25f;
    ASSERT_EQ(SYS_CfgSave("s.cfg", t.data()), 0);
    SYS_MEM_FREE(in.text);  // a load replaces a text without freeing it
    ASSERT_EQ(SYS_CfgLoad("s.cfg", u.data()), 0);
    EXPECT_EQ(in.flag, 0);
    EXPECT_FLOAT_EQ(in.real, -2.25f);
  }
  EXPECT_EQ(base::testing::memLiveCount(), blocks) << "a text was left";
}

TEST_F(CfgFileTest, ConditionsAndNullTextDecideWhatIsWritten) {
  int32_t off = 0, on = 5;
  int32_t a = 1, b = 2;
  char* none = nullptr;
  SYS_CFG_t t[] = {{"a", &a, SYS_CFG_T_INT, &off},
                   {"b", &b, SYS_CFG_T_INT, &on},
                   {"t", &none, SYS_CFG_T_TEXT, nullptr},
                   {nullptr, nullptr, 0, nullptr}};
  ASSERT_EQ(SYS_CfgSave("c.cfg", t), 0);
  EXPECT_EQ(get("c.cfg"), "b = \"2\"\r\n");
}

TEST_F(CfgFileTest, LineRules) {
  struct Case {
    const char* what;
    std::string file;
    int32_t flag, width;
    float real;
    const char* text;  // null: no text was set
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"integer with a comment", "width = \"640\" # comment\n", 7, 640, 7, nullptr, {}},
      {"names compare with case", "WIDTH = \"640\"\n", 7, 7, 7, nullptr, {}},
      {"True is not a yes", "flag = \"True\"\n", 0, 7, 7, nullptr, {}},
      {"true, yes and 1 are", "flag = \"true\"\n", 1, 7, 7, nullptr, {}},
      {"yes", "flag = \"yes\"\n", 1, 7, 7, nullptr, {}},
      {"1", "flag = \"1\"\n", 1, 7, 7, nullptr, {}},
      {"comment line", "# width = \"5\"\n", 7, 7, 7, nullptr, {}},
      {"blank and empty lines", "\n   \n\r\n", 7, 7, 7, nullptr, {}},
      {"leading blanks", "   width = \"5\"\n", 7, 5, 7, nullptr, {}},
      {"tabs around the name", "\twidth\t=\t\"5\"\n", 7, 5, 7, nullptr, {}},
      {"no blanks", "width=\"12\"\n", 7, 12, 7, nullptr, {}},
      {"only the first quoted value", "width = \"12\" \"13\"\n", 7, 12, 7, nullptr, {}},
      {"no quotes: the empty value", "width = 5\n", 7, 0, 7, nullptr, {}},
      {"no equals sign: the empty value", "width\n", 7, 0, 7, nullptr, {}},
      {"not a number", "width = \"abc\"\n", 7, 0, 7, nullptr, {}},
      {"integer beyond 32 bits is clamped", "width = \"99999999999\"\n", 7, 2147483647, 7, nullptr, {}},
      {"real", "real = \"2.5\"\n", 7, 7, 2.5f, nullptr, {}},
      {"text", "name = \"a b\"\n", 7, 7, 7, "a b", {}},
      {"hash inside a value cuts the line", "name = \"a # b\"\n", 7, 7, 7, "", {}},
      {"empty text", "name = \"\"\n", 7, 7, 7, "", {}},
      {"function", "func = \"go\"\n", 7, 7, 7, nullptr, {"go"}},
      {"unknown names set nothing", "other = \"1\"\nflag2 = \"1\"\n", 7, 7, 7, nullptr, {}},
      {"later line wins", "width = \"1\"\nwidth = \"2\"\n", 7, 2, 7, nullptr, {}},
      {"CR LF line ends", "width = \"3\"\r\nflag = \"yes\"\r\n", 1, 3, 7, nullptr, {}},
      {"no line end at the end", "width = \"4\"", 7, 4, 7, nullptr, {}},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    Vars v;
    ASSERT_EQ(load(c.file, v), 0) << c.what;
    EXPECT_EQ(v.flag, c.flag) << c.what;
    EXPECT_EQ(v.width, c.width) << c.what;
    EXPECT_FLOAT_EQ(v.real, c.real) << c.what;
    if (c.text) {
      ASSERT_NE(v.text, nullptr) << c.what;
      EXPECT_STREQ(v.text, c.text) << c.what;
    } else {
      EXPECT_EQ(v.text, nullptr) << c.what;
    }
    EXPECT_EQ(gCalls, c.calls) << c.what;
  }
}

TEST_F(CfgFileTest, LinesLongerThanTheBufferStayOneLine) {
  // The tail of a long value must not be read as a line of its own: cut
  // after 2047 bytes, it would read as width = <empty> and set width to 0.
  std::string tail = std::string(2047 - 8, 'x') + " width = 5 ";
  Vars v;
  ASSERT_EQ(load("name = \"" + tail + "\"\n" + "real = \"1.5\"\n", v), 0);
  ASSERT_NE(v.text, nullptr);
  EXPECT_EQ(std::string(v.text), tail);
  EXPECT_EQ(v.width, 7);
  EXPECT_FLOAT_EQ(v.real, 1.5f);

  Vars out;
  out.text = SYS_STRDUP(std::string(5000, 'y').c_str());
  auto t = out.table();
  ASSERT_EQ(SYS_CfgSave("long.cfg", t.data()), 0);
  Vars in;
  auto u = in.table();
  ASSERT_EQ(SYS_CfgLoad("long.cfg", u.data()), 0);
  ASSERT_NE(in.text, nullptr);
  EXPECT_EQ(std::string(in.text), std::string(5000, 'y'));
}

// A text set on many lines of one file keeps only its last copy: the
// copies the same load made before are released, while what the variable
// held before the load (a literal default, or the caller's own block) is
// never touched, and a second load keeps the first load's text alive.
TEST_F(CfgFileTest, RepeatedTextKeepsOneCopyAndLeavesTheOldValueAlone) {
  std::string many;
  for (int i = 0; i < 2000; ++i) many += "name = \"value " + std::to_string(i) + "\"\n";
  put("many.cfg", many);

  static const char kDefault[] = "default";
  char* text = const_cast<char*>(kDefault);
  char* alias = nullptr;
  SYS_CFG_t table[] = {{"name", &text, SYS_CFG_T_TEXT, nullptr},
                       {"other", &alias, SYS_CFG_T_TEXT, nullptr},
                       {"same", &text, SYS_CFG_T_TEXT, nullptr},
                       {nullptr, nullptr, 0, nullptr}};
  const size_t before = base::testing::memLiveCount();
  ASSERT_EQ(SYS_CfgLoad("many.cfg", table), 0);
  ASSERT_NE(text, kDefault);
  EXPECT_STREQ(text, "value 1999");
  EXPECT_STREQ(kDefault, "default");
  EXPECT_EQ(base::testing::memLiveCount(), before + 1);

  // Two names over one variable are still one variable; the first load's
  // copy is the variable's old text for the second load, so it stays.
  char* first = text;
  put("two.cfg", "same = \"x\"\nname = \"y\"\nsame = \"z\"\n");
  ASSERT_EQ(SYS_CfgLoad("two.cfg", table), 0);
  EXPECT_STREQ(text, "z");
  EXPECT_STREQ(first, "value 1999");
  EXPECT_EQ(base::testing::memLiveCount(), before + 2);
  SYS_MEM_FREE(first);
  SYS_MEM_FREE(text);
  EXPECT_EQ(base::testing::memLiveCount(), before);
}

TEST_F(CfgFileTest, LoadLogsTheFileAndTheLineCount) {
  quelltest::startLog({"run.exe", "-v"});
  Vars v;
  ASSERT_EQ(load("# head\nwidth = \"1\"\n\nx\n", v), 0);
  SYS_DbgDone();
  std::string log = quelltest::readFile("debug.log");
  base::testing::logReset();
  base::testing::cfgReset();
  EXPECT_NE(log.find("load config file: s.cfg...\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("...2 variables loaded.\r\n"), std::string::npos) << log;
}

std::string gFailedPath;
int32_t recordPath(int32_t, const char* path) {
  gFailedPath = path ? path : "";
  return 0;
}

TEST_F(CfgFileTest, MissingFileAndUncreatableFile) {
  Vars v;
  auto t = v.table();
  gFailedPath.clear();
  errSetCallback(recordPath);
  EXPECT_EQ(SYS_CfgLoad("none.cfg", t.data()), -1);
  EXPECT_NE(errGetLastError(), SYS_ERR_NONE);
  EXPECT_EQ(gFailedPath, "none.cfg");
  EXPECT_EQ(v.width, 7);

  EXPECT_EQ(SYS_CfgSave("no\\such\\folder\\s.cfg", t.data()), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_CREATE);

  EXPECT_EQ(SYS_CfgLoad("s.cfg", nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

// Restores the process locale a test switched.
struct ProcessLocale {
  explicit ProcessLocale(const char* name) : ok(std::setlocale(LC_ALL, name) != nullptr) {}
  ~ProcessLocale() { std::setlocale(LC_ALL, "C"); }
  bool ok;
};

TEST_F(CfgFileTest, DecimalCommaLocaleIsUsedNeitherForTheFileNorChangedByIt) {
  ProcessLocale de("de_DE.UTF-8");
  if (!de.ok) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed (scripts/setup generates it)";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_STREQ(probe, "0,5");

  Vars out;
  out.real = 0.5f;
  auto t = out.table();
  ASSERT_EQ(SYS_CfgSave("s.cfg", t.data()), 0);
  EXPECT_NE(get("s.cfg").find("real = \"0.500000\"\r\n"), std::string::npos);
  Vars in;
  ASSERT_EQ(load("real = \"2.5\"\n", in), 0);
  EXPECT_FLOAT_EQ(in.real, 2.5f);

  // The caller's locale is still in force afterwards.
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "de_DE.UTF-8");
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  EXPECT_STREQ(probe, "0,5");
}

TEST_F(CfgFileTest, CLocaleOfTheCallerStaysC) {
  Vars in;
  ASSERT_EQ(load("real = \"2.5\"\n", in), 0);
  EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");
}

}  // namespace
