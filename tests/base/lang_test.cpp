// Language files: the line rules and lookups as a table, the lookup by CRC-32
// alone, the not-found and empty cases with their log lines, and the release
// of a list.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "file_fixture.h"
#include "foundation_fixture.h"

namespace {

// Checks language lists built from small files in a scratch folder, which also stands as the
// program's own folder. A test writes lang.txt, loads it with SYS_LangSetFile, looks phrases up by
// key and destroys the list; itemsOf turns a list into plain values for comparison. The fixture
// compares the count of live blocks with blocks_ at the end, so a list left undestroyed fails its
// test. Tests that read log lines start the log before loading and stop it once the list is gone.
class LangTest : public filetest::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    // The program's folder is the scratch folder.
    program_ = abs("run.exe");
    quelltest::setOptions({program_.c_str()});
    base::testing::programPathOverride(program_.c_str());
    // Taken last, so whatever the options and the path override hold belongs to the baseline.
    blocks_ = base::testing::memLiveCount();
  }
  void TearDown() override {
    // Compared before the resets below, because they may release blocks that the baseline
    // includes.
    EXPECT_EQ(base::testing::memLiveCount(), blocks_);
    base::testing::logReset();
    base::testing::cfgReset();
    base::testing::programPathOverride(nullptr);
    ScratchDir::TearDown();
  }
  // Starts the log into "debug.log" of the scratch folder.
  void startLog() {
    quelltest::startLog({program_.c_str(), "-v"});
    // The running log may hold blocks of its own, so the baseline is taken again. No list may be
    // alive at this point, or its blocks would count as baseline.
    blocks_ = base::testing::memLiveCount();
  }
  // Stops the log and returns its text; the log's own blocks go with it.
  std::string stopLog() {
    // Checked while the log still runs, against the baseline from startLog, so a test has to
    // destroy its list before this call.
    EXPECT_EQ(base::testing::memLiveCount(), blocks_);
    SYS_DbgDone();
    base::testing::logReset();
    blocks_ = base::testing::memLiveCount();
    return quelltest::unixText(get("debug.log"));
  }
  std::string program_;
  size_t blocks_ = 0;
};

struct Item {
  std::string key, phrase;
  bool operator==(const Item&) const = default;
};

// Copies key and phrase of each node in list order and checks that the stored crc covers the key's
// characters without the ending null. The copies outlive the list; a null list gives an empty
// vector.
std::vector<Item> itemsOf(SYS_List_p list) {
  std::vector<Item> out;
  for (SYS_List_p n = list; n; n = n->next) {
    auto* it = static_cast<SYS_LangItem_t*>(n->data);
    EXPECT_EQ(it->crc, SYS_ZCrc32(it->key, uint32_t(std::strlen(it->key)))) << it->key;
    out.push_back({it->key, it->phrase});
  }
  return out;
}

TEST_F(LangTest, LinesAndLookups) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<Item> items;
    std::vector<std::pair<std::string, std::string>> lookups;  // key, phrase it gives
  };
  // Keys in the items show what the line rules keep: with a leading tab the key is "\ttitle", so
  // looking up "title" finds nothing and gives "title" back. The last row ends without a line
  // break and must still yield its third item.
  const Case cases[] = {
      {"phrase with a comment", "title = \"Start\" # menu\n", {{"title", "Start"}}, {{"title", "Start"}}},
      {"unknown key gives the key", "a = \"1\"\n", {{"a", "1"}}, {{"b", "b"}}},
      {"leading blanks go", "   a = \"1\"\n", {{"a", "1"}}, {{"a", "1"}}},
      {"a leading tab stays", "\ttitle = \"X\"\n", {{"\ttitle", "X"}}, {{"title", "title"}, {"\ttitle", "X"}}},
      {"comment and empty lines", "# c\n\n   # d\nk = \"v\"\r\n", {{"k", "v"}}, {{"k", "v"}}},
      {"first of two equal keys wins", "k = \"1\"\nk = \"2\"\n", {{"k", "1"}, {"k", "2"}}, {{"k", "1"}}},
      {"no equals sign", "lonely word\n", {{"lonely", ""}}, {{"lonely", ""}}},
      {"no quotes", "k = v\n", {{"k", ""}}, {{"k", ""}}},
      {"hash inside the phrase cuts it", "k = \"a#b\"\n", {{"k", ""}}, {{"k", ""}}},
      {"order kept", "b = \"2\"\na = \"1\"\nno_end=\"3\"", {{"b", "2"}, {"a", "1"}, {"no_end", "3"}},
       {{"no_end", "3"}}},
  };
  for (const Case& c : cases) {
    put("lang.txt", c.file);
    SYS_List_p list = SYS_LangSetFile("lang.txt");
    ASSERT_NE(list, nullptr) << c.what;
    EXPECT_EQ(errPeekLastError(), SYS_ERR_NONE) << c.what;
    EXPECT_EQ(itemsOf(list), c.items) << c.what;
    for (const auto& [key, phrase] : c.lookups) {
      const char* got = SYS_LangGetPhrase(list, key.c_str());
      ASSERT_NE(got, nullptr) << c.what;
      // A std::string on one side makes this a comparison of text, not of addresses.
      EXPECT_EQ(got, phrase) << c.what << ": " << key;
    }
    EXPECT_EQ(SYS_LangDestroy(list), 0) << c.what;
  }
}

