// The message-box hook and its standard-error default.
#include "platform/posix/msgbox.h"

#include <atomic>
#include <cstdio>

namespace plat {

namespace {
std::atomic<MessageBoxFn> gHook{nullptr};
}

int32_t messageBoxStderr(const char* caption, const char* text, int32_t) {
  std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
  std::fflush(stderr);
  return kBoxOk;
}

int32_t messageBox(const char* caption, const char* text, int32_t icon) {
  MessageBoxFn fn = gHook.load();
  // The hook is read once above, so a change from another thread cannot make it null between test
  // and call.
  return (fn ? fn : messageBoxStderr)(caption, text, icon);
}

MessageBoxFn setMessageBoxHook(MessageBoxFn fn) {
  MessageBoxFn old = gHook.exchange(fn);
  // A null slot stands for the default, so the result is callable and can be handed back to
  // restore it.
  return old ? old : messageBoxStderr;
}

}  // namespace plat
