// The backend in use and the message box every part of the program shows.
#include <cstdlib>
#include <cstring>

#include "platform/posix/msgbox.h"
#include "platform/video/video.h"

namespace vid {
namespace {

std::unique_ptr<Backend>& holder() {
  static std::unique_ptr<Backend> current;
  return current;
}

int32_t boxHook(const char* caption, const char* text, int32_t icon) {
  backend().messageBox(caption, text, icon);
  return plat::kBoxOk;
}

}  // namespace

Backend& backend() {
  auto& b = holder();
  if (!b) b = makeSdlBackend();
  return *b;
}

std::unique_ptr<Backend> setBackend(std::unique_ptr<Backend> next) {
  auto old = std::move(holder());
  holder() = std::move(next);
  return old;
}

bool messageBoxToStderr() {
  const char* mode = std::getenv("QUELL_MSGBOX");
  if (mode && std::strcmp(mode, "stderr") == 0) return true;
  const char* display = std::getenv("DISPLAY");
  return !display || !*display;
}

void printMessageBox(const char* caption, const char* text) {
  plat::messageBoxStderr(caption, text, plat::kBoxPlain);
}

bool hasExtension(std::string_view list, std::string_view name) {
  if (name.empty()) return false;
  size_t pos = 0;
  while ((pos = list.find(name, pos)) != std::string_view::npos) {
    size_t end = pos + name.size();
    if ((pos == 0 || list[pos - 1] == ' ') && (end == list.size() || list[end] == ' ')) return true;
    pos = end;
  }
  return false;
}

void installMessageBoxHook() { plat::setMessageBoxHook(boxHook); }

}  // namespace vid
