// The text helpers, as tables of input and result.
#include "foundation_fixture.h"

namespace {

// Fields count from 0, and a field past the last one gives an empty string. A separator at the
// very start is skipped for field 0, so "=x=y" gives "x" for both field 0 and field 1, while the
// empty field inside "a==b" stays empty.
TEST(StrTest, CutTable) {
  struct Case {
    const char* text;
    char sep;
    int32_t field;
    const char* want;
  };
  const Case cases[] = {
      {"a=b=c", '=', 0, "a"}, {"a=b=c", '=', 1, "b"}, {"a=b=c", '=', 2, "c"}, {"a=b=c", '=', 3, ""},
      {"ab", '=', 1, ""},     {"=x=y", '=', 0, "x"},  {"=x=y", '=', 1, "x"},  {"=x=y", '=', 2, "y"},
      {"a==b", '=', 1, ""},   {"a==b", '=', 2, "b"},  {"", '=', 0, ""},       {"abc", '=', 0, "abc"},
  };
  for (const Case& c : cases) {
    // The buffer starts non-empty, so a row that wants "" passes only if SYS_Cut writes the
    // terminator itself.
    char out[32] = "garbage";
    EXPECT_EQ(SYS_Cut(c.text, out, c.sep, c.field), out);
    EXPECT_STREQ(out, c.want) << c.text << " field " << c.field;
  }
  char out[8];
  EXPECT_EQ(SYS_Cut(nullptr, out, '=', 0), nullptr);
  EXPECT_EQ(SYS_Cut("a", nullptr, '=', 0), nullptr);
  // Separator 0 is refused here, although the number conversions below accept it.
  EXPECT_EQ(SYS_Cut("a", out, 0, 0), nullptr);
}

TEST(StrTest, CutConversions) {
  EXPECT_EQ(SYS_Cuti("1,-22,x", ',', 1), -22);
  EXPECT_EQ(SYS_Cuti("1,-22,x", ',', 2), 0);
  EXPECT_EQ(SYS_Cuti("42abc", 0, 5), 42);  // separator 0: the whole text
  EXPECT_EQ(SYS_Cutu("7;4000000000", ';', 1), 4000000000u);
  // A value too large for 32 bits stops at the maximum instead of wrapping.
  EXPECT_EQ(SYS_Cutu("99999999999", 0, 0), UINT32_MAX);
  EXPECT_FLOAT_EQ(SYS_Cutf("0.5 2.25", ' ', 1), 2.25f);
  EXPECT_EQ(SYS_Cuti(nullptr, ',', 0), 0);
  size_t before = base::testing::memLiveCount();
  SYS_Cutf("1,2", ',', 0);
  EXPECT_EQ(base::testing::memLiveCount(), before);  // the temporary copy is gone
}

TEST(StrTest, InPlaceTable) {
  struct Case {
    char* (*fn)(char*);
    const char* in;
    const char* want;
  };
  // Trimming removes spaces only, so a leading tab stays. Lower-casing leaves the byte C9 as it
  // is.
  const Case cases[] = {
      {SYS_Trim, "  x ", "x"},        {SYS_Trim, "\tx ", "\tx"},     {SYS_Trim, "   ", ""},
      {SYS_TrimLeft, "  x ", "x "},   {SYS_StrLwr, "AbZ\xC9", "abz\xC9"}, {SYS_StrUpr, "aZz1", "AZZ1"},
  };
  for (const Case& c : cases) {
    // The functions edit their argument, so each row gets a writable copy, and the result is read
    // through the returned pointer.
    std::string buf = c.in;
    EXPECT_STREQ(c.fn(buf.data()), c.want) << '"' << c.in << '"';
  }
  EXPECT_EQ(SYS_Trim(nullptr), nullptr);
}

TEST(StrTest, SwapAndItems) {
  char path[] = "a/b/c";
  EXPECT_STREQ(SYS_StrSwap(path, '/', '\\'), "a\\b\\c");
  char line[] = "name = 1 # comment";
  // Swapping to 0 ends the string at the '#'; the space before it remains.
  EXPECT_STREQ(SYS_StrSwap(line, '#', 0), "name = 1 ");
  // Empty items are not counted: the gap between the two commas adds nothing.
  EXPECT_EQ(SYS_Items("a,b,,c", ','), 3);
  EXPECT_EQ(SYS_Items("", ','), 0);
  EXPECT_EQ(SYS_Items(nullptr, ','), 0);
}

TEST(StrTest, UriBothWays) {
  struct Case {
    const char* plain;
    const char* uri;
  };
  // Every row runs in both directions. Letters, digits and the dot pass unchanged, other bytes
  // become "%" and two upper-case hex digits.
  const Case cases[] = {{"a b.c", "a%20b.c"}, {"\xE9", "%E9"}, {"Az09.", "Az09."}, {"/~", "%2F%7E"}};
  for (const Case& c : cases) {
    std::string in = c.plain;
    char out[64] = "";
    EXPECT_STREQ(SYS_Str2Uri(in.data(), out), c.uri);
    std::string back = c.uri;
    char plain[64] = "";
    EXPECT_STREQ(SYS_Uri2Str(back.data(), plain), c.plain);
  }
  char empty[] = "";
  char out[4] = "zz";
  // Empty input returns the input pointer, not the output buffer.
  EXPECT_EQ(SYS_Str2Uri(empty, out), empty);
  EXPECT_STREQ(out, "zz");  // untouched
  EXPECT_EQ(SYS_Uri2Str(empty, out), empty);
  // A "%" without two characters after it stays as it is.
  char tail[] = "ab%4";
  char res[8];
  EXPECT_STREQ(SYS_Uri2Str(tail, res), "ab%4");
}

TEST(StrTest, ReplaceTable) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* rep;
    const char* want;
  };
  // Matches are taken from the left without overlap: in "aaa" the first two letters become "x" and
  // the third remains. An empty pattern changes nothing.
  const Case cases[] = {
      {"aaa", "aa", "x", "xa"}, {"a.b.c", ".", "\\", "a\\b\\c"}, {"abc", "", "x", "abc"}, {"", "a", "b", ""},
      {"abab", "ab", "", ""},
  };
  for (const Case& c : cases) {
    char* r = SYS_StrRep(c.text, c.pattern, c.rep);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r, c.want) << c.text << " / " << c.pattern;
    // The result is an allocated block that the caller must release, even when nothing was
    // replaced.
    SYS_MEM_FREE(r);
  }
  EXPECT_EQ(SYS_StrRep(nullptr, "a", "b"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

}  // namespace
