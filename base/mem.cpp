// Tagged memory.
//
// Every block is a header followed by the caller's zeroed bytes. The headers
// form one doubly linked list of the live blocks, newest first, which the
// leak report walks. A set of the live headers, kept beside the list, tells
// a real block from a pointer that was already given back or never came from
// here, so a double or bad free is reported without reading released
// memory. The last released headers are remembered by address and info text
// so that such a report can still say where the block came from.
//
// The list is also reached from the music player's thread, so it is guarded
// by one lock (MemListLock).
#include <array>
#include <charconv>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <new>
#include <unordered_set>

#include "base/internal.h"
#include "base/sys_main.h"
#include "base/sys_cfg.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_time.h"
#include "base/testing.h"
#include "platform/posix/fs.h"
#include "platform/posix/msgbox.h"
#include "platform/posix/system.h"

namespace base {
namespace {

// Process-wide objects that must outlive every static destructor that might
// still free a block: built once, never destroyed.
template <class T>
class NoDestroy {
 public:
  NoDestroy() { ::new (static_cast<void*>(buf_)) T(); }
  T& get() { return *std::launder(reinterpret_cast<T*>(buf_)); }

 private:
  alignas(T) unsigned char buf_[sizeof(T)];
};

std::recursive_mutex& listMutex() {
  static NoDestroy<std::recursive_mutex> m;
  return m.get();
}

struct Released {
  const SYS_MemHeader_t* header = nullptr;
  char info[sizeof(SYS_MemHeader_t::info)] = "";
};

struct State {
  SYS_MemHeader_t* head = nullptr;
  std::unordered_set<const SYS_MemHeader_t*> live;
  std::array<Released, 256> released{};
  size_t releasedNext = 0;
};

State& state() {
  static NoDestroy<State> s;
  return s.get();
}

// Whole releases so far (SYS_MemDone); read without the list's lock.
std::atomic<uint32_t> gReleases{0};

// Options, read by SYS_MemInit.
bool gLogAlloc = false;
bool gLeakReport = false;
bool gFatalBadFree = false;
// The report's name ("mf") is the memory manager's own bookkeeping, so it
// is kept outside the tracked blocks the report lists.
std::string gLeakFile;

constexpr const char* kDefaultLeakFile = "debug.memleaks";

// Allocations left before the test-only failure; 0: none is planned.
std::atomic<uint32_t> gFailCountdown{0};

bool plannedFailure() {
  uint32_t n = gFailCountdown.load(std::memory_order_relaxed);
  while (n > 0 && !gFailCountdown.compare_exchange_weak(n, n - 1)) {
  }
  return n == 1;
}

SYS_MemHeader_t* headerOf(const void* p) {
  return reinterpret_cast<SYS_MemHeader_t*>(const_cast<unsigned char*>(static_cast<const unsigned char*>(p))) - 1;
}

// Takes a live header out of the list and the set (list lock held).
void unlink(State& s, SYS_MemHeader_t* h) {
  if (h->newer) h->newer->older = h->older;
  if (h->older) h->older->newer = h->newer;
  if (s.head == h) s.head = h->older;
  s.live.erase(h);
}

// Gives a live block back and remembers it (list lock held).
void release(State& s, SYS_MemHeader_t* h) {
  unlink(s, h);
  Released& r = s.released[s.releasedNext];
  s.releasedNext = (s.releasedNext + 1) % s.released.size();
  r.header = h;
  std::memcpy(r.info, h->info, sizeof r.info);
  h->magic = 0;
  std::free(h);
}

enum class Kind { live, corrupt, foreign };

struct Check {
  Kind kind;
  uint32_t word;  // what stands where the magic belongs, as far as it is known
  char info[sizeof(SYS_MemHeader_t::info)];
};

// Classifies a header without reading memory that is not ours (lock held).
Check classify(State& s, const SYS_MemHeader_t* h) {
  Check c{Kind::foreign, 0, ""};
  if (s.live.count(h)) {
    c.word = h->magic;
    std::memcpy(c.info, h->info, sizeof c.info);
    c.info[sizeof c.info - 1] = 0;
    c.kind = h->magic == SYS_MEM_MAGIC ? Kind::live : Kind::corrupt;
    return c;
  }
  // A block given back earlier: its magic was cleared on release. An address
  // can be given out and back more than once; the latest release counts.
  const size_t n = s.released.size();
  for (size_t i = 1; i <= n; ++i) {
    const Released& r = s.released[(s.releasedNext + n - i) % n];
    if (r.header == h) {
      std::memcpy(c.info, r.info, sizeof c.info);
      break;
    }
  }
  return c;
}

void reportBadFree(const SYS_MemHeader_t* h, const Check& c, const char* file, int32_t line) {
  SYS_DbgPrintf(0,
                "\n!!! Already released or corrupted memory area: %p\n!!!  - data: 0x%08x\n"
                "!!!  - SYS_MemFree position: [%s:%d]\n!!!  - SYS_MemGet info: '%s'\n\n",
                static_cast<const void*>(h), c.word, file ? file : "", line, c.info);
  if (gFatalBadFree) {
    plat::messageBox("error...", "Memory handler already released, or corrupted.", plat::kBoxError);
    quickExit(1);
  }
}

uint32_t clampU32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// A file name made from a block's info text: only letters, digits, ".", "-"
// and "_" stay (so it can name no other folder), and it does not begin with
// a dot.
std::string dumpFileName(const char* info) {
  std::string name;
  for (const char* p = info; *p; ++p) {
    unsigned char ch = static_cast<unsigned char>(*p);
    bool safe = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                ch == '.' || ch == '-' || ch == '_';
    name += safe ? static_cast<char>(ch) : '_';
  }
  if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
  name += ".memdump";
  if (name.size() > 255) name.resize(255);
  return name;
}

}  // namespace

MemListLock::MemListLock() { listMutex().lock(); }
MemListLock::~MemListLock() { listMutex().unlock(); }

uint32_t memReleaseCount() { return gReleases.load(std::memory_order_acquire); }

namespace testing {
size_t memLiveCount() {
  MemListLock lock;
  return state().live.size();
}
const char* memNewestInfo() {
  MemListLock lock;
  return state().head ? state().head->info : nullptr;
}
uint32_t memFailAfter(uint32_t n) { return gFailCountdown.exchange(n); }
void memResetOptions() {
  gLogAlloc = gLeakReport = gFatalBadFree = false;
  gLeakFile.clear();
}
}  // namespace testing

}  // namespace base

