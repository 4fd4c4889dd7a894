// The production's two dialogs on the widget engine: the configuration
// dialog ("cfg.xml": resolution, windowed play, vertical sync, silence; the
// texture quality is read from the description before it shows) and the
// message box ("msgbox.xml": one line of text and a close item). Their
// results land in the set-up's variables (app/setup.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "widget/widget.h"

// Starts the dialog engine once and loads the message box; 0. A call made
// while the first one runs (from the file-error callback) returns 0 at once.
int32_t appDialogInit();
// Runs the configuration dialog (with the option "default" only reads its
// initial states) and leaves the choices in the set-up's variables; 0. Quit
// or a closed dialog ends the process with code 0.
int32_t appConfigDialog();
// Shows the text (at most 255 characters) and returns when the box is
// closed; unattended it prints "<title>: <text>" to standard error and
// returns at once; 0.
int32_t appMessageBox(std::string_view text);
// The item callbacks of the two sets; 0.
int32_t appConfigOnItem(widget_item_p item, wm_event_t* event);
int32_t appMessageOnItem(widget_item_p item, wm_event_t* event);
