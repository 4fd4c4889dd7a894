// The grab hook for unattended runs: QUELL_GRAB=t1,t2,... with
// QUELL_GRAB_DIR writes the first frame at or after each show time as a PNG
// named by the frame's show time, read from the back buffer before the swap.
// A grab that cannot be written says so on standard error and the show goes
// on: the hook never ends a run.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/gl_unit.h"
#include "app/show_state.h"
#include "app/timeline/blocks.h"
#include "base/base.h"
#include "tl/tl.h"

namespace {

namespace gl = app::gl;

struct grab_state_t {
  bool read = false;             // the environment was looked at
  std::vector<int32_t> times;    // sorted; empty: the hook is off
  size_t next = 0;               // the first time not yet grabbed
  std::string folder;
};
grab_state_t gGrab;

bool parseTimes(std::string_view text, std::vector<int32_t>& out) {
  out.clear();
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    int32_t value = 0;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (ec != std::errc() || end != item.data() + item.size() || item.empty()) return false;
    out.push_back(value);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  std::sort(out.begin(), out.end());
  return true;
}

void writeGrab(int32_t showTime) {
  const int32_t w = screenWidth, h = screenHeight;
  if (w <= 0 || h <= 0) return;
  // GL gives red first: a record of the other colour order (type RGB), which
  // the PNG writer stores as it is.
  pxBitmap bitmap = txCreateDummy(TX_SUB_COLOR_SWAPPED, w, h);
  if (!bitmap) return;
  std::vector<uint8_t> rows(size_t(w) * size_t(h) * 3);
  gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  gl::glReadBuffer(GL_BACK);
  gl::glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rows.data());
  // GL's rows run bottom-up, the file's top-down.
  auto* out = static_cast<uint8_t*>(bitmap->image[0]);
  const size_t stride = size_t(w) * 3;
  for (int32_t y = 0; y < h; ++y) std::memcpy(out + size_t(y) * stride, &rows[size_t(h - 1 - y) * stride], stride);
  char name[32];
  std::snprintf(name, sizeof name, "%d.png", showTime);
  const std::string path = gGrab.folder.empty() ? std::string(name) : gGrab.folder + "/" + name;
  // The writer opens its file through the file layer, whose open failure
  // would reach the production's file error and end the show: the grab
  // holds that back and reports the failed save itself. A save that fails
  // leaves no file behind.
  const base::ErrorCallbackHold hold;
  if (txSave(TX_FILTER_PNG, path.c_str(), bitmap) != 0) std::fprintf(stderr, "grab: cannot write %s\n", path.c_str());
  txFree(&bitmap);
}

}  // namespace

bool setGrabTimes(const char* times, const char* folder) {
  gGrab.read = true;
  gGrab.next = 0;
  gGrab.folder = folder ? folder : "";
  if (!times || !parseTimes(times, gGrab.times)) {
    gGrab.times.clear();
    return times == nullptr;
  }
  return true;
}

void grabFrameIfAsked(int32_t showTime) {
  if (!gGrab.read) {
    const char* times = std::getenv("QUELL_GRAB");
    if (times && !setGrabTimes(times, std::getenv("QUELL_GRAB_DIR")))
      std::fprintf(stderr, "QUELL_GRAB: not a list of show times: %s\n", times);
    gGrab.read = true;
  }
  if (gGrab.next >= gGrab.times.size() || showTime < gGrab.times[gGrab.next]) return;
  writeGrab(showTime);
  while (gGrab.next < gGrab.times.size() && gGrab.times[gGrab.next] <= showTime) ++gGrab.next;
}
