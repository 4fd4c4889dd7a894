// Starting and releasing the display-mode keeper (see mode_keeper.h). It is
// started with posix_spawn, never a fork that would go on running this
// threaded program's code in the child.
#include "platform/video/mode_keeper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/system.h"
#include "platform/video/video.h"

extern char** environ;

namespace vid {
namespace {

// The keeper saves the configuration in a few milliseconds; the bound is
// for a machine under heavy load, and a keeper past it is not trusted to
// hold the desktop's configuration rather than the switched one.
constexpr int kReadyWaitMs = 5000;
// The keeper ends as soon as it reads the release.
constexpr int kEndWaitMs = 1000;

std::string& programOverride() {
  static std::string path;
  return path;
}

// The keeper beside the running program.
std::string keeperPath() {
  if (!programOverride().empty()) return programOverride();
  const std::string self = plat::programPath();
  const size_t slash = self.rfind('/');
  return slash == std::string::npos ? std::string() : self.substr(0, slash + 1) + kKeeperProgram;
}

// Waits until the socket has something to read (a word, or its end); false
// when the bound passed first.
bool readable(int fd, int boundMs) {
  pollfd in{fd, POLLIN, 0};
  int n;
  while ((n = poll(&in, 1, boundMs)) < 0 && errno == EINTR) {
  }
  return n == 1;
}

// Reaps the keeper once its end of the socket has closed, or kills it when
// that has not come within the bound.
void reap(int fd, pid_t pid, int boundMs) {
  char word = 0;
  bool ended = false;
  while (!ended && readable(fd, boundMs)) {
    const ssize_t n = recv(fd, &word, 1, MSG_DONTWAIT);
    ended = n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN);
  }
  close(fd);
  if (!ended) kill(pid, SIGKILL);
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

// Starts the program with the socket as its descriptor 3; 0 or the error.
int spawn(const std::string& program, const char* displayName, int socket, pid_t& pid) {
  posix_spawn_file_actions_t files;
  posix_spawnattr_t attr;
  posix_spawn_file_actions_init(&files);
  posix_spawnattr_init(&attr);
  posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, socket, kKeeperFd);
  posix_spawn_file_actions_addclosefrom_np(&files, kKeeperFd + 1);
  // Its own session: no terminal, no share in the program's process group.
  // Every signal at its default and none blocked, whatever the calling
  // thread had; the keeper sets its own.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(displayName), nullptr};
  const int rc = posix_spawn(&pid, program.c_str(), &files, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&files);
  return rc;
}

}  // namespace

bool ModeKeeper::start(const char* displayName) {
  release();
  problem_.clear();
  const std::string program = keeperPath();
  if (program.empty()) {
    problem_ = "the program's own path is unknown";
    return false;
  }
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    problem_ = std::string("no socket: ") + std::strerror(errno);
    return false;
  }
  // Duplicated onto descriptor 3 in the keeper, which clears close-on-exec
  // there; a socket that is descriptor 3 already would keep the flag.
  if (ends[1] == kKeeperFd) {
    const int moved = fcntl(ends[1], F_DUPFD_CLOEXEC, kKeeperFd + 1);
    close(ends[1]);
    ends[1] = moved;
  }
  pid_t pid = 0;
  const int rc = ends[1] < 0 ? errno : spawn(program, displayName, ends[1], pid);
  if (ends[1] >= 0) close(ends[1]);
  if (rc != 0) {
    close(ends[0]);
    problem_ = "cannot start " + program + ": " + std::strerror(rc);
    return false;
  }
  char word = 0;
  const bool answered = readable(ends[0], kReadyWaitMs);
  if (!answered || recv(ends[0], &word, 1, MSG_DONTWAIT) != 1 || word != kKeeperReady) {
    problem_ = program + (answered ? " could not read the display's configuration" : " gave no answer");
    reap(ends[0], pid, 0);
    return false;
  }
  pid_ = pid;
  socket_.store(ends[0]);
  return true;
}

void ModeKeeper::release() {
  const int fd = socket_.exchange(-1);
  if (fd < 0) return;
  send(fd, &kKeeperRelease, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  reap(fd, pid_, kEndWaitMs);
}

void testing::setModeKeeperProgram(const std::string& path) { programOverride() = path; }

}  // namespace vid
