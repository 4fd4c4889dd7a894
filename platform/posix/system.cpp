// Memory facts from sysinfo and /proc/meminfo, the program path from
// /proc/self/exe, chdir, and the quick-exit hooks.
#include "platform/posix/system.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/posix/path.h"

namespace plat {

uint64_t memTotal() {
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return 0;
  return static_cast<uint64_t>(si.totalram) * si.mem_unit;
}

uint64_t memAvail() {
  // MemAvailable counts reclaimable caches too, as the other system's
  // "available physical memory" does; fall back to free RAM.
  if (FILE* f = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    unsigned long long kb = 0;
    bool found = false;
    while (std::fgets(line, sizeof line, f))
      if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
        found = true;
        break;
      }
    std::fclose(f);
    if (found) return static_cast<uint64_t>(kb) * 1024u;
  }
  struct sysinfo si {};
  if (sysinfo(&si) != 0) return 0;
  return static_cast<uint64_t>(si.freeram) * si.mem_unit;
}

std::string programPath() {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    if (buf.size() >= (1u << 16)) return {};
    buf.resize(buf.size() * 2);
  }
}

int changeDir(std::string_view path) {
  std::string sys = toSystemPath(path);
  return chdir(sys.c_str()) == 0 ? 0 : errno;
}

namespace {
constexpr int kMaxQuickExitHooks = 8;
// The hooks are guarded by one lock, which is also held while they run: two
// threads that end the process together run each hook once, and the second
// waits until the first has run them all, so the process does not end under
// a restore still in progress. The lock is recursive, for a hook that ends
// the process through here again. It is constant-initialised and never
// destroyed, so it serves a quick exit at any point of the process's life.
std::recursive_mutex gQuickExitLock;
void (*gQuickExitHooks[kMaxQuickExitHooks])() = {};
int gQuickExitHookCount = 0;
}  // namespace

void addQuickExitHook(void (*hook)()) {
  std::lock_guard<std::recursive_mutex> g(gQuickExitLock);
  if (!hook || gQuickExitHookCount >= kMaxQuickExitHooks) return;
  for (int i = 0; i < gQuickExitHookCount; ++i)
    if (gQuickExitHooks[i] == hook) return;
  gQuickExitHooks[gQuickExitHookCount++] = hook;
}

void runQuickExitHooks() {
  // Each hook runs once even if it ends the process through here again.
  std::lock_guard<std::recursive_mutex> g(gQuickExitLock);
  while (gQuickExitHookCount > 0) gQuickExitHooks[--gQuickExitHookCount]();
}

}  // namespace plat
