// The registry of start and stop procedures, SYS_Exit, the memory wrappers
// and the log-line calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app.h"
#include "tests/base/foundation_fixture.h"

namespace {

using quelltest::readFile;
using quelltest::TempFolder;
using quelltest::unixText;

// The tests register procedures in numbered slots, run them, and then check the order in gCalls or
// the text in t.log. The registry, the log settings and gCalls are shared by the whole process, so
// the fixture resets them around each test. The exit tests run in a child process, where only
// stderr, the exit code and the log file can carry results back.
std::vector<std::string> gCalls;
void procA() { gCalls.push_back("A"); }
void procB() { gCalls.push_back("B"); }
void procC() { gCalls.push_back("C"); }

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::testing::registryReset();
    gCalls.clear();
    base::testing::logReset();
    SYS_DbgLogFile("t.log");
    SYS_DbgSetFlag(SYS_DBG_FILE);
  }
  void TearDown() override {
    base::testing::logReset();
    app::testing::registryReset();
  }
  // Line ends are turned into plain newlines here; LogLineCalls reads the file directly because it
  // checks for the "\r\n" itself.
  std::string log() { return unixText(readFile("t.log")); }
  // As a member it exists before SetUp and outlives TearDown, so the relative name t.log falls
  // inside it for the whole test.
  TempFolder dir_;
};

TEST_F(RegistryTest, NothingRegisteredWritesOnlyTheFrame) {
  SYS_RunInitProcs();
  EXPECT_EQ(log(), "[init] --- subsystems\n[init] --- end\n");
}

TEST_F(RegistryTest, StartProceduresRunInAscendingSlotOrder) {
  SYS_AddInitProc("third", 9, procC);
  SYS_AddInitProc("first", 0, procA);
  SYS_AddInitProc("second", 4, procB);
  SYS_RunInitProcs();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"A", "B", "C"}));
  // A bar goes before each start procedure's line and none follows the last; the stop side writes
  // no bars.
  const std::string bar = "[init] -------------------------\n";
  EXPECT_EQ(log(), "[init] --- subsystems\n" + bar + "[init] call : first\n" + bar + "[init] call : second\n" + bar +
                       "[init] call : third\n[init] --- end\n");
}

TEST_F(RegistryTest, SecondRegistrationOfASlotWins) {
  SYS_AddInitProc("old", 3, procA);
  SYS_AddInitProc("new", 3, procB);
  SYS_RunInitProcs();
  EXPECT_EQ(gCalls, std::vector<std::string>{"B"});
  EXPECT_EQ(app::initProc(3).name, "new");
}

TEST_F(RegistryTest, NamesAreCutTo32Characters) {
  const std::string name40 = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  SYS_AddInitProc(name40, 1, procA);
  // The 40 characters are cut after the ten digits and the letters a to v.
  EXPECT_EQ(app::initProc(1).name, name40.substr(0, 32));
  SYS_RunInitProcs();
  EXPECT_NE(log().find("[init] call : " + name40.substr(0, 32) + "\n"), std::string::npos);
  // Deleting compares the cut name.
  SYS_DelInitProc(name40 + "more");
  EXPECT_EQ(app::initProc(1).active, 0);
}

// Deleting clears active but leaves the name in the slot, and the search does not skip inactive
// slots. As long as slot 2 keeps the name "dup", slot 5 cannot be deleted by it.
TEST_F(RegistryTest, DeleteTakesTheFirstEqualNameFreeSlotsIncluded) {
  SYS_AddExitProc("dup", 2, procA);
  SYS_AddExitProc("dup", 5, procB);
  SYS_DelExitProc("dup");
  EXPECT_EQ(app::exitProc(2).active, 0);
  EXPECT_EQ(app::exitProc(5).active, 1);
  SYS_DelExitProc("dup");  // slot 2 still holds the name, so it is hit again
  EXPECT_EQ(app::exitProc(5).active, 1);
}

