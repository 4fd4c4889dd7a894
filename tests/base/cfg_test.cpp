// The option store: matching with "-" or "/" in any case, the first match,
// the query types and their errors.
#include "foundation_fixture.h"

namespace {

using quelltest::setOptions;

class CfgTest : public ::testing::Test {
 protected:
  void TearDown() override { base::testing::cfgReset(); }
};

struct Query {
  std::initializer_list<const char*> words;
  const char* name;
  int32_t type;
  intptr_t want;
  int32_t error;
};

TEST_F(CfgTest, QueryTable) {
  const Query cases[] = {
      {{"run.exe", "-DEBUG-ALL", "/v"}, "debug-all", SYS_CFG_FLAG, 1, 0},
      {{"run.exe", "-DEBUG-ALL", "/v"}, "v", SYS_CFG_FLAG, 1, 0},
      {{"run.exe", "-DEBUG-ALL", "/v"}, "c", SYS_CFG_FLAG, 0, 0},
      {{"run.exe", "-debug-log"}, "debug-log", SYS_CFG_TEXT, 0, SYS_ERR_ARG},
      {{"run.exe", "-size", "2.9"}, "size", SYS_CFG_INT, 2, 0},
      {{"run.exe", "-size", "2.9"}, "size", SYS_CFG_REAL, 2, 0},
      {{"run.exe", "-size", "-2.9"}, "size", SYS_CFG_REAL, -2, 0},
      {{"run.exe", "-size", "-17"}, "size", SYS_CFG_INT, -17, 0},
      {{"run.exe", "-size", "abc"}, "size", SYS_CFG_INT, 0, 0},
      {{"run.exe", "-size", "99999999999"}, "size", SYS_CFG_INT, INT32_MAX, 0},
      {{"run.exe", "-size", "1e300"}, "size", SYS_CFG_REAL, INT32_MAX, 0},
      {{"run.exe", "-size"}, "size", SYS_CFG_INT, -1, SYS_ERR_ARG},
      {{"run.exe", "-size"}, "size", SYS_CFG_REAL, -1, SYS_ERR_ARG},
      {{"run.exe", "-size"}, "size", SYS_CFG_FLAG, 1, 0},
      {{"run.exe", "size", "3"}, "size", SYS_CFG_INT, 0, 0},      // needs "-" or "/"
      {{"run.exe", "-sizes", "3"}, "size", SYS_CFG_INT, 0, 0},    // the whole rest must match
      {{"run.exe", "-size", "3"}, "size", 7, 0, 0},               // not a query type
  };
  for (const Query& q : cases) {
    setOptions(q.words);
    errSetLastError(99);
    EXPECT_EQ(SYS_CfgGet(q.name, q.type), q.want) << q.name << " type " << q.type << " " << *(q.words.begin() + 1);
    EXPECT_EQ(errGetLastError(), q.error) << q.name << " type " << q.type;
  }
}

TEST_F(CfgTest, TextIsTheStoresOwnWordAndTheFirstMatchWins) {
  setOptions({"run.exe", "-mf", "x.txt", "-mf", "y.txt"});
  const char* v = SYS_CfgText("mf");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "x.txt");
  EXPECT_EQ(v, SYS_CfgText("MF"));  // the same storage every time
}

TEST_F(CfgTest, OtherTypeIsPassedOverAndTheSearchGoesOn) {
  // With a type that is not a query type every match is passed over.
  setOptions({"run.exe", "-a", "-a"});
  EXPECT_EQ(SYS_CfgGet("a", 9), 0);
}

TEST_F(CfgTest, NullNameIsAnError) {
  setOptions({"run.exe"});
  EXPECT_EQ(SYS_CfgGet(nullptr, SYS_CFG_FLAG), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

TEST_F(CfgTest, WordsAreTrackedCopiesReleasedByDone) {
  size_t before = base::testing::memLiveCount();
  char word[] = "-changing";
  const char* words[] = {"run.exe", word};
  SYS_CfgAddArgs(2, words);
  word[1] = 'X';  // the store holds its own copy
  EXPECT_EQ(SYS_CfgGet("changing", SYS_CFG_FLAG), 1);
  EXPECT_EQ(base::testing::memLiveCount(), before + 3);  // two words and the array
  SYS_CfgDone();
  EXPECT_EQ(base::testing::memLiveCount(), before);
  EXPECT_EQ(SYS_CfgGet("changing", SYS_CFG_FLAG), 0);
}

}  // namespace
