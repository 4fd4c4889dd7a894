// The production's window-manager binding: slot 1 of the registry, the
// start-up error box under the non-interactive switch (it prints, logs the
// text and exits 0 without waiting), and a failing window-manager start.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "app/registry.h"
#include "app/wm_binding.h"
#include "base/base.h"
#include "tests/base/temp_folder.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(WmBinding, SetupRegistersSlotOne) {
  app::testing::registryReset();
  wmUnitSetup();
  EXPECT_EQ(app::initProc(1).active, 1);
  EXPECT_EQ(app::initProc(1).name, "Window manager ...");
  EXPECT_EQ(app::initProc(1).proc, wmUnitInit);
  EXPECT_EQ(app::exitProc(1).active, 1);
  EXPECT_EQ(app::exitProc(1).name, "Uninit window manager ...");
  EXPECT_EQ(app::exitProc(1).proc, wmUnitDone);
  app::testing::registryReset();
}

TEST(WmBinding, ErrorBoxPrintsLogsAndExitsZeroWithoutWaiting) {
  // Forked, not run again: the child must use the parent's log name.
  GTEST_FLAG_SET(death_test_style, "fast");
  const quelltest::TempFolder folder(quelltest::TempFolder::Cwd::keep);
  const std::string path = folder.file("box.log");
  EXPECT_EXIT(
      {
        setenv("QUELL_MSGBOX", "stderr", 1);
        SYS_DbgLogFile(path.c_str());
        SYS_DbgSetFlag(SYS_DBG_FILE);
        SYS_ErrorBox("Unable to create window.");
      },
      ::testing::ExitedWithCode(0), "Error!: Unable to create window\\.");
  EXPECT_NE(readFile(path).find("Unable to create window."), std::string::npos);
}

TEST(WmBinding, ErrorBoxCutsTheTextTo254Characters) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::string text = std::string(254, 'a') + "TAIL";
  EXPECT_EXIT(
      {
        setenv("QUELL_MSGBOX", "stderr", 1);
        SYS_ErrorBox(text);
      },
      ::testing::ExitedWithCode(0), "Error!: a{254}\n");
}

TEST(WmBinding, FailingStartShowsTheInitializationErrorBox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Without a display no window can be made, so the start fails after the
  // OpenGL library loaded; the box then prints to standard error.
  EXPECT_EXIT(
      {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        setenv("SDL_VIDEODRIVER", "x11", 1);
        wmUnitInit();
        std::_Exit(3);
      },
      ::testing::ExitedWithCode(0), "Error!: WM initialization error\\.");
}

}  // namespace
