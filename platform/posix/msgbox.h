// The message-box hook. The base library shows its few boxes through it; by
// default it prints the caption and the text to standard error and answers
// OK at once, and the video layer installs a real box when it starts.
#pragma once

#include <cstdint>

namespace plat {

// Icons of a box.
enum : int32_t { kBoxPlain = 0, kBoxInfo = 1, kBoxWarning = 2, kBoxError = 3 };
// The answer of a box.
enum : int32_t { kBoxOk = 1 };

using MessageBoxFn = int32_t (*)(const char* caption, const char* text, int32_t icon);

// Shows a box through the installed hook and returns its answer.
int32_t messageBox(const char* caption, const char* text, int32_t icon);

// Installs a hook (null restores the default) and returns the one before.
MessageBoxFn setMessageBoxHook(MessageBoxFn fn);

// The default hook: "caption: text" and a line end on standard error.
int32_t messageBoxStderr(const char* caption, const char* text, int32_t icon);

}  // namespace plat
