// Shared pieces of the set-up's tests: the build's main pack mounted, the log
// kept in a file of the test's own, the dialog descriptions as text (to load
// a changed copy in place of the pack's), and everything the set-up and its
// dialogs started put back at the end.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app.h"
#include "base/base.h"
#include "base/testing.h"
#include "fr/fr.h"
#include "tests/base/foundation_fixture.h"
#include "tl/tl.h"
#include "tm/tm.h"
#include "tools/dataset/dataset.h"
#include "widget/widget.h"
#include "wm/internal.h"

namespace setuptest {

inline const std::string kPack = QUELL_BIN_DIR "/tiravo.dat";

// A dialog description of the stand-in set with edits: each pair replaces
// the first occurrence of its first text by its second.
using Edits = std::vector<std::pair<std::string, std::string>>;
inline std::string dialogText(const std::string& name, const Edits& edits = {}) {
  std::string text = dataset::dialogFiles().at(name);
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

using quelltest::EnvVar;

// The set-up's surroundings for one test.
struct SetupState {
  void begin(const std::string& logName) {
    app::testing::setupReset();
    logPath_ = folder_.file(logName + ".txt");
    SYS_DbgLogFile(logPath_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
    mounted_ = SYS_FilePackOpen(kPack.c_str()) == 0;
  }
  void end() {
    errSetCallback(nullptr);
    if (appConfigSet) wdgUnload(appConfigSet);
    if (appMessageSet) wdgUnload(appMessageSet);
    if (appDialogReady) {
      tmDone();
      ftDone();
      txOptions(TX_OPT_ORDER, 0);
    }
    app::testing::setupReset();
    base::testing::cfgReset();
    base::testing::fileReset();
    base::testing::logReset();
  }
  std::string log() const {
    std::ifstream in(logPath_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The lines in order, each found after the one before it; the first one
  // missing, or "" when all are there.
  std::string missingInOrder(std::initializer_list<std::string> lines) const {
    std::string text = log();
    std::erase(text, '\r');
    size_t at = 0;
    for (const std::string& line : lines) {
      const size_t found = text.find(line + "\n", at);
      if (found == std::string::npos) return line;
      at = found + line.size();
    }
    return "";
  }
  bool mounted_ = false;
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  std::string logPath_;
};

}  // namespace setuptest
