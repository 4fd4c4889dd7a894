// The fatal-signal restore: a handler that only writes the signal's number
// into a pipe (write, poll, sigaction, raise and getpid are all
// async-signal-safe), and a watcher thread that reads it and runs the restore
// outside the handler.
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
  // A forked child shares the pipe but not the watcher, and the watcher
  // failing inside the restore must not wait for itself.
  if (getpid() != gOwner || threadId() == gWatcherTid.load()) {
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
  passOn(sig);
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
  pthread_t t;
  const bool started = pthread_create(&t, &attr, watch, nullptr) == 0;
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

bool restoreOnFatalSignal(void (*restore)()) {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [&] { installed = install(restore); });
  return installed;
}

}  // namespace plat
