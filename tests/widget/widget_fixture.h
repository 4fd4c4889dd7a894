// Shared pieces of the widget engine's tests: a fixture that starts the font
// renderer, keeps the log in a file for the checks on its lines, loads
// descriptions from text and checks that unloading gives back every block.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "base/testing.h"
#include "fr/fr.h"
#include "tests/base/temp_folder.h"
#include "tl/tl.h"
#include "widget/widget.h"
#include "wm/wm.h"

namespace wdgtest {

inline constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A FONT widget of DejaVu Sans with this ID, as attribute text.
inline std::string fontTag(int id, int size = 14) {
  return "<FONT ID=\"" + std::to_string(id) + "\" FONTNAME=\"" + kFont + "\" NAME=\"" + kFont +
         "\" SIZE=\"" + std::to_string(size) + "\" ENCODING=\"ISO-8859-1\"/>";
}

// The engine's surroundings for one test: red-first images, the font
// renderer, the log kept in a file for the checks on its lines, the sets to
// unload at the end and the count of tagged blocks that must come back.
struct EngineState {
  void begin(const std::string& logName) {
    live_ = base::testing::memLiveCount();
    txOptions(TX_OPT_ORDER, 1);
    ASSERT_EQ(ftInit(), 0);
    logPath_ = folder_.file(logName + ".txt");
    SYS_DbgLogFile(logPath_.c_str());
    SYS_DbgSetFlag(SYS_DBG_FILE);
  }
  void end() {
    for (SYS_List_p s : sets_) wdgUnload(s);
    sets_.clear();
    ftDone();
    txOptions(TX_OPT_ORDER, 0);
    base::testing::logReset();
    EXPECT_EQ(base::testing::memLiveCount(), live_) << "blocks left: newest " << base::testing::memNewestInfo();
  }
  std::string log() const {
    std::ifstream in(logPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  size_t live_ = 0;
  const quelltest::TempFolder folder_{quelltest::TempFolder::Cwd::keep};
  std::string logPath_;
  std::vector<SYS_List_p> sets_;
};

class Engine : public ::testing::Test, protected EngineState {
 protected:
  void SetUp() override { begin("widget_log"); }
  void TearDown() override { end(); }
  // Loads a description from text; the set is unloaded at the end.
  SYS_List_p load(const std::string& xml) {
    SYS_List_p set = wdgLoad(WDG_SOURCE_TEXT, xml.c_str());
    if (set) sets_.push_back(set);
    return set;
  }
  void unload(SYS_List_p set) {
    std::erase(sets_, set);
    wdgUnload(set);
  }
  static std::vector<widget_item_p> items(SYS_List_p set) {
    std::vector<widget_item_p> v;
    for (SYS_List_p n = set; n; n = n->next) v.push_back(static_cast<widget_item_p>(n->data));
    return v;
  }
};

}  // namespace wdgtest
