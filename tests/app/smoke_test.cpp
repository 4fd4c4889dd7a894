// The start-up check program, run as the show will be run: from its own
// folder, with the options of a fatal-path diagnosis.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "tests/base/foundation_fixture.h"

namespace {

using quelltest::readFile;
using quelltest::TempFolder;

// Copies the program into the folder (it changes into its own folder) and
// runs it there; returns its exit code, its standard output in *out.
int runSmoke(const TempFolder& dir, const std::string& args, std::string* out = nullptr) {
  const std::string exe = dir.path() + "/quell-smoke";
  std::filesystem::copy_file(QUELL_BIN_DIR "/quell-smoke", exe, std::filesystem::copy_options::overwrite_existing);
  std::string cmd = "cd '" + dir.path() + "' && ./quell-smoke " + args + " > stdout.txt 2> stderr.txt";
  int status = std::system(cmd.c_str());
  if (out) *out = readFile(dir.path() + "/stdout.txt");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SmokeTest, FatalPathWithLogAndLeakReport) {
  TempFolder dir;
  ASSERT_EQ(runSmoke(dir, "-c -debug-ts -debug-memleak -mf leaks.txt -exit 1"), 1);
  std::string log = readFile("debug.log");
  EXPECT_TRUE(std::regex_search(log, std::regex("^\r\n\r\n\\d{8} \\d{6} --- Quellory application framework 0\\.85\r\n")))
      << log.substr(0, 80);
  EXPECT_NE(log.find("[init] --- subsystems\r\n"), std::string::npos);
  EXPECT_NE(log.find("[exit] call : Release base lib ...\r\n"), std::string::npos);
  const std::string end = "--- End of log.\r\n\r\n";
  ASSERT_GE(log.size(), end.size());
  EXPECT_EQ(log.substr(log.size() - end.size()), end);
  std::string leaks = readFile("leaks.txt");
  EXPECT_NE(leaks.find("Unreleased memory:\r\n\r\n[[pas]:0] smoke: held block -> 64 bytes\r\n"), std::string::npos)
      << leaks;
  // The report's own name is the memory manager's bookkeeping, never listed.
  EXPECT_EQ(leaks.find("StrDup: leak"), std::string::npos) << leaks;
}

TEST(SmokeTest, WithoutVOrCNoLogFileIsCreated) {
  TempFolder dir;
  std::string out;
  ASSERT_EQ(runSmoke(dir, "-debug-memleak -exit 1", &out), 1);
  EXPECT_FALSE(quelltest::exists("debug.log"));
  EXPECT_TRUE(quelltest::exists("debug.memleaks"));
}

TEST(SmokeTest, PlainRunSaysWhatItDidAndEndsWithZero) {
  TempFolder dir;
  std::string out;
  ASSERT_EQ(runSmoke(dir, "-v", &out), 0);
  EXPECT_NE(out.find("quell-smoke: base library started"), std::string::npos) << out;
  std::string log = readFile("debug.log");
  EXPECT_NE(log.find("[init] --- end\r\n"), std::string::npos);
  // The normal end runs no stop procedure and writes no closing line.
  EXPECT_EQ(log.find("[exit]"), std::string::npos);
  EXPECT_EQ(log.find("--- End of log."), std::string::npos);
  EXPECT_FALSE(quelltest::exists("debug.memleaks"));
}

TEST(SmokeTest, ChangesIntoItsOwnFolder) {
  TempFolder dir;
  std::filesystem::create_directory("sub");
  // Started from a subfolder, its lines after the start-up land beside the program.
  const std::string exe = dir.path() + "/quell-smoke";
  std::filesystem::copy_file(QUELL_BIN_DIR "/quell-smoke", exe);
  std::string cmd = "cd '" + dir.path() + "/sub' && ../quell-smoke -v -exit 0 > /dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_NE(readFile("sub/debug.log").find("--- Quellory application framework 0.85"), std::string::npos);
  EXPECT_NE(readFile("debug.log").find("--- End of log."), std::string::npos);
}

}  // namespace
