// The production's binding of the window manager (see wm_binding.h).
#include "app/wm_binding.h"

#include <string>

#include "app/registry.h"
#include "platform/video/video.h"

namespace {

// The fatal box: the text (at most 254 characters and its zero byte) in a box
// captioned "Error!", the same text as a log line, then the process ends
// through SYS_Exit with the code.
[[noreturn]] void errorBoxExit(std::string_view text, uint8_t code) {
  const std::string copy(text.substr(0, 254));
  vid::backend().messageBox("Error!", copy.c_str(), 0);
  SYS_LogLn(copy);
  SYS_Exit(code);
}

}  // namespace

void wmUnitInit() {
  if (wmInit() == 0) return;
  // No display at all is the viewer's to mend, not a fault of the program:
  // it is named, and the process ends with 1 so a script sees it.
  if (vid::backend().displayMissing()) errorBoxExit(vid::kNoDisplayText, 1);
  SYS_ErrorBox("WM initialization error.");
}

void wmUnitDone() { dmRestoreMode(); }

void SYS_ErrorBox(std::string_view text) { errorBoxExit(text, 0); }

void wmUnitSetup() {
  // Every box from here on, the base library's too, goes through the video
  // layer (a real box, or standard error when unattended).
  vid::installMessageBoxHook();
  SYS_AddInitProc("Window manager ...", 1, wmUnitInit);
  SYS_AddExitProc("Uninit window manager ...", 1, wmUnitDone);
}
