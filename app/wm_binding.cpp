// The production's binding of the window manager (see wm_binding.h).
#include "app/wm_binding.h"

#include <string>

#include "app/registry.h"
#include "platform/video/video.h"

void wmUnitInit() {
  if (wmInit() != 0) SYS_ErrorBox("WM initialization error.");
}

void wmUnitDone() { dmRestoreMode(); }

void SYS_ErrorBox(std::string_view text) {
  // The box takes a text of at most 254 characters and its zero byte.
  const std::string copy(text.substr(0, 254));
  vid::backend().messageBox("Error!", copy.c_str(), 0);
  SYS_LogLn(copy);
  SYS_Exit(0);
}

void wmUnitSetup() {
  // Every box from here on, the base library's too, goes through the video
  // layer (a real box, or standard error when unattended).
  vid::installMessageBoxHook();
  SYS_AddInitProc("Window manager ...", 1, wmUnitInit);
  SYS_AddExitProc("Uninit window manager ...", 1, wmUnitDone);
}
