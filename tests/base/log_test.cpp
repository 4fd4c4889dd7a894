// The debug log: switching on, levels and module flags, prefixes, stamps,
// the line cut, the banner and the closing line, and its CR LF file.
#include <atomic>
#include <regex>
#include <thread>

#include "foundation_fixture.h"

namespace {

using quelltest::exists;
using quelltest::readFile;
using quelltest::startLog;
using quelltest::TempFolder;
using quelltest::unixText;

// Drives the debug log and checks the exact bytes that reach its file and standard output. It is
// started in two ways: startLog takes option words and writes the banner, which linesAfterBanner
// skips again, while logTo sets file, flags and debug-all by hand and writes none. Log and options
// are shared by the whole process, so TearDown resets both after each test. File names are
// relative and land in the test's temporary folder.
const std::string kBannerTail = "--- Quellory application framework 0.85\r\n";

class LogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    base::testing::logReset();
    base::testing::cfgReset();
  }
  // Destroyed after TearDown has run, so the log is reset before the folder object goes.
  TempFolder dir_;
};

// The log's lines after the banner, LF only.
std::string linesAfterBanner(const std::string& file) {
  std::string text = unixText(readFile(file));
  size_t at = text.find("--- application : ");
  // Without a banner the whole text counts as the test's own lines.
  if (at == std::string::npos) return text;
  size_t end = text.find("\n\n", at);
  // The banner ends at the empty line after the application line, and adding 2 skips both line
  // ends. If that empty line is absent, the result is empty.
  return end == std::string::npos ? "" : text.substr(end + 2);
}

TEST_F(LogTest, WithoutVOrCNothingIsCreatedDeletedOrWritten) {
  quelltest::writeFile("debug.log", "old");
  ::testing::internal::CaptureStdout();
  startLog({"run.exe", "-debug-all"});
  SYS_DbgMessage(SYS_LOG_ERROR, "[t][%s:%d:%s()] hello\n", SYS_POS);
  SYS_DbgPrintf(1, "x\n");
  SYS_DbgLog("y\n");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(readFile("debug.log"), "old");
  EXPECT_EQ(SYS_DbgGetFlag(), 0);
  // With the planted file gone, the second start shows that no new one is created either.
  std::remove("debug.log");
  startLog({"run.exe"});
  EXPECT_FALSE(exists("debug.log"));
}

TEST_F(LogTest, BannerBytesAndClosingLine) {
  startLog({"prog\\run.exe", "-v"});
  SYS_DbgDone();
  std::string text = readFile("debug.log");
  ASSERT_EQ(text.substr(0, 4), "\r\n\r\n");
  // Two CR LF pairs take four bytes, so the title starts at offset 4.
  EXPECT_EQ(text.substr(4, kBannerTail.size()), kBannerTail);
  EXPECT_TRUE(std::regex_search(text, std::regex("\r\n--- started : \\d{8} \\d{6}\r\n")));
  EXPECT_NE(text.find("--- application : prog\\run.exe\r\n\r\n"), std::string::npos);
  const std::string end = "\r\n--- End of log.\r\n\r\n";
  // Guards the subtraction below: with a shorter text the unsigned difference would wrap round and
  // substr would throw.
  ASSERT_GE(text.size(), end.size());
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
  // After the stop the file name is gone: later lines reach no file.
  SYS_DbgLog("late\n");
  EXPECT_EQ(readFile("debug.log"), text);
}

// Logging on to one file with no banner: only the test's own lines.
void logTo(const char* file, int32_t flags, int32_t all) {
  // Cleared first, because the level table calls this once per row and each row must start from
  // the same state.
  base::testing::logReset();
  SYS_DbgLogFile(file);
  SYS_DbgSetFlag(flags);
  sysDbg.all = all;
}

TEST_F(LogTest, LevelsAgainstDebugAll) {
  struct Case {
    int32_t level, all;
    bool written;
  };
  // Level 0 needs debug-all to be written; levels 1 to 3 are written without it.
  const Case cases[] = {{0, 0, false}, {0, 1, true}, {1, 0, true}, {2, 0, true}, {3, 0, true}};
  for (const Case& c : cases) {
    // The check is whether the file exists, so one left by the row before would count as written.
    std::remove("t.log");
    logTo("t.log", SYS_DBG_FILE, c.all);
    SYS_DbgMessage(c.level, "[t] the line\n");
    EXPECT_EQ(exists("t.log"), c.written) << "level " << c.level << " debug-all " << c.all;
  }
  startLog({"r", "-v", "-debug-all"});
  EXPECT_EQ(sysDbg.all, 1);
}

