// The file layer's edge: open, read, write and close through whichever
// handler has a path (loose files, then mounted folders, then mounted
// archives), and the path functions: special folders, folder creation and
// wildcard listing.
#include <fnmatch.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <unordered_set>

#include "base/file_handlers.h"
#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_str.h"
#include "platform/posix/fs.h"
#include "platform/posix/system.h"

namespace base::file {

const SYS_FileHandler_t* const handlers[] = {&regularHandler, &dirPackHandler, &packHandler, nullptr};

namespace {

// Every open file. A call with a record that is not here (closed, released
// by a stop, or never opened) is refused without reading it. The player
// thread reads and seeks while the main thread opens and closes, so the set
// has a lock of its own; both live as long as the process.
std::mutex gOpenLock;
std::unordered_set<SYS_File_p>& openSet() {
  static std::unordered_set<SYS_File_p> set;
  return set;
}

bool held(SYS_File_p f) {
  std::lock_guard<std::mutex> g(gOpenLock);
  return f && openSet().count(f) != 0;
}

// Takes a record off the set; false when it was not there.
bool forget(SYS_File_p f) {
  std::lock_guard<std::mutex> g(gOpenLock);
  return openSet().erase(f) != 0;
}

// The per-user folder name of path kind 3; the caller of
// SYS_PathSetHomeBase keeps the text alive.
const char* homeBase = ".quell";

const SYS_FileHandler_t* handlerFor(const char* path) {
  for (const SYS_FileHandler_t* const* h = handlers; *h; ++h)
    if ((*h)->exist && (*h)->exist(path) == 0) return *h;
  return nullptr;
}

// The first of the named environment variables that is set and not empty.
const char* firstEnv(std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (const char* v = std::getenv(n); v && *v) return v;
  return nullptr;
}

// A program path that tests put in place of the running executable's.
bool gProgramOverridden = false;
std::string gProgramOverride;

// The folder of the running executable, with backslashes: a program started
// by name through PATH or through a symbolic link still finds the files
// beside it. Only when the system cannot say does the first word of the
// command line stand in; "." when that has no folder either.
std::string programFolder() {
  std::string exe = gProgramOverridden ? gProgramOverride : plat::programPath();
  if (exe.empty()) {
    const char* arg0 = base::cfgWord(0);
    exe = arg0 ? arg0 : "";
  }
  std::string path = backslashed(exe);
  size_t cut = path.rfind('\\');
  return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

std::string homeFolder() {
  const char* v = firstEnv({"HOME", "HOMEDRIVE", "HOMEPATH", "USERPROFILE"});
  std::string home = backslashed(v ? v : "");
  if (!v || home == "\\") return programFolder();
  return home;
}

// A tracked copy of text, or null with error 5.
char* trackedText(const std::string& text, const char* desc) {
  auto* out = static_cast<char*>(SYS_MEM_GET(text.size() + 1, desc));
  if (!out) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  std::memcpy(out, text.data(), text.size());
  return out;
}

void freeGlob(SYS_Glob_p& g) {
  if (!g) return;
  for (int32_t i = 0; g->names && i < g->count; ++i) SYS_MEM_FREE(g->names[i]);
  SYS_MEM_FREE(g->names);
  SYS_MEM_FREE(g);
}

bool noHandle(SYS_File_p f) { return !held(f) || !f->handle; }

}  // namespace

std::optional<std::vector<std::string>> globNames(std::string_view pattern, std::string* base) {
  std::string pat = backslashed(pattern);
  size_t cut = pat.rfind('\\');
  std::string dir = cut == std::string::npos ? "." : pat.substr(0, cut);
  if (cut == 0) dir = "\\";
  *base = cut == std::string::npos ? "" : pat.substr(0, cut + 1);
  std::string leaf = cut == std::string::npos ? pat : pat.substr(cut + 1);
  if (leaf == "*.*") leaf = "*";  // the system's "every name", dotted or not
  if (leaf.empty()) return std::nullopt;
  auto names = plat::listDir(dir);
  if (!names) return std::nullopt;
  std::vector<std::string> out;
  for (std::string& n : *names)
    if (fnmatch(leaf.c_str(), n.c_str(), 0) == 0) out.push_back(std::move(n));
  return out;
}

}  // namespace base::file

using namespace base::file;

static int32_t packOpenAny(const char* path) {
  for (const SYS_FileHandler_t* const* h = handlers; *h; ++h) {
    if ((*h)->packOpen && (*h)->packOpen(path) == 0) return 0;
    // A handler that had the path but ran out of memory says so.
    if (errPeekLastError() == SYS_ERR_NOMEM) return -1;
  }
  errSetLastError(SYS_ERR_UNSUPPORTED);
  return -1;
}

int32_t SYS_FilePackOpen(const char* path) {
  errClear();
  return base::orNoMem(-1, [&] { return packOpenAny(path); });
}


static SYS_File_p fileOpen(const char* path, int32_t flags) {
  if (!path) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  SYS_DbgMessage(2 * sysDbg.file, "[file][%s:%d:%s()] opening %s...\n", SYS_POS, path);
  const SYS_FileHandler_t* handler = handlerFor(path);
  if (!handler) {
    if (!(flags & SYS_FILE_WRITE)) {
      errSetLastErrorEx(SYS_ERR_UNSUPPORTED, path);
      return nullptr;
    }
    handler = &regularHandler;
  }
  auto* f = static_cast<SYS_File_p>(SYS_MEM_GET(sizeof(SYS_File_t), "SYS_FileOpen"));
  char* copy = f ? SYS_STRDUP(path) : nullptr;
  if (!copy) {
    SYS_MEM_FREE(f);
    errSetLastErrorEx(SYS_ERR_NOMEM, path);
    return nullptr;
  }
  f->path = copy;
  f->flags = flags;
  f->handler = handler;
#define SYS_FILE_COPY_SLOT(name, ret, args) f->name = handler->name;
  SYS_FILE_SLOTS(SYS_FILE_COPY_SLOT)
#undef SYS_FILE_COPY_SLOT
  int32_t opened = -1;
  if (!base::completes([&] { opened = handler->open(f); })) errSetLastError(SYS_ERR_NOMEM);
  if (opened == 0) {
    try {
      std::lock_guard<std::mutex> g(gOpenLock);
      openSet().insert(f);
      return f;
    } catch (const std::bad_alloc&) {
      if (f->close) f->close(f);
      errSetLastError(SYS_ERR_NOMEM);
    }
  }
  int32_t code = errGetLastError();
  SYS_MEM_FREE(f->path);
  SYS_MEM_FREE(f);
  errSetLastErrorEx(code, path);
  return nullptr;
}

SYS_File_p SYS_FileOpen(const char* path, int32_t flags) {
  errClear();
  return base::orNoMem<SYS_File_p>(nullptr, [&] { return fileOpen(path, flags); });
}

int32_t SYS_FileSeek(SYS_File_p f, int32_t offset) {
  errClear();
  if (noHandle(f)) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  return f->seek(f, offset);
}

// The pass-through calls check only what would otherwise crash: a null,
// closed or unknown file gives error 10.
int32_t SYS_FileRead(SYS_File_p f, void* buf, int32_t count) {
  if (noHandle(f)) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  return f->read(f, buf, count);
}

char* SYS_FileGetStr(SYS_File_p f, char* buf, int32_t size) {
  if (noHandle(f)) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  return f->gets(f, buf, size);
}

int32_t SYS_FileWrite(SYS_File_p f, const void* buf, int32_t count) {
  if (noHandle(f)) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  return f->write(f, buf, count);
}

int32_t SYS_FileEof(SYS_File_p f) {
  if (noHandle(f)) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  return f->eof(f);
}

int32_t SYS_FileTell(SYS_File_p f) {
  if (noHandle(f)) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  return f->tell(f);
}

int32_t SYS_FilePutStr(SYS_File_p f, const char* fmt, ...) {
  errClear();
  if (noHandle(f) || !fmt) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  char text[2048];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  return f->puts(f, text);
}

int32_t SYS_FileClose(SYS_File_p f) {
  errClear();
  if (!forget(f)) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  // The close slot flushes what a stream still buffers: a write that fails
  // only then is this call's failure.
  int32_t rc = f->close ? f->close(f) : 0;
  SYS_MEM_FREE(f->path);
  SYS_MEM_FREE(f);
  if (rc != 0) {
    if (errPeekLastError() == SYS_ERR_NONE) errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  return 0;
}

// Out of memory, a path counts as not there (error 5).
static const SYS_FileHandler_t* handlerOrNoMem(const char* path) {
  return base::orNoMem<const SYS_FileHandler_t*>(nullptr, [&] { return handlerFor(path); });
}

int32_t SYS_FileExist(const char* path) {
  errClear();
  if (handlerOrNoMem(path)) {
    errClear();
    return 0;
  }
  if (errPeekLastError() != SYS_ERR_NOMEM) errSetLastError(SYS_ERR_NOTFOUND);
  return -1;
}

int32_t SYS_FileSize(const char* path) {
  errClear();
  if (const SYS_FileHandler_t* h = handlerOrNoMem(path)) {
    errClear();
    return base::orNoMem(-1, [&] { return h->size(path); });
  }
  if (errPeekLastError() != SYS_ERR_NOMEM) errSetLastError(SYS_ERR_NOTFOUND);
  return -1;
}

// Closes every open file that keep(f) does not hold back, one at a time
// (the stop allocates nothing).
static void closeOpenFiles(bool (*keep)(SYS_File_p)) {
  for (;;) {
    SYS_File_p f = nullptr;
    {
      std::lock_guard<std::mutex> g(gOpenLock);
      for (SYS_File_p open : openSet())
        if (!keep || !keep(open)) {
          f = open;
          break;
        }
    }
    if (!f) return;
    SYS_FileClose(f);
  }
}

// The stop releases what the layer holds, so that the release of every
// block that follows leaves no list or mount pointing into freed memory, and
// a new start begins as clean as the first. Files still open are closed
// first (which writes out what a stream still buffers): an open entry of an
// archive reaches into its mount's records, so it must go before the mounts
// do. Then the mounts go, closing their archives, and then whatever is left.
int32_t SYS_FileDone() {
  errClear();
  closeOpenFiles(packArchive);
  dirPackReset();
  packReset();
  closeOpenFiles(nullptr);
  errClear();
  return 0;
}

const char* SYS_PathSetHomeBase(const char* name) {
  homeBase = name;
  return homeBase;
}

static char* pathGet(int32_t kind, const char* name) {
  if (kind == SYS_PATH_NONE) return nullptr;
  std::string leaf = name ? name : "";
  std::string out;
  const char* desc = nullptr;
  switch (kind) {
    case SYS_PATH_SYSTEM:
      out = programFolder() + "\\" + leaf;
      desc = "SYS_PathGet: system_dir";
      break;
    case SYS_PATH_HOME:
      out = homeFolder() + "\\" + leaf;
      desc = "SYS_PathGet: home_dir";
      break;
    case SYS_PATH_HOMECFG:
      out = homeFolder() + "\\" + (homeBase ? homeBase : "") + "\\config\\" + leaf;
      desc = "SYS_PathGet: home_cfgdir";
      break;
    case SYS_PATH_DESKTOP: {
      const char* xdg = firstEnv({"XDG_DESKTOP_DIR"});
      out = (xdg ? backslashed(xdg) : homeFolder() + "\\Desktop") + "\\" + leaf;
      desc = "SYS_PathGet: home_cfgdir";
      break;
    }
    case SYS_PATH_TMP: {
      const char* tmp = firstEnv({"TEMP", "TMPDIR"});
      out = std::string(tmp ? tmp : "/tmp") + "\\" + leaf;
      desc = "SYS_PathGet: tmp";
      break;
    }
    default:
      errSetLastError(SYS_ERR_ARG);
      return nullptr;
  }
  return trackedText(backslashed(out), desc);
}

char* SYS_PathGet(int32_t kind, const char* name) {
  errClear();
  return base::orNoMem<char*>(nullptr, [&] { return pathGet(kind, name); });
}

int32_t SYS_MkDir(const char* path) {
  if (!path || !*path) return 1;
  int err = plat::makeDir(path);
  if (err == 0) return 0;
  if (err != ENOENT && err != ENOTDIR) return 1;
  std::string parent = backslashed(path);
  size_t cut = parent.rfind('\\');
  if (cut == std::string::npos || cut == 0) return 1;
  parent.resize(cut);
  SYS_MkDir(parent.c_str());
  return plat::makeDir(path) == 0 ? 0 : 1;
}

int32_t SYS_Glob(const char* pattern, SYS_Glob_pp result) {
  errClear();
  if (result) *result = nullptr;
  if (!pattern || !*pattern || !result) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  auto* g = static_cast<SYS_Glob_p>(SYS_MEM_GET(sizeof(SYS_Glob_t), "SYS_Glob: glob"));
  if (!g) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  std::string filter, base;
  std::optional<std::vector<std::string>> names;
  // The filter line is written here, between the two steps: a line written
  // inside a lambda would not name this routine.
  const bool filtered = base::completes([&] { filter = backslashed(pattern); });
  if (filtered) SYS_DbgMessage(2 * sysDbg.file, "[file][%s:%d:%s()] [glob] filter: %s\n", SYS_POS, filter.c_str());
  if (!filtered || !base::completes([&] { names = globNames(filter, &base); })) {
    freeGlob(g);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  if (!names || names->empty()) {
    SYS_DbgMessage(2 * sysDbg.file, "[file][%s:%d:%s()] [glob] !!! FindFirstFile returned with NULL.\n",
                   SYS_POS);
    *result = g;
    return 0;
  }
  SYS_DbgMessage(2 * sysDbg.file, "[file][%s:%d:%s()] [glob] %d file(s) found.\n", SYS_POS,
                 int32_t(names->size()));
  g->names = static_cast<char**>(SYS_MEM_GET(names->size() * sizeof(char*), "SYS_Glob: list"));
  if (!g->names) {
    freeGlob(g);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  SYS_DbgMessage(2 * sysDbg.file, "[file][%s:%d:%s()] [glob] base: %s\n", SYS_POS, base.c_str());
  for (const std::string& n : *names) {
    char* full = static_cast<char*>(SYS_MEM_GET(base.size() + n.size() + 1, "e!"));
    if (!full) {
      freeGlob(g);
      errSetLastError(SYS_ERR_NOMEM);
      return -1;
    }
    std::memcpy(full, base.data(), base.size());
    std::memcpy(full + base.size(), n.data(), n.size());
    g->names[g->count] = full;
    SYS_DbgMessage(2 * sysDbg.file, "[file][%s:%d:%s()] [glob] entry %d: %s\n", SYS_POS, g->count, full);
    ++g->count;
  }
  *result = g;
  return 0;
}

int32_t SYS_GlobFree(SYS_Glob_pp glob) {
  errClear();
  if (!glob || !*glob) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  freeGlob(*glob);
  *glob = nullptr;
  return 0;
}

void base::testing::programPathOverride(const char* path) {
  gProgramOverridden = path != nullptr;
  gProgramOverride = path ? path : "";
}

void base::testing::fileReset() {
  dirPackReset();
  packReset();
  homeBase = ".quell";
}
