// The fatal-signal restore: a handler that only writes the signal's number
// into a pipe, and a watcher thread that reads it and runs the restore
// outside the handler.
//
// The handler runs inside whatever the signalled thread was doing: a
// sanitizer's runtime too, since ThreadSanitizer runs a fault's handler at
// once even inside its own allocator, holding its locks. So it makes system
// calls only (write, poll, rt_sigaction, tgkill, getpid, gettid), reads
// plain memory and is built without sanitizer instrumentation: nothing in it
// reaches an interceptor or a sanitizer's lock. It runs on the thread's
// alternate signal stack, so a thread whose own stack is used up (a stack
// overflow) still runs it.
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <iterator>
#include <mutex>

#if defined(__clang__)
#define QL_IN_SIGNAL_HANDLER __attribute__((disable_sanitizer_instrumentation))
#else
#define QL_IN_SIGNAL_HANDLER
#endif

namespace plat {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGINT, SIGHUP, SIGQUIT};
constexpr size_t kCount = std::size(kFatalSignals);
constexpr int kFaultWaitMs = 2000;

struct sigaction gOldActions[kCount];
int gSignalPipe[2] = {-1, -1};  // handler -> watcher: the signal's number
int gDonePipe[2] = {-1, -1};    // watcher -> a faulting thread: restored
void (*gRestore)() = nullptr;
pid_t gOwner = 0;                       // the process that installed
// Thread ids, each written only by the thread it names (the watcher; the
// one marked by RestoreInProgress) and compared by the handler with its
// own: a relaxed atomic read is enough, and it is one plain load.
pid_t gWatcherTid = 0;    // the watcher's own thread id
pid_t gRestoringTid = 0;  // a thread marked by RestoreInProgress
static_assert(__atomic_always_lock_free(sizeof(pid_t), nullptr), "read inside the handler");

// A fault is raised by the thread that caused it: that thread cannot go on,
// so it waits for the restore before the signal ends the process.
QL_IN_SIGNAL_HANDLER bool isFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
}

QL_IN_SIGNAL_HANDLER pid_t threadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The kernel's form of an action, for rt_sigaction.
struct KernelAction {
  void (*handler)(int);
  unsigned long flags;
  void (*restorer)();
  uint64_t mask;
};

// Puts the signal's earlier action back and raises it again: the process
// ends, or the earlier handler runs, as if this one had never been there.
void passOn(int sig) {
  for (size_t i = 0; i < kCount; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &gOldActions[i], nullptr);
  raise(sig);
}

// passOn from inside the handler. The earlier action is almost always the
// default one, which is put back by the system call itself; another handler
// goes back through sigaction, which needs the C library's return path.
// Raised on this thread, the signal is held until the handler returns.
QL_IN_SIGNAL_HANDLER void passOnFromHandler(int sig) {
  for (size_t i = 0; i < kCount; ++i) {
    if (kFatalSignals[i] != sig) continue;
    if (gOldActions[i].sa_handler == SIG_DFL && !(gOldActions[i].sa_flags & SA_SIGINFO)) {
      const KernelAction byDefault{SIG_DFL, 0, nullptr, 0};
      syscall(SYS_rt_sigaction, sig, &byDefault, nullptr, sizeof byDefault.mask);
    } else {
      sigaction(sig, &gOldActions[i], nullptr);
    }
  }
  syscall(SYS_tgkill, getpid(), threadId(), sig);
}

QL_IN_SIGNAL_HANDLER void onFatalSignal(int sig) {
  const int savedErrno = errno;
  // A forked child shares the pipe but not the watcher. A thread that fails
  // inside a restore (the watcher's own, or another way out's) holds what a
  // restore would wait for, and its state is past saving: it ends at once.
  const pid_t self = threadId();
  if (getpid() != gOwner || self == __atomic_load_n(&gWatcherTid, __ATOMIC_RELAXED) ||
      self == __atomic_load_n(&gRestoringTid, __ATOMIC_RELAXED)) {
    passOnFromHandler(sig);
    errno = savedErrno;
    return;
  }
  const unsigned char number = static_cast<unsigned char>(sig);
  syscall(SYS_write, gSignalPipe[1], &number, 1);
  if (isFault(sig)) {
    pollfd done{gDonePipe[0], POLLIN, 0};
    while (syscall(SYS_poll, &done, 1, kFaultWaitMs) < 0 && errno == EINTR) {
    }
    passOnFromHandler(sig);
  }
  errno = savedErrno;
}

