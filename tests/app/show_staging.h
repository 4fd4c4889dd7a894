// What the tests that run the show program as a process share: its staging
// in a folder of the test's own, and the checks on what a run printed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace quelltest {

// The build has the show program, its display-mode keeper and its two packs.
inline bool haveShow() {
  namespace fs = std::filesystem;
  return fs::exists(QUELL_BIN_DIR "/tiravo") && fs::exists(QUELL_BIN_DIR "/quell-mode-keeper") &&
         fs::exists(QUELL_BIN_DIR "/tiravo.dat") && fs::exists(QUELL_BIN_DIR "/vendix.dat");
}

// The show program with its keeper beside it, and its two packs, in a fresh
// folder.
inline void stageShow(const std::string& folder) {
  namespace fs = std::filesystem;
  fs::copy_file(QUELL_BIN_DIR "/tiravo", folder + "/tiravo");
  fs::copy_file(QUELL_BIN_DIR "/quell-mode-keeper", folder + "/quell-mode-keeper");
  for (const char* pack : {"vendix.dat", "tiravo.dat"})
    fs::create_symlink(std::string(QUELL_BIN_DIR "/") + pack, folder + "/" + pack);
}

// The last 4000 characters of a run's standard error, for a failure's note.
inline std::string tail(const std::string& err) { return err.substr(err.size() > 4000 ? err.size() - 4000 : 0); }

// A run's standard error holds no finding of the sanitizers.
inline void expectNoSanitizerFinding(const std::string& err) {
  for (const char* finding : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"})
    EXPECT_EQ(err.find(finding), std::string::npos) << err.substr(err.find(finding), 4000);
}

}  // namespace quelltest
