// The desktop's display configuration, saved through RandR just before a
// display mode is switched, and put back later on an X connection of its own.
//
// A fatal signal can stop the thread that draws anywhere: inside an Xlib
// call on SDL's connection, holding its lock or half way through reading a
// reply. A restore through SDL then waits for that thread, which never comes
// back before the process ends. This one shares nothing with SDL's
// connection: it is a libxcb connection of its own, with no Xlib display
// lock, global lock or error handler (SDL's among them) on its path, and
// every request it sends was prepared at the switch: on the way it asks
// the server only how the CRTCs are lit, where they must go off before the
// screen takes its size, to light them again if the screen still refuses.
// A put-back closes the connection; so do forget and the destructor. The
// mode keeper (mode_keeper.h) holds one of these in a process of its own.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace vid {

namespace testing {
struct RandrRestoreAccess;  // defined by the tests that stage a refused size
}  // namespace testing

class RandrRestore {
 public:
  RandrRestore() = default;
  ~RandrRestore();
  RandrRestore(const RandrRestore&) = delete;
  RandrRestore& operator=(const RandrRestore&) = delete;

  // Connects to the X display named and saves its screen size and every
  // CRTC that shows something. A configuration held already stays (a switch
  // from one switched mode to another keeps the desktop's). False when none
  // is held afterwards: no server, or no RandR 1.3 there.
  bool save(const char* displayName);
  // Drops the saved configuration and its connection: the desktop mode came
  // back another way.
  void forget();
  // Puts the saved configuration back on its own connection and waits for
  // the server's answers. Safe on any thread, whatever the others are in the
  // middle of, except one inside save or forget (it then does nothing). The
  // configuration and its connection are spent either way; false when none
  // was held or the server refused it. Where the CRTCs had to go off for the
  // screen to take its size and it still refused, they are lit again as
  // they were: a dark screen is worse than a switched one.
  bool putBack();

  // For a process that holds the configuration and waits (the mode keeper),
  // on the thread that saved it: the held connection's descriptor, -1 when
  // none is held; it turns readable when the server sends something or goes
  // away. connected() takes what came (nothing is asked for, so nothing
  // but the server's end matters) and says whether the connection is up.
  int fd() const;
  bool connected();

 private:
  struct Crtc {
    uint32_t id = 0;
    int16_t x = 0, y = 0;
    uint32_t mode = 0;  // 0: off
    uint16_t rotation = 1;  // not rotated
    std::vector<uint32_t> outputs;
  };
  enum : int { kEmpty, kBusy, kHeld, kPutting };

  void disconnect();
  bool send(bool crtcsOffFirst);
  bool readCrtc(uint32_t id, Crtc& crtc);
  bool setCrtc(const Crtc& crtc);

  friend struct testing::RandrRestoreAccess;

  // Who may touch the fields below: save and forget move it from kEmpty or
  // kHeld to kBusy, putBack from kHeld to kPutting, and each leaves it
  // kEmpty or kHeld; a step that finds another under way does nothing.
  std::atomic<int> state_{kEmpty};
  xcb_connection_t* connection_ = nullptr;
  uint32_t root_ = 0;
  uint32_t configTime_ = 0;
  uint16_t width_ = 0, height_ = 0;
  uint32_t widthMm_ = 0, heightMm_ = 0;
  std::vector<Crtc> crtcs_;
};

}  // namespace vid