namespace base {
namespace {
// Texts and a decimal written one after another into a buffer, as snprintf
// writes them: cut to the buffer's size less one and ended by a NUL. Every
// tagged block formats its info text so, and snprintf's reading of the
// format and measuring of each whole text (a copied text can be long) cost
// more than the rest of an allocation.
class CutText {
 public:
  CutText(char* out, size_t size) : out_(out), left_(size - 1) { *out_ = '\0'; }
  CutText& operator<<(const char* text) {
    const size_t n = strnlen(text, left_);
    std::memcpy(out_, text, n);
    out_ += n;
    left_ -= n;
    *out_ = '\0';
    return *this;
  }
  CutText& operator<<(int32_t value) {
    char digits[12];
    *std::to_chars(digits, digits + sizeof digits - 1, value).ptr = '\0';
    return *this << digits;
  }

 private:
  char* out_;
  size_t left_;
};

// A tagged block of size bytes, zeroed or left as malloc gave it.
void* getBlock(size_t size, const char* file, int32_t line, const char* desc, bool zeroed) {
  if (size == 0 || size > 0xFFFFFFFFu - sizeof(SYS_MemHeader_t) || plannedFailure()) return nullptr;
  const size_t total = sizeof(SYS_MemHeader_t) + size;
  auto* h = static_cast<SYS_MemHeader_t*>(zeroed ? std::calloc(1, total) : std::malloc(total));
  if (!h) return nullptr;
  if (!zeroed) std::memset(h, 0, sizeof *h);
  h->magic = SYS_MEM_MAGIC;
  h->size = static_cast<uint32_t>(size);
  CutText(h->info, sizeof h->info) << "[" << (file ? file : "") << ":" << line << "] " << (desc ? desc : "");
  {
    MemListLock lock;
    State& s = state();
    try {
      s.live.insert(h);
    } catch (const std::bad_alloc&) {
      std::free(h);
      return nullptr;
    }
    h->older = s.head;
    if (s.head) s.head->newer = h;
    s.head = h;
  }
  if (gLogAlloc)
    SYS_DbgMessage(SYS_LOG_NORMAL, "[mem][%s:%d:%s()]  - allocated: %p '%s'\n", __FILE__, __LINE__,
                   "_SYS_MemGet", static_cast<void*>(h), desc ? desc : "");
  return h + 1;
}
}  // namespace
}  // namespace base

void* _SYS_MemGet(size_t size, const char* file, int32_t line, const char* desc) {
  return base::getBlock(size, file, line, desc, true);
}

void* _SYS_MemGetRaw(size_t size, const char* file, int32_t line, const char* desc) {
  return base::getBlock(size, file, line, desc, false);
}

int32_t _SYS_MemFree(void** pp, const char* file, int32_t line) {
  using namespace base;
  if (!pp || !*pp) return 0;
  SYS_MemHeader_t* h = headerOf(*pp);
  Check c;
  {
    MemListLock lock;
    State& s = state();
    c = classify(s, h);
    if (c.kind == Kind::live) {
      release(s, h);
      *pp = nullptr;
      return 0;
    }
  }
  reportBadFree(h, c, file, line);
  return 0;
}

