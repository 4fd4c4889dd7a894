// The backend in use, the message box every part of the program shows, and
// the restore of a switched display mode on every way out of the process.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/posix/msgbox.h"
#include "platform/posix/signals.h"
#include "platform/posix/system.h"
#include "platform/video/video.h"

namespace vid {
namespace {

std::unique_ptr<Backend>& holder() {
  static std::unique_ptr<Backend> current;
  return current;
}

// A display mode outlives the process under X, so once one is applied every
// way out gives the desktop mode back: the normal end (atexit), the base
// library's quick exit and the fatal signals. Two of them can come at once
// on two threads (a terminate signal while the show ends, the music thread
// ending the show). For the normal end and the quick exit the mode to give
// back is claimed under a lock: the first restores it, and a second waits on
// the lock until that is done, then finds nothing left, so it neither
// restores again nor ends the process under the first. The lock is
// recursive for a way out taken again inside the restore. Both are
// constant-initialised and never destroyed, so they serve atexit too. A
// fault on the thread inside that restore ends the process at once
// (plat::RestoreInProgress): the watcher's restore would wait for the lock
// it holds.
std::atomic<bool> gModeToRestore{false};
std::recursive_mutex gRestoreLock;

void restoreNow() {
  std::lock_guard<std::recursive_mutex> g(gRestoreLock);
  const plat::RestoreInProgress marked;
  if (gModeToRestore.exchange(false)) backend().restoreMode();
}

// The fatal-signal restore runs on the signal watcher, never inside the
// handler, since it allocates and takes locks. The signalled thread may be
// stopped anywhere, even inside an X call with its connection's lock held,
// and a faulting one waits for this restore: so it takes neither the lock
// above nor SDL's connection, but the backend's restore from any thread.
// Giving the mode back twice (here and on a way out running meanwhile) sets
// the same desktop configuration twice. Only where the backend has no such
// restore (no RandR, another video driver) does it take the way of the
// others.
void restoreAfterSignal() {
  Backend* b = holder().get();
  if (b && b->restoreModeFromAnyThread()) return;
  restoreNow();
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

void guardModeOnExit() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::atexit(restoreNow);
    plat::addQuickExitHook(restoreNow);
    plat::restoreOnFatalSignal(restoreAfterSignal);
  });
  gModeToRestore.store(true);
}

void testing::restoreModeOnExit() { restoreNow(); }

}  // namespace vid
