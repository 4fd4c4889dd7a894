// Tagged memory: zeroed blocks with their info text, frees that clear the
// caller's pointer, bad and double frees reported, reallocation, the leak
// report's exact text and the stop that releases everything.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <regex>
#include <unistd.h>
#include <thread>

#include "foundation_fixture.h"

namespace {

using quelltest::readFile;
using quelltest::TempFolder;
using quelltest::unixText;

// Exercises tagged memory through the macros, through the underscore functions that take file and
// line directly, and through the header in front of each block. The fixture notes the count of
// live blocks and demands the same count at the end, so each test must free what it takes;
// startLogged moves that baseline past what the log holds. Checks that need an empty list or stop
// the manager are plain bool functions run in a child process. Reports are compared as text read
// back from their files.
class MemTest : public ::testing::Test {
 protected:
  void SetUp() override { live0_ = base::testing::memLiveCount(); }
  void TearDown() override {
    // Compared before the resets, because they may release blocks that the baseline includes.
    EXPECT_EQ(base::testing::memLiveCount(), live0_) << "a test left a block";
    base::testing::memResetOptions();
    base::testing::logReset();
    base::testing::cfgReset();
  }
  // Logging on to the working folder's debug.log; what the log start holds
  // is not counted as left by the test.
  void startLogged() {
    quelltest::startLog({"r", "-v"});
    live0_ = base::testing::memLiveCount();
  }
  size_t live0_ = 0;
};

// The header ends where the block begins, so one header back from p is its start. Use it only on
// blocks from the manager that are still live; with other pointers it reads memory that is no
// header.
const SYS_MemHeader_t* headerOf(const void* p) { return static_cast<const SYS_MemHeader_t*>(p) - 1; }

TEST_F(MemTest, SizeZeroGivesNullAndNoBlock) {
  EXPECT_EQ(SYS_MEM_GET(0, "nothing"), nullptr);
  EXPECT_EQ(base::testing::memLiveCount(), live0_);
}

TEST_F(MemTest, BlockIsZeroedAlignedAndTagged) {
  // Called directly, so file and line in the tag are fixed text that the checks below can spell
  // out.
  auto* p = static_cast<unsigned char*>(_SYS_MemGet(100, "src.cpp", 42, "a block"));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  const SYS_MemHeader_t* h = headerOf(p);
  EXPECT_EQ(h->magic, SYS_MEM_MAGIC);
  EXPECT_EQ(h->size, 100u);
  EXPECT_STREQ(h->info, "[src.cpp:42] a block");
  EXPECT_STREQ(base::testing::memNewestInfo(), "[src.cpp:42] a block");
  EXPECT_EQ(SYS_MemSize(p), 100);
  // The free takes the address of a void pointer and clears that variable only. Afterwards vp is
  // null, while p still holds the old address and must not be used.
  void* vp = p;
  EXPECT_EQ(_SYS_MemFree(&vp, "src.cpp", 43), 0);
  EXPECT_EQ(vp, nullptr);
}

TEST_F(MemTest, LongDescriptionKeepsTheFirst31Characters) {
  void* p = _SYS_MemGet(8, "f.cpp", 7, "a description much longer than the info field");
  std::string info = headerOf(p)->info;
  // The tag "[f.cpp:7] " takes 10 of the 31 characters, so 21 of the description stay: "a
  // description much lo".
  EXPECT_EQ(info, std::string("[f.cpp:7] a description much longer than the info field").substr(0, 31));
  SYS_MEM_FREE(p);
}

// The info text is "[file:line] description" cut to 31 characters, for
// every line number (negative ones and the 32-bit ends too), missing texts
// and texts that reach or pass the cut anywhere.
TEST_F(MemTest, InfoTextIsTheFormattedTagCutTo31Characters) {
  const std::string longFile(40, 'f');
  const struct {
    const char* file;
    int32_t line;
    const char* desc;
  } cases[] = {
      {"a.cpp", 0, "d"},           {"a.cpp", -1, "d"},         {"a.cpp", INT32_MIN, "d"},
      {"a.cpp", INT32_MAX, "d"},   {nullptr, 5, nullptr},      {"", 0, ""},
      {longFile.c_str(), 1, "d"},  {"0123456789012345678", 12, "x"},
      {"0123456789012345678", 123, "x"}, {"b.cpp", 2, "exactly to the end of it"},
  };
  for (const auto& c : cases) {
    // Sized like the info field, so snprintf cuts at the same place and leaves room for the ending
    // null. With the 40-character file name only "[" and 30 times 'f' remain, without line or
    // description.
    char want[sizeof(SYS_MemHeader_t::info)];
    std::snprintf(want, sizeof want, "[%s:%d] %s", c.file ? c.file : "", c.line, c.desc ? c.desc : "");
    void* p = _SYS_MemGet(8, c.file, c.line, c.desc);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(headerOf(p)->info, want) << (c.file ? c.file : "(null)") << ":" << c.line;
    SYS_MEM_FREE(p);
  }
}

TEST_F(MemTest, FreeingTheSameVariableTwiceDoesNothingTheSecondTime) {
  void* p = SYS_MEM_GET(16, "twice");
  EXPECT_EQ(SYS_MEM_FREE(p), 0);
  EXPECT_EQ(p, nullptr);
  // The first free left p null, and freeing null returns 0 without a report. The same holds below
  // when the address of the variable is null.
  EXPECT_EQ(SYS_MEM_FREE(p), 0);
  void** none = nullptr;
  EXPECT_EQ(_SYS_MemFree(none, "x", 1), 0);
}

TEST_F(MemTest, SecondFreeOfACopyIsReportedAndLeftAlone) {
  TempFolder dir;
  startLogged();
  void* p = _SYS_MemGet(16, "alloc.cpp", 5, "copied");
  void* copy = p;
  SYS_MEM_FREE(p);
  // The copy was not cleared by the first free, so it still carries the old address and the
  // manager has to recognise the block as released.
  _SYS_MemFree(&copy, "free.cpp", 9);
  EXPECT_NE(copy, nullptr);  // the caller's pointer is left alone
  std::string log = unixText(readFile("debug.log"));
  // The report names both places: the second free at free.cpp:9 and the allocation at alloc.cpp:5.
  // For a released block the data word shown is zero.
  const std::regex report(
      "\n!!! Already released or corrupted memory area: 0x[0-9a-f]+\n!!!  - data: 0x00000000\n"
      "!!!  - SYS_MemFree position: \\[free.cpp:9\\]\n!!!  - SYS_MemGet info: '\\[alloc.cpp:5\\] copied'\n\n");
  EXPECT_TRUE(std::regex_search(log, report)) << log;
}

TEST_F(MemTest, CorruptedMagicIsReportedWithTheWordFound) {
  TempFolder dir;
  startLogged();
  void* p = _SYS_MemGet(16, "c.cpp", 1, "victim");
  auto* h = const_cast<SYS_MemHeader_t*>(headerOf(p));
  h->magic = 0xDEADBEEF;  // an underrun of the block before
  void* keep = p;
  _SYS_MemFree(&p, "c.cpp", 2);
  EXPECT_EQ(p, keep);
  // A wrong magic word makes the size query fail too, though the block has not been released.
  EXPECT_EQ(SYS_MemSize(keep), -1);  // not a live block while corrupted
  std::string log = unixText(readFile("debug.log"));
  EXPECT_NE(log.find("!!!  - data: 0xdeadbeef\n"), std::string::npos) << log;
  EXPECT_NE(log.find("!!!  - SYS_MemGet info: '[c.cpp:1] victim'"), std::string::npos);
  // Restoring the word lets the free succeed. Without it the block would be refused again and
  // TearDown would count it as left over.
  h->magic = SYS_MEM_MAGIC;
  SYS_MEM_FREE(p);
  EXPECT_EQ(p, nullptr);
}

TEST_F(MemTest, ForeignPointerIsNeverRead) {
  // Leaves room for a header in front of p, so p is laid out like a block although no allocation
  // made it.
  alignas(16) unsigned char buf[sizeof(SYS_MemHeader_t) + 16] = {};
  void* p = buf + sizeof(SYS_MemHeader_t);
  void* keep = p;
  _SYS_MemFree(&p, "x.cpp", 3);
  EXPECT_EQ(p, keep);
  EXPECT_EQ(SYS_MemSize(p), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

TEST_F(MemTest, DebugDfreeShowsTheBoxAndExitsWithOne) {
  // In this style the child runs the test program anew instead of going on from a bare fork, which
  // matters in a program that also starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Options and SYS_MemInit belong to the child, so the test process keeps its own settings. The
  // first free clears p and passes; the one through copy must end the child with code 1.
  EXPECT_EXIT(
      {
        quelltest::setOptions({"r", "-debug-dfree"});
        SYS_MemInit();
        void* p = SYS_MEM_GET(4, "once");
        void* copy = p;
        SYS_MEM_FREE(p);
        SYS_MEM_FREE(copy);
      },
      ::testing::ExitedWithCode(1), "error\\.\\.\\.: Memory handler already released, or corrupted\\.");
}

TEST_F(MemTest, ReallocationTable) {
  struct Case {
    size_t from, to;
  };
  for (Case c : {Case{100, 40}, Case{100, 200}, Case{1, 1}}) {
    auto* p = static_cast<unsigned char*>(SYS_MEM_GET(c.from, "old"));
    // Fills with 1, 2, 3 and so on up to 100 at most, never zero, so copied bytes differ from
    // zeroed ones. For 100 to 200, bytes 0 to 99 must come back as 1 to 100 and bytes 100 to 199
    // as 0.
    for (size_t i = 0; i < c.from; ++i) p[i] = static_cast<unsigned char>(i + 1);
    // Gets the address of p, so p itself is changed to the new block; only one of p and q may be
    // freed.
    auto* q = static_cast<unsigned char*>(_SYS_MemRealloc(reinterpret_cast<void**>(&p), c.to, "r.cpp", 1, "new"));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(p, q);
    EXPECT_EQ(SYS_MemSize(q), static_cast<int32_t>(c.to));
    for (size_t i = 0; i < c.to; ++i)
      ASSERT_EQ(q[i], i < c.from ? static_cast<unsigned char>(i + 1) : 0) << c.from << "->" << c.to << " at " << i;
    // The tag comes from the reallocating call, not from the first allocation.
    EXPECT_STREQ(headerOf(q)->info, "[r.cpp:1] new");
    SYS_MEM_FREE(p);
  }
}

TEST_F(MemTest, ReallocationEdges) {
  EXPECT_EQ(_SYS_MemRealloc(nullptr, 10, "f", 1, "d"), nullptr);
  void* p = nullptr;
  // A null variable makes this a plain allocation, stored in p as well as returned.
  EXPECT_NE(SYS_MEM_REALLOC(p, 10, "from null"), nullptr);
  EXPECT_NE(p, nullptr);
  // Size zero acts as a free: the result is null, p is cleared and nothing is left for TearDown to
  // count.
  EXPECT_EQ(SYS_MEM_REALLOC(p, 0, "to zero"), nullptr);
  EXPECT_EQ(p, nullptr);
}

TEST_F(MemTest, StrDupCopiesAndDescribes) {
  EXPECT_EQ(SYS_STRDUP(nullptr), nullptr);
  char* s = _SYS_StrDup("hello", "s.cpp", 3);
  EXPECT_STREQ(s, "hello");
  EXPECT_STREQ(headerOf(s)->info, "[s.cpp:3] StrDup: hello");
  SYS_MEM_FREE(s);
  // A long text is copied whole; its description keeps what fits.
  const std::string text(100000, 't');
  char* big = _SYS_StrDup(text.c_str(), "s.cpp", 4);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big, text);
  // The tag and "StrDup: " take 18 characters, so 13 of the text fit into the 31.
  EXPECT_EQ(headerOf(big)->info, ("[s.cpp:4] StrDup: " + text).substr(0, 31));
  SYS_MEM_FREE(big);
}

TEST_F(MemTest, SizeOfNullIsAnError) {
  EXPECT_EQ(SYS_MemSize(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

TEST_F(MemTest, MachineMemoryIsKnown) {
  uint32_t total = SYS_MemTotal();
  uint32_t avail = SYS_MemAvail();
  EXPECT_GT(total, 0u);
  EXPECT_GT(avail, 0u);
  EXPECT_LE(avail, total);
}

// The start time changes from run to run, so it is replaced by a fixed word before whole reports
// are compared.
const std::regex kStamp("--- started : \\d{8} \\d{6}\r\n");

// Checks run in a child process whose memory list starts empty
// (EXPECT_IN_EMPTY_PROCESS): the stop releases whatever the test process
// held before.

// Compares and says what differed on standard error.
bool same(const std::string& got, const std::string& want) {
  if (got != want) std::fprintf(stderr, "got:\n%s\nwant:\n%s\n", got.c_str(), want.c_str());
  return got == want;
}

// Needs a list that starts empty, because any other block would add a line and change the total of
// 10 + 20 = 30 bytes. The newer block b must be listed before a.
bool leakReportText() {
    void* a = _SYS_MemGet(10, "a.cpp", 1, "first");
    void* b = _SYS_MemGet(20, "b.cpp", 2, "second");
    if (SYS_MemInfo("report.txt") != 0) return false;
    std::string text = std::regex_replace(readFile("report.txt"), kStamp, "--- started : STAMP\r\n");
    // Kept in ok instead of returned at once, so both blocks are freed and the second report is
    // checked even if this one differs.
    bool ok = same(text,
                   "\r\n--- Quellory memory manager\r\n--- started : STAMP\r\n\r\n"
                   "Unreleased memory:\r\n\r\n[b.cpp:2] second -> 20 bytes\r\n[a.cpp:1] first -> 10 bytes\r\n"
                   "\r\n\r\nTotal: 30 bytes\r\n---\r\n");
    SYS_MEM_FREE(a);
    SYS_MEM_FREE(b);
    // A null name selects the default file, debug.memleaks.
    if (SYS_MemInfo(nullptr) != 0) return false;
    text = std::regex_replace(readFile("debug.memleaks"), kStamp, "--- started : STAMP\r\n");
    return same(text,
                "\r\n--- Quellory memory manager\r\n--- started : STAMP\r\n\r\nNo memory allocated.\r\n"
                "\r\n\r\nTotal: 0 bytes\r\n---\r\n") &&
           ok;
}

TEST_F(MemTest, LeakReportListsNewestFirstWithExactText) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_IN_EMPTY_PROCESS(leakReportText);
}

TEST_F(MemTest, ReportFileThatCannotBeCreatedIsError9) {
  EXPECT_EQ(SYS_MemInfo("no-such-folder\\r.txt"), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_CREATE);
}

bool doneReportsAndReleases() {
    struct Case {
      std::initializer_list<const char*> words;
      const char* file;
      const char* listed;
    };
    const Case cases[] = {
        // The report's own name is bookkeeping, never listed as a leak.
        {{"r", "-debug-memleak", "-mf", "leaks.txt"}, "leaks.txt", "\r\nNo memory allocated.\r\n"},
        {{"r", "-debug-memleak"}, "debug.memleaks", "\r\nNo memory allocated.\r\n"},
    };
    for (const Case& c : cases) {
      // SYS_MemInit has to run while the words are set. The store is emptied before the stop, so
      // the wish for a report and its file name must have been taken over at the start.
      quelltest::setOptions(c.words);
      SYS_MemInit();
      base::testing::cfgReset();  // the store's words are not what this lists
      SYS_MemDone();
      std::string text = readFile(c.file);
      if (text.find(c.listed) == std::string::npos || text.find("Total: ") == std::string::npos) {
        std::fprintf(stderr, "%s:\n%s\n", c.file, text.c_str());
        return false;
      }
      if (text.find("\r\n\r\nTotal: 0 bytes\r\n") == std::string::npos) return false;
      if (base::testing::memLiveCount() != 0) return false;
    }
    // Held blocks go at the stop without a report when none was asked.
    std::remove("debug.memleaks");
    quelltest::setOptions({"r"});
    SYS_MemInit();
    // The returned pointers are dropped, so only the stop can release these five blocks.
    for (int i = 0; i < 5; ++i) SYS_MEM_GET(32, "held");
    base::testing::cfgReset();
    SYS_MemDone();
    return base::testing::memLiveCount() == 0 && !quelltest::exists("debug.memleaks");
}

TEST_F(MemTest, DoneWritesTheReportAndReleasesEverything) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_IN_EMPTY_PROCESS(doneReportsAndReleases);
}

TEST_F(MemTest, DumpNamesItsFileWithSafeCharactersOnly) {
  TempFolder dir;
  auto* p = static_cast<char*>(_SYS_MemGet(5, "..\\..", 1, "/etc/x y"));
  // Copies five characters without an ending null, which fills the block exactly; the dump must
  // hold just these bytes.
  std::memcpy(p, "bytes", 5);
  ASSERT_EQ(SYS_MemDump(p), 0);
  // Brackets, backslash, colon, blanks and slashes each turn into one underscore, while letters,
  // digits and dots stay. The "] /" in the middle therefore gives three underscores in a row, and
  // with no separator left the file lands in the working folder.
  const std::string name = "_.._.._1___etc_x_y.memdump";  // "[..\..:1] /etc/x y"
  EXPECT_EQ(readFile(name), "bytes");
  // Counts the entries of the temporary folder, to show that the dump made one file there and
  // nothing beside it.
  size_t files = 0;
  for (auto& e : std::filesystem::directory_iterator(".")) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1u);
  SYS_MEM_FREE(p);
  EXPECT_EQ(SYS_MemDump(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
}

// The list is reached from more than one thread.
TEST_F(MemTest, ThreadsAllocateAndFreeSideBySide) {
  auto work = [] {
    for (int i = 0; i < 2000; ++i) {
      // Sizes run from 1 to 64 and never reach 0, which would give null and no block.
      void* p = SYS_MEM_GET(static_cast<size_t>(1 + i % 64), "worker");
      SYS_MEM_FREE(p);
    }
  };
  std::thread t1(work), t2(work), t3(work);
  // The main thread does the same work, so four threads use the list at once.
  work();
  t1.join();
  t2.join();
  t3.join();
  // Read after the joins, when no worker can still hold a block.
  EXPECT_EQ(base::testing::memLiveCount(), live0_);
}

}  // namespace