void* _SYS_MemRealloc(void** pp, size_t size, const char* file, int32_t line, const char* desc) {
  using namespace base;
  if (!pp) return nullptr;
  if (size == 0) {
    _SYS_MemFree(pp, file, line);
    return nullptr;
  }
  if (!*pp) {
    *pp = _SYS_MemGet(size, file, line, desc);
    return *pp;
  }
  SYS_MemHeader_t* old = headerOf(*pp);
  uint32_t oldSize = 0;
  {
    MemListLock lock;
    Check c = classify(state(), old);
    if (c.kind != Kind::live) {
      // Its bytes are not ours to copy: report it and leave everything as it was.
      reportBadFree(old, c, file, line);
      return nullptr;
    }
    oldSize = old->size;
  }
  void* fresh = _SYS_MemGet(size, file, line, desc);
  if (!fresh) return nullptr;
  std::memcpy(fresh, *pp, oldSize < size ? oldSize : size);
  _SYS_MemFree(pp, file, line);
  *pp = fresh;
  return fresh;
}

char* _SYS_StrDup(const char* text, const char* file, int32_t line) {
  if (!text) return nullptr;
  char desc[83];  // "StrDup: " and the text, cut to 82 characters
  base::CutText(desc, sizeof desc) << "StrDup: " << text;
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(_SYS_MemGet(n, file, line, desc));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

int32_t SYS_MemSize(const void* p) {
  using namespace base;
  errClear();
  if (p) {
    MemListLock lock;
    const SYS_MemHeader_t* h = headerOf(p);
    if (classify(state(), h).kind == Kind::live) return static_cast<int32_t>(h->size);
  }
  errSetLastError(SYS_ERR_ARG);
  return -1;
}

uint32_t SYS_MemTotal() {
  errClear();
  return base::clampU32(plat::memTotal());
}

uint32_t SYS_MemAvail() {
  errClear();
  return base::clampU32(plat::memAvail());
}

int32_t SYS_MemDump(const void* p) {
  using namespace base;
  errClear();
  std::string name;
  uint32_t size = 0;
  {
    MemListLock lock;
    const SYS_MemHeader_t* h = p ? headerOf(p) : nullptr;
    if (!h || classify(state(), h).kind != Kind::live) {
      errSetLastError(SYS_ERR_ARG);
      return -1;
    }
    name = dumpFileName(h->info);
    size = h->size;
  }
  FILE* f = plat::openStream(name, "wb");
  if (!f) {
    errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  bool written = std::fwrite(p, 1, size, f) == size;
  if (std::fclose(f) != 0) written = false;
  if (!written) {
    errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  return 0;
}

int32_t SYS_MemInfo(const char* file) {
  using namespace base;
  errClear();
  const char* name = file ? file : kDefaultLeakFile;
  SYS_DbgMessage(SYS_LOG_NORMAL, "[mem][%s:%d:%s()] dump allocation list to '%s'.\n", SYS_POS, name);
  FILE* f = plat::openStream(name, "wt+");
  if (!f) {
    errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  // Every write is checked: a report that did not reach the disk is a failure.
  bool written = true;
  auto put = [&](const char* fmt, auto... args) {
    if (std::fprintf(f, fmt, args...) < 0) written = false;
  };
  put("%s", "\n--- Quellory memory manager\n");
  char ts[32];
  timeStamp(ts, sizeof ts);
  put("--- started : %s\n", ts);
  put("%s", "\n");
  uint32_t total = 0;
  {
    MemListLock lock;
    const SYS_MemHeader_t* h = state().head;
    if (!h) {
      put("%s", "No memory allocated.\n");
    } else {
      put("%s", "Unreleased memory:\n\n");
      for (; h; h = h->older) {
        put("%s -> %d bytes\n", h->info, static_cast<int>(h->size));
        total += h->size;
      }
    }
  }
  put("\n\nTotal: %u bytes\n---\n", total);
  if (std::fclose(f) != 0) written = false;
  if (!written) {
    errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  return 0;
}

int32_t SYS_MemInit() {
  using namespace base;
  gLogAlloc = SYS_CfgFlag("debug-memalloc");
  gLeakReport = SYS_CfgFlag("debug-memleak");
  gFatalBadFree = SYS_CfgFlag("debug-dfree");
  const char* mf = SYS_CfgText("mf");
  // Out of memory, the report keeps its default name.
  if (!completes([&] { gLeakFile = mf ? mf : ""; })) gLeakFile.clear();
  return 0;
}

int32_t SYS_MemDone() {
  using namespace base;
  if (gLeakReport) SYS_MemInfo(gLeakFile.empty() ? nullptr : gLeakFile.c_str());
  gLeakFile.clear();
  MemListLock lock;
  State& s = state();
  // Everything that is left goes, newest first; the magics are not checked.
  for (SYS_MemHeader_t* h = s.head; h;) {
    SYS_MemHeader_t* older = h->older;
    h->magic = 0;
    std::free(h);
    h = older;
  }
  s.head = nullptr;
  s.live.clear();
  gReleases.fetch_add(1, std::memory_order_release);
  return 0;
}
