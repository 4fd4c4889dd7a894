// The fatal-signal restore: a handler that only writes the signal's number
// into a pipe (write, poll, sigaction, raise and getpid are all
// async-signal-safe, as are the gettid system call and lock-free atomics),
// and a watcher thread that reads it and runs the restore outside the
// handler.
#include "platform/posix/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <mutex>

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
std::atomic<pid_t> gWatcherTid{0};      // the watcher's own thread id
std::atomic<pid_t> gRestoringTid{0};    // a thread marked by RestoreInProgress
static_assert(std::atomic<pid_t>::is_always_lock_free, "read inside the handler");

// A fault is raised by the thread that caused it: that thread cannot go on,
// so it waits for the restore before the signal ends the process.
bool isFault(int sig) {
  return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGABRT;
}

pid_t threadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Puts the signal's earlier action back and raises it again: the process
// ends, or the earlier handler runs, as if this one had never been there.
void passOn(int sig) {
  for (size_t i = 0; i < kCount; ++i)
    if (kFatalSignals[i] == sig) sigaction(sig, &gOldActions[i], nullptr);
  raise(sig);
}

void onFatalSignal(int sig) {
  const int savedErrno = errno;
  // A forked child shares the pipe but not the watcher. A thread that fails
  // inside a restore (the watcher's own, or another way out's) holds what a
  // restore would wait for, and its state is past saving: it ends at once.
  const pid_t self = threadId();
  if (getpid() != gOwner || self == gWatcherTid.load() || self == gRestoringTid.load()) {
    passOn(sig);
    errno = savedErrno;
    return;
  }
  const unsigned char number = static_cast<unsigned char>(sig);
  ssize_t ignored = write(gSignalPipe[1], &number, 1);
  (void)ignored;
  if (isFault(sig)) {
    pollfd done{gDonePipe[0], POLLIN, 0};
    while (poll(&done, 1, kFaultWaitMs) < 0 && errno == EINTR) {
    }
    // Raised again here, the signal is held until this handler returns.
    passOn(sig);
  }
  errno = savedErrno;
}

void* watch(void*) {
  gWatcherTid.store(threadId());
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
  for (size_t i = 0; i < kCount; ++i) {
    struct sigaction old {};
    sigaction(kFatalSignals[i], nullptr, &old);
    gOldActions[i] = old;
    if (old.sa_handler == SIG_IGN) continue;  // ignored on purpose (nohup)
    struct sigaction sa {};
    sa.sa_handler = onFatalSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(kFatalSignals[i], &sa, nullptr);
  }
  return true;
}

}  // namespace

RestoreInProgress::RestoreInProgress() : previous_(gRestoringTid.exchange(threadId())) {}

RestoreInProgress::~RestoreInProgress() { gRestoringTid.store(previous_); }

bool restoreOnFatalSignal(void (*restore)()) {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [&] { installed = install(restore); });
  return installed;
}

}  // namespace plat
