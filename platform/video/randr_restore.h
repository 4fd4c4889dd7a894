// The desktop's display configuration, saved through RandR just before a
// display mode is switched, and put back later on an X connection of its own.
//
// A fatal signal can stop the thread that draws anywhere: inside an Xlib
// call on SDL's connection, holding its lock or half way through reading a
// reply. A restore through SDL then waits for that thread, which never comes
// back before the process ends. This one shares nothing with SDL's
// connection: it is a libxcb connection of its own, with no Xlib display
// lock, global lock or error handler (SDL's among them) on its path, and
// every request it sends was prepared at the switch, so it learns nothing
// from the server on the way.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace vid {

class RandrRestore {
 public:
  RandrRestore() = default;
  ~RandrRestore();
  RandrRestore(const RandrRestore&) = delete;
  RandrRestore& operator=(const RandrRestore&) = delete;

  // Connects to the X display named and saves its screen size and every
  // CRTC that shows something. A configuration held already stays (a switch
  // from one switched mode to another keeps the desktop's). False when none
  // is held afterwards: no server, or no RandR 1.2 there.
  bool save(const char* displayName);
  // Drops the saved configuration and its connection: the desktop mode came
  // back another way.
  void forget();
  // Puts the saved configuration back on its own connection and waits for
  // the server's answers. Safe on any thread, whatever the others are in the
  // middle of, except one inside save or forget (it then does nothing). The
  // configuration is spent either way; false when none was held or the
  // server refused it.
  bool putBack();

 private:
  struct Crtc {
    uint32_t id = 0;
    int16_t x = 0, y = 0;
    uint32_t mode = 0;
    uint16_t rotation = 0;
    std::vector<uint32_t> outputs;
  };
  enum : int { kEmpty, kBusy, kHeld, kPutting };

  void disconnect();
  bool send(bool crtcsOffFirst);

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
