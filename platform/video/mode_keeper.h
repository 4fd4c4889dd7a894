// The display-mode keeper: a small process of the program's own that holds
// the desktop's display configuration while a mode is switched, and puts it
// back when the program ends without doing so itself: killed (SIGKILL, as an
// out-of-memory kill or a session's end sends it), ended by a signal it does
// not catch, or by a fault that found no stack to run its handler on. Under
// X a switched mode outlives the process that set it; the keeper undoes it
// when that process ends, however it ends, as a temporary mode switch is
// undone elsewhere by the system.
//
// The video layer starts it (ModeKeeper::start) just before a switch from
// the desktop's mode: the program kKeeperProgram beside the running one,
// started with posix_spawn in a session and process group of its own (a
// hang-up or interrupt sent to the program's terminal or process group does
// not reach it), its standard input and output on /dev/null, its standard
// error the program's, one end of a socket pair as descriptor 3 and nothing
// else open beyond it, and the display's name as its one argument. The
// keeper saves the configuration on an X connection of its own (RandrRestore)
// and says kKeeperReady; only then does the program switch. Once the program
// has given the mode back itself it says kKeeperRelease, and the keeper
// ends. When the socket closes without that word the program is gone, and
// the keeper puts the configuration back, then ends. It also ends when its
// X connection closes (the display went away). The program's end of the
// socket is close-on-exec, so no other child holds it open.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

namespace vid {

inline constexpr const char* kKeeperProgram = "quell-mode-keeper";
inline constexpr int kKeeperFd = 3;          // the keeper's end of the socket
inline constexpr char kKeeperReady = 'R';    // keeper: the configuration is saved
inline constexpr char kKeeperRelease = 'D';  // program: the mode is back, end now

class ModeKeeper {
 public:
  ModeKeeper() = default;
  ~ModeKeeper() { release(); }
  ModeKeeper(const ModeKeeper&) = delete;
  ModeKeeper& operator=(const ModeKeeper&) = delete;

  // Starts a keeper for the display named and waits until it has saved the
  // configuration (a few seconds at most; a keeper that says nothing by then
  // is killed). A keeper still running is released first. False when none
  // runs afterwards; problem() then says why. On the thread that switches.
  bool start(const char* displayName);
  // The mode is back: tells the keeper, which ends, and reaps it (one that
  // has not ended within a second is killed). Safe on any thread, also at
  // once with another release; does nothing when no keeper runs.
  void release();
  // Why the last start failed ("" after one that succeeded). On the thread
  // that starts.
  const std::string& problem() const { return problem_; }

 private:
  std::atomic<int> socket_{-1};  // the program's end, -1 when no keeper runs
  pid_t pid_ = 0;                // written before socket_, read after taking it
  std::string problem_;
};

}  // namespace vid