void* watch(void*) {
  __atomic_store_n(&gWatcherTid, threadId(), __ATOMIC_RELAXED);
  unsigned char number = 0;
  for (;;) {
    ssize_t n = read(gSignalPipe[0], &number, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return nullptr;
  }
  const int sig = number;
  gRestore();
  if (isFault(sig)) {
    ssize_t ignored = write(gDonePipe[1], "r", 1);
    (void)ignored;
    return nullptr;  // the faulting thread ends the process
  }
  // Raised here, the signal waits on this thread, which blocks it, until it
  // is let through.
  passOn(sig);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  return nullptr;
}

size_t pageBytes() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// Room for the handler and the signal frame the system puts there first,
// whose size follows the processor's register state (SIGSTKSZ is the
// system's figure for it); a sanitizer's handler in front of ours runs
// there too.
size_t altStackBytes() {
  const size_t page = pageBytes();
  const size_t want = std::max<size_t>(64 * 1024, 4 * static_cast<size_t>(SIGSTKSZ));
  return (want + page - 1) / page * page;
}

bool makePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) return false;
  // A handler never blocks on a full pipe.
  fcntl(fds[1], F_SETFL, fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  return true;
}

bool install(void (*restore)()) {
  if (!restore || !makePipe(gSignalPipe)) return false;
  if (!makePipe(gDonePipe)) return false;
  gRestore = restore;
  gOwner = getpid();
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // The watcher starts with the signals blocked and keeps them so: one sent
  // to the process never lands on it. Taken there while it started, before
  // it knew its own id, a fault would have it wait in the handler for its
  // own restore, and the process end two seconds later with none.
  sigset_t caught, before;
  sigemptyset(&caught);
  for (int sig : kFatalSignals) sigaddset(&caught, sig);
  pthread_sigmask(SIG_BLOCK, &caught, &before);
  pthread_t t;
  const bool started = pthread_create(&t, &attr, watch, nullptr) == 0;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  pthread_attr_destroy(&attr);
  if (!started) return false;
  // The thread that makes the first switch, the main thread, keeps its
  // stack for the rest of the process.
  AltSignalStack callingThread;
  callingThread.keep();
  for (size_t i = 0; i < kCount; ++i) {
    struct sigaction old {};
    sigaction(kFatalSignals[i], nullptr, &old);
    gOldActions[i] = old;
    if (old.sa_handler == SIG_IGN) continue;  // ignored on purpose (nohup)
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_ONSTACK;
    sigaction(kFatalSignals[i], &sa, nullptr);
  }
  return true;
}

}  // namespace

AltSignalStack::AltSignalStack() {
  stack_t now{};
  if (sigaltstack(nullptr, &now) != 0 || !(now.ss_flags & SS_DISABLE)) return;  // it has one
  const size_t page = pageBytes();
  const size_t bytes = altStackBytes() + page;
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) return;
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(p) + page;
  stack.ss_size = bytes - page;
  if (mprotect(p, page, PROT_NONE) != 0 || sigaltstack(&stack, nullptr) != 0) {
    munmap(p, bytes);
    return;
  }
  mapping_ = p;
  bytes_ = bytes;
}

AltSignalStack::~AltSignalStack() {
  if (!mapping_) return;
  // Only while it is still the thread's: a stack set over it by someone else
  // stays, and this one with it.
  stack_t now{};
  if (sigaltstack(nullptr, &now) != 0 || now.ss_sp != static_cast<char*>(mapping_) + pageBytes()) return;
  stack_t off{};
  off.ss_flags = SS_DISABLE;
  if (sigaltstack(&off, nullptr) == 0) munmap(mapping_, bytes_);
}

RestoreInProgress::RestoreInProgress() : previous_(__atomic_exchange_n(&gRestoringTid, threadId(), __ATOMIC_RELAXED)) {}

RestoreInProgress::~RestoreInProgress() { __atomic_store_n(&gRestoringTid, previous_, __ATOMIC_RELAXED); }

bool restoreOnFatalSignal(void (*restore)()) {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [&] { installed = install(restore); });
  return installed;
}

}  // namespace plat
