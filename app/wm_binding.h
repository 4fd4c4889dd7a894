// The production's binding of the window manager: the shared records under
// the production's pointer names, the window manager's start in registry
// slot 1, and the fatal start-up error box.
#pragma once

#include <string_view>

#include "wm/wm.h"

using wm_videomode_p = wm_videomode_t*;
using wm_mouse_p = wm_mouse_t*;
using wm_key_p = wm_key_t*;
using wm_conf_p = wm_conf_t*;
using wm_event_p = wm_event_t*;

// Start procedure of slot 1 ("Window manager ..."): wmInit, and the error box
// "WM initialization error." when it fails; when it failed for want of a
// display, the box names what is missing (vid::kNoDisplayText) and the
// process ends with 1.
void wmUnitInit();
// Stop procedure of slot 1 ("Uninit window manager ..."): the window manager
// stays up, but a display mode it switched is given back, since a mode
// change outlives the process.
void wmUnitDone();
// Shows text (cut to 254 characters) in a box captioned "Error!", logs it
// and ends the process through SYS_Exit(0).
[[noreturn]] void SYS_ErrorBox(std::string_view text);
// The unit's part of the process start: registers slot 1.
void wmUnitSetup();