// The table has slots 0 to 31, so -1 and 32 are the nearest values outside it.
TEST_F(RegistryTest, SlotsOutsideTheTableAreIgnored) {
  SYS_AddInitProc("low", -1, procA);
  SYS_AddInitProc("high", 32, procA);
  SYS_RunInitProcs();
  EXPECT_TRUE(gCalls.empty());
}

// Runs in the death test's child and does not return. Stopping goes from high slots to low, so
// slot 0 leaves SYS_BaseRelease until the other procedures have finished. They report on stderr,
// which the death test matches.
void exitWithSlots() {
  SYS_AddExitProc("Release base lib ...", 0, SYS_BaseRelease);
  SYS_AddExitProc("one", 1, [] { fputs("stop 1\n", stderr); });
  SYS_AddExitProc("four", 4, [] { fputs("stop 4\n", stderr); });
  SYS_Exit(1);
}

TEST_F(RegistryTest, ExitRunsStopSlotsDescendingAndExitsWithItsCode) {
  EXPECT_EXIT(exitWithSlots(), ::testing::ExitedWithCode(1), "stop 4\nstop 1\n");
  // The child's writes to t.log remain after it ends, so the parent can read them here.
  EXPECT_EQ(log(),
            "[exit] --- subsystems\n[exit] call : four\n[exit] call : one\n[exit] call : Release base lib ...\n"
            "[exit]\n\n--- End of log.\n\n");
}

TEST_F(RegistryTest, ExitCodeIsPassedThrough) {
  // The codes include both ends of the 8-bit range, and each one ends a child of its own.
  for (uint8_t code : {0, 3, 255}) EXPECT_EXIT(SYS_Exit(code), ::testing::ExitedWithCode(code), "");
}

TEST_F(RegistryTest, LogLineCalls) {
  struct Case {
    size_t length;
    bool lineEnd;
    size_t kept;
  };
  // A line keeps at most 255 characters and gets its line end only if it is shorter than that: 254
  // is followed by "\r\n", while 255 and 300 both leave 255 characters and no line end at all.
  for (Case c : {Case{10, true, 10}, Case{254, true, 254}, Case{255, false, 255}, Case{300, false, 255}}) {
    // Removing the file before each call means that the text read back comes from that call alone.
    std::remove("t.log");
    SYS_LogLn(std::string(c.length, 'x'));
    std::string got = readFile("t.log");
    EXPECT_EQ(got, std::string(c.kept, 'x') + (c.lineEnd ? "\r\n" : "")) << c.length;
    std::remove("t.log");
    SYS_Log(std::string(c.length, 'y'));
    EXPECT_EQ(readFile("t.log"), std::string(c.kept, 'y')) << c.length;
  }
}

TEST_F(RegistryTest, PasStrOwnsItsCopy) {
  std::string a = PasStr("0123456789");
  std::string b = PasStr("abc");
  EXPECT_STREQ(a.c_str(), "0123456789");  // a later conversion leaves it alone
  EXPECT_STREQ(b.c_str(), "abc");
}

TEST_F(RegistryTest, MemoryWrappersTagPasAndLineZero) {
  void* p = app::memGet(24, "layer");
  ASSERT_NE(p, nullptr);
  // The header lies directly before the block handed out, so stepping back one SYS_MemHeader_t
  // from p reaches it.
  EXPECT_STREQ((static_cast<SYS_MemHeader_t*>(p) - 1)->info, "[[pas]:0] layer");
  // The call takes the address of p because the block may move; p is updated and the new tag
  // replaces the old one.
  EXPECT_NE(app::memRealloc(&p, 48, "layer grown"), nullptr);
  EXPECT_STREQ((static_cast<SYS_MemHeader_t*>(p) - 1)->info, "[[pas]:0] layer grown");
  app::memFree(&p);
  EXPECT_EQ(p, nullptr);
}

}  // namespace