TEST_F(LangTest, UnknownPhraseReturnsTheKeyItselfAndIsLogged) {
  put("lang.txt", "a = \"1\"\n");
  startLog();
  SYS_List_p list = SYS_LangSetFile("lang.txt");
  ASSERT_NE(list, nullptr);
  const char* key = "missing";
  // Both sides are plain char pointers, so this compares addresses: the caller gets its own
  // pointer back, valid only as long as its key.
  EXPECT_EQ(SYS_LangGetPhrase(list, key), key);
  SYS_LangDestroy(list);
  std::string log = stopLog();
  // Searched in two parts, because the path between them depends on the scratch folder.
  EXPECT_NE(log.find("] language file: "), std::string::npos) << log;
  EXPECT_NE(log.find("lang.txt...\n"), std::string::npos) << log;
  EXPECT_NE(log.find("] ...added 1 items.\n"), std::string::npos) << log;
  EXPECT_NE(log.find("[lang]["), std::string::npos) << log;
  EXPECT_NE(log.find("] unknown phrase: 'missing'\n"), std::string::npos) << log;
}

TEST_F(LangTest, KeysAreToldApartByTheirCrcAlone) {
  // Two different words with one CRC-32: the first in the file answers both.
  ASSERT_EQ(SYS_ZCrc32("plumless", 8), SYS_ZCrc32("buckeroo", 8));
  put("lang.txt", "plumless = \"first\"\nbuckeroo = \"second\"\n");
  SYS_List_p list = SYS_LangSetFile("lang.txt");
  ASSERT_NE(list, nullptr);
  EXPECT_STREQ(SYS_LangGetPhrase(list, "plumless"), "first");
  // The second item stays in the list but no lookup reaches it, as the search ends at the first
  // equal CRC.
  EXPECT_STREQ(SYS_LangGetPhrase(list, "buckeroo"), "first");
  SYS_LangDestroy(list);
}

TEST_F(LangTest, CommentsOnlyGiveNoListAndNoError) {
  put("lang.txt", "# one\n   # two\n\n");
  // Null alone does not tell an empty result from a failure. The last error does: SYS_ERR_NONE
  // here, SYS_ERR_NOTFOUND for an absent file, SYS_ERR_ARG for a null name.
  EXPECT_EQ(SYS_LangSetFile("lang.txt"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NONE);
}

TEST_F(LangTest, MissingFileGivesErrorOneAndTheNotFoundLine) {
  startLog();
  EXPECT_EQ(SYS_LangSetFile("none.txt"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOTFOUND);
  std::string log = stopLog();
  EXPECT_NE(log.find("] ...not found.\n"), std::string::npos) << log;
}

TEST_F(LangTest, LongLinesStayOneLine) {
  std::string phrase(5000, 'p');
  put("lang.txt", "k = \"" + phrase + "\"\nz = \"1\"\n");
  SYS_List_p list = SYS_LangSetFile("lang.txt");
  ASSERT_NE(list, nullptr);
  // Exactly two items show that the long line was not split, since a remainder read as a line of
  // its own would add an item between k and z.
  EXPECT_EQ(itemsOf(list), (std::vector<Item>{{"k", phrase}, {"z", "1"}}));
  SYS_LangDestroy(list);
}

TEST_F(LangTest, BadArguments) {
  EXPECT_EQ(SYS_LangGetPhrase(nullptr, "k"), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  put("lang.txt", "k = \"v\"\n");
  SYS_List_p list = SYS_LangSetFile("lang.txt");
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SYS_LangGetPhrase(list, nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  SYS_LangDestroy(list);
  // A file with comments only gives a null list, so destroying that result reports -1 as well.
  EXPECT_EQ(SYS_LangDestroy(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_LangSetFile(nullptr), nullptr);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

}  // namespace
