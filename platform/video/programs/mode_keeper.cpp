// quell-mode-keeper: holds the desktop's display configuration while a
// program of ours shows in a switched mode, and puts it back when that
// program ends without having done so itself (platform/video/mode_keeper.h).
//
//   quell-mode-keeper DISPLAY      (the socket to the program as descriptor 3)
//
// Ends with 0 once the program has said the mode is back, or the
// configuration has been put back; with 1 when it could not read or put back
// the configuration, or the display went away; with 2 when started wrongly.
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "platform/video/mode_keeper.h"
#include "platform/video/randr_restore.h"

namespace {

// What the program said, or that it is gone.
enum class Heard { nothing, release, gone };

Heard listen(int program) {
  char word = 0;
  const ssize_t n = recv(program, &word, 1, MSG_DONTWAIT);
  if (n == 1) return word == vid::kKeeperRelease ? Heard::release : Heard::nothing;
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return Heard::nothing;
  return Heard::gone;  // closed, or broken by the program's end
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DISPLAY (started by the video layer, its socket as descriptor %d)\n",
                 argc > 0 ? argv[0] : vid::kKeeperProgram, vid::kKeeperFd);
    return 2;
  }
  // A hang-up or interrupt meant for the program's terminal, and a write to
  // a program that is gone, do not end the keeper: the program's end does.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE}) std::signal(sig, SIG_IGN);
  const int program = vid::kKeeperFd;
  vid::RandrRestore desktop;
  // The program switches only on the word; without it, it plays unkept.
  if (!desktop.save(argv[1])) return 1;
  if (send(program, &vid::kKeeperReady, 1, MSG_NOSIGNAL) != 1) return 0;  // gone before the switch

  for (;;) {
    pollfd fds[2] = {{program, POLLIN, 0}, {desktop.fd(), POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    if (fds[1].revents && !desktop.connected()) return 1;  // the display went away
    if (!fds[0].revents) continue;
    switch (listen(program)) {
      case Heard::nothing: continue;
      case Heard::release: return 0;
      case Heard::gone: break;
    }
    const bool back = desktop.putBack();
    std::fprintf(stderr, "%s: the program ended in a switched display mode; %s (%s)\n", vid::kKeeperProgram,
                 back ? "the desktop's mode is back" : "the desktop's mode could not be put back", argv[1]);
    return back ? 0 : 1;
  }
}