TEST_F(LogTest, RoutineLinesFollowTheModulesOwnOption) {
  // A module passes 2 * its flag: with "debug-file" its lines are level 2.
  startLog({"r", "-v", "/DEBUG-FILE"});
  EXPECT_EQ(sysDbg.file, 1);
  EXPECT_EQ(sysDbg.base, 0);
  // With sysDbg.file at 1 the level is 2 and the line is written. With sysDbg.base at 0 the level
  // below is 0, and without debug-all that line is dropped.
  SYS_DbgMessage(2 * sysDbg.file, "file line\n");
  SYS_DbgMessage(2 * sysDbg.base, "base line\n");
  std::string lines = linesAfterBanner("debug.log");
  EXPECT_NE(lines.find("file line"), std::string::npos);
  EXPECT_EQ(lines.find("base line"), std::string::npos);
}

TEST_F(LogTest, RoutineFieldNamesTheRoutineAlsoWhereItsBodyRunsInALambda) {
  // SYS_Glob does its work inside a block that catches running out of
  // memory; every line it writes still names SYS_Glob.
  startLog({"r", "-v", "-debug-file"});
  quelltest::writeFile("one.txt", "");
  SYS_Glob_p g = nullptr;
  ASSERT_EQ(SYS_Glob("*.txt", &g), 0);
  SYS_GlobFree(&g);
  const std::string lines = linesAfterBanner("debug.log");
  EXPECT_TRUE(std::regex_search(lines, std::regex(R"(\[file\]\[[^\]]*file\.cpp:\d+:SYS_Glob\(\)\] \[glob\] filter: \*\.txt\n)")))
      << lines;
  for (size_t at = lines.find("[glob]"); at != std::string::npos; at = lines.find("[glob]", at + 1)) {
    // For a tag on the first line rfind gives npos, and adding 1 wraps it to 0, the start of the
    // text.
    const size_t start = lines.rfind('\n', at) + 1;
    EXPECT_NE(lines.substr(start, at - start).find(":SYS_Glob()] "), std::string::npos)
        << lines.substr(start, lines.find('\n', at) - start);
  }
}

TEST_F(LogTest, LevelPrefixStandsDirectlyBeforeTheTag) {
  logTo("debug.log", SYS_DBG_FILE, 0);
  SYS_DbgMessage(SYS_LOG_WARN, "[file][%s:%d:%s()] w\n", "a.cpp", 1, "f");
  SYS_DbgMessage(SYS_LOG_ERROR, "[file][%s:%d:%s()] e\n", "a.cpp", 2, "f");
  SYS_DbgMessage(SYS_LOG_NORMAL, "[file][%s:%d:%s()] n\n", "a.cpp", 3, "f");
  // A normal line gets no level prefix, and without debug-ts no line gets a stamp.
  EXPECT_EQ(unixText(readFile("debug.log")),
            "[wrn][file][a.cpp:1:f()] w\n[err][file][a.cpp:2:f()] e\n[file][a.cpp:3:f()] n\n");
}

TEST_F(LogTest, StampGoesToBothOutputsWithOneBlank) {
  ::testing::internal::CaptureStdout();
  startLog({"r", "-c", "-debug-ts"});
  SYS_DbgMessage(SYS_LOG_NORMAL, "[t] stamped\n");
  SYS_DbgPrintf(0, "bare\n");
  std::string out = ::testing::internal::GetCapturedStdout();
  const std::regex stamped("(^|\n)\\d{8} \\d{6} \\[t\\] stamped\n");
  EXPECT_TRUE(std::regex_search(out, stamped)) << out;
  // The line end directly before "bare" shows that SYS_DbgPrintf adds no stamp, even with debug-ts
  // on.
  EXPECT_NE(out.find("\nbare\n"), std::string::npos);
  EXPECT_EQ(out.find('\r'), std::string::npos);  // standard output keeps LF
  // The option -c alone fills the file too, with CR LF where standard output has LF.
  std::string file = readFile("debug.log");
  EXPECT_TRUE(std::regex_search(file, std::regex("\r\n\\d{8} \\d{6} \\[t\\] stamped\r\n")));
  EXPECT_NE(file.find("\r\nbare\r\n"), std::string::npos);
}

