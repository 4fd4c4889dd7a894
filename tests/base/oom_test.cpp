// Running out of memory at the base library's C edge: nothing is thrown,
// the call fails with error 5 (or succeeds), and nothing it made is left.
//
// Two switches make memory run out at a chosen point: the tagged allocator's
// test-only failure, and this executable's operator new, which throws
// std::bad_alloc at the n-th standard allocation once armed. A
// ThreadSanitizer build (QUELL_TSAN) has the sanitizer's own operator new,
// so there only the tagged allocator's switch is thrown.
#include <atomic>
#include <cstdlib>
#include <functional>
#include <new>
#include <string>

#include "file_fixture.h"
#include "foundation_fixture.h"

namespace {
std::atomic<uint32_t> gNewCountdown{0};

#ifdef QUELL_TSAN
constexpr bool kNewCanFail = false;
#else
constexpr bool kNewCanFail = true;
#endif
}  // namespace

#ifndef QUELL_TSAN
// The replacement operators below pair malloc with free; GCC sees only the
// new/free pairing once they are inlined and warns about it.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

bool newFails() {
  uint32_t n = gNewCountdown.load(std::memory_order_relaxed);
  while (n > 0 && !gNewCountdown.compare_exchange_weak(n, n - 1)) {
  }
  return n == 1;
}
}  // namespace

void* operator new(std::size_t size) {
  if (newFails()) throw std::bad_alloc();
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return ::operator new(size, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#endif  // QUELL_TSAN

namespace {

class OutOfMemory : public filetest::ScratchDir {
 protected:
  void SetUp() override {
    ScratchDir::SetUp();
    base::testing::programPathOverride(abs("run.exe").c_str());
    put("s.cfg", "number = \"12\"\nname = \"text\"\n");
    put("lang.txt", "a = \"1\"\nb = \"2\"\n");
    put("dir/x.txt", "x");
    packwriter::Archive a;
    a.add("packed.txt", std::string_view("packed bytes"));
    a.add("other.txt", std::string_view("more"));
    ASSERT_EQ(a.write(abs("p.pak")), 0);
  }
  void TearDown() override {
    gNewCountdown = 0;
    base::testing::memFailAfter(0);
    base::testing::programPathOverride(nullptr);
    base::testing::logReset();
    ScratchDir::TearDown();
  }
};

// One call at the edge: true when it succeeded; it cleans up after itself.
struct EdgeCall {
  const char* name;
  std::function<bool()> call;
};

const EdgeCall kCalls[] = {
    {"SYS_PathGet",
     [] {
       char* p = SYS_PathGet(SYS_PATH_SYSTEM, "data.pak");
       bool ok = p != nullptr;
       SYS_MEM_FREE(p);
       return ok;
     }},
    {"SYS_Glob",
     [] {
       SYS_Glob_p g = nullptr;
       bool ok = SYS_Glob("*.txt", &g) == 0;
       if (g) SYS_GlobFree(&g);
       return ok;
     }},
    {"SYS_FilePackOpen archive",
     [] {
       bool ok = SYS_FilePackOpen("p.pak") == 0;
       base::testing::fileReset();
       return ok;
     }},
    {"SYS_FilePackOpen folder",
     [] {
       bool ok = SYS_FilePackOpen("dir") == 0;
       base::testing::fileReset();
       return ok;
     }},
    {"SYS_CfgLoad",
     [] {
       int32_t number = 0;
       char* name = nullptr;
       SYS_CFG_t table[] = {{"number", &number, SYS_CFG_T_INT, nullptr},
                            {"name", &name, SYS_CFG_T_TEXT, nullptr},
                            {nullptr, nullptr, 0, nullptr}};
       bool ok = SYS_CfgLoad("s.cfg", table) == 0;
       SYS_MEM_FREE(name);
       return ok;
     }},
    {"SYS_CfgSave",
     [] {
       int32_t number = 5;
       SYS_CFG_t table[] = {{"number", &number, SYS_CFG_T_INT, nullptr}, {nullptr, nullptr, 0, nullptr}};
       return SYS_CfgSave("out.cfg", table) == 0;
     }},
    {"SYS_LangSetFile",
     [] {
       SYS_List_p list = SYS_LangSetFile("lang.txt");
       if (list) SYS_LangDestroy(list);
       return list != nullptr;
     }},
    {"SYS_DlOpen",
     [] {
       SYS_DlHandle_t h = SYS_DlOpen("libm.so.6");
       if (h) SYS_DlClose(h);
       return h != 0;
     }},
    {"SYS_SocketResolve",
     [] {
       char* t = SYS_SocketResolve("127.0.0.1");
       bool ok = t != nullptr;
       SYS_MEM_FREE(t);
       return ok;
     }},
    {"SYS_DbgPrintf",
     [] {
       SYS_DbgPrintf(1, "a line\n");
       return true;
     }},
};

// Every allocation point of every call fails once in turn, in the standard
// library and in the tagged allocator: each time the call returns (never
// throws), fails with error 5 or succeeds, and leaves no block behind.
TEST_F(OutOfMemory, NoCallThrowsAndEachFailsWithError5) {
  SYS_DbgLogFile("debug.log");
  SYS_DbgSetFlag(SYS_DBG_FILE);
  for (const EdgeCall& c : kCalls) {
    for (int which = kNewCanFail ? 0 : 1; which < 2; ++which) {
      const bool stdNew = which == 0;
      for (uint32_t n = 1;; ++n) {
        ASSERT_LT(n, 2000u) << c.name;
        const size_t blocks = base::testing::memLiveCount();
        errClear();
        if (stdNew)
          gNewCountdown = n;
        else
          base::testing::memFailAfter(n);
        bool ok = false;
        try {
          ok = c.call();
        } catch (...) {
          ADD_FAILURE() << c.name << " threw at allocation " << n;
        }
        const int32_t code = errGetLastError();
        const bool fired = (stdNew ? gNewCountdown.exchange(0) : base::testing::memFailAfter(0)) == 0;
        EXPECT_EQ(base::testing::memLiveCount(), blocks) << c.name << " allocation " << n;
        if (!ok) {
          EXPECT_EQ(code, SYS_ERR_NOMEM) << c.name << (stdNew ? " new " : " tagged ") << n;
        }
        if (!fired) {  // every allocation of the call was passed
          EXPECT_TRUE(ok) << c.name;
          break;
        }
      }
    }
  }
}

// The list helpers keep the old head when they cannot make a node.
TEST_F(OutOfMemory, ListHelpersKeepTheOldHead) {
  int a = 1, b = 2;
  SYS_List_p head = SYS_ListAddFirst(nullptr, &a);
  ASSERT_NE(head, nullptr);
  base::testing::memFailAfter(1);
  EXPECT_EQ(SYS_ListAddFirst(head, &b), head);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOMEM);
  base::testing::memFailAfter(1);
  EXPECT_EQ(SYS_ListAddLast(head, &b), head);
  EXPECT_EQ(errGetLastError(), SYS_ERR_NOMEM);
  EXPECT_EQ(head->next, nullptr);
  EXPECT_EQ(head->data, &a);
  SYS_ListRemove(head);
}

}  // namespace