TEST_F(LogTest, LineIsCutAt4095Characters) {
  logTo("debug.log", SYS_DBG_FILE, 0);
  std::string big(5000, 'x');
  SYS_DbgMessage(SYS_LOG_WARN, "%s", big.c_str());
  std::string text = readFile("debug.log");
  // The prefix counts towards the limit: 5 characters of "[wrn]" and 4090 of 'x' make 4095.
  EXPECT_EQ(text.size(), 4095u);
  EXPECT_EQ(text.substr(0, 6), "[wrn]x");
}

TEST_F(LogTest, AppendKeepsAnOldLogAndOtherwiseItIsDeleted) {
  quelltest::writeFile("debug.log", "earlier run\r\n");
  startLog({"r", "-v", "-debug-append"});
  // The old line has 11 characters and CR LF, so 13 bytes must still open the file.
  EXPECT_EQ(readFile("debug.log").substr(0, 13), "earlier run\r\n");
  startLog({"r", "-v"});
  EXPECT_EQ(readFile("debug.log").find("earlier run"), std::string::npos);
}

TEST_F(LogTest, DebugLogNamesTheFile) {
  startLog({"r", "-v", "-debug-log", "other.log"});
  EXPECT_TRUE(exists("other.log"));
  EXPECT_FALSE(exists("debug.log"));
}

TEST_F(LogTest, LogFileRejectsNullAndSetFlagSwitches) {
  errClear();
  EXPECT_EQ(SYS_DbgLogFile(nullptr), -1);
  EXPECT_EQ(errGetLastError(), SYS_ERR_ARG);
  EXPECT_EQ(SYS_DbgLogFile("mine.log"), 0);
  EXPECT_EQ(SYS_DbgSetFlag(SYS_DBG_FILE), 0);
  SYS_DbgLog("plain text\n");
  EXPECT_EQ(readFile("mine.log"), "plain text\r\n");
  // Clearing the flags stops the writing but leaves the file and its text in place.
  SYS_DbgSetFlag(0);
  SYS_DbgLog("more\n");
  EXPECT_EQ(readFile("mine.log"), "plain text\r\n");
}

TEST_F(LogTest, UnopenableFileLosesTheLineSilently) {
  ::testing::internal::CaptureStdout();
  // The option -c keeps standard output as a second target, which must still get the line when the
  // file cannot be opened.
  startLog({"r", "-c", "-debug-log", "no-such-folder\\x.log"});
  SYS_DbgLog("still on stdout\n");
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("still on stdout\n"), std::string::npos);
}

// Lines may come from any thread, so renaming the log file while another
// thread writes must never let that thread use the released old name.
TEST_F(LogTest, RenamingTheFileWhileAnotherThreadLogsIsSafe) {
  startLog({"r", "-v"});
  std::atomic<bool> done{false};
  std::atomic<int> lines{0};
  std::thread writer([&] {
    while (!done.load()) {
      SYS_DbgLog("line from the writer\n");
      // Counted after the call, so the main thread's wait ends only once a line has gone through
      // and the renames meet a running writer.
      ++lines;
    }
  });
  while (lines.load() == 0) std::this_thread::yield();
  // The last i is 1999, an odd number, so "a.log" is the name in force when the loop ends; the
  // checks below rely on it.
  for (int i = 0; i < 2000; ++i) EXPECT_EQ(SYS_DbgLogFile(i % 2 ? "a.log" : "b.log"), 0);
  done.store(true);
  // Joined before a.log is removed, since a line still under way could otherwise land in the new
  // file and spoil the exact comparison.
  writer.join();
  std::remove("a.log");
  SYS_DbgLog("after\n");
  EXPECT_EQ(readFile("a.log"), "after\r\n");
}

}  // namespace
