// The screen saver and monitor power-off: read once at start-up, switched
// off for the running session, and put back to the values read.
#include "wm/internal.h"

namespace wm {
namespace {

struct SaverState {
  int32_t ok = 0;     // the query succeeded
  int32_t value = 0;  // what it returned
};

SaverState gSaver[2];

SaverState& state(vid::Saver which) { return gSaver[static_cast<int>(which)]; }

constexpr vid::Saver kBoth[] = {vid::Saver::screenSaver, vid::Saver::powerOff};

}  // namespace
}  // namespace wm

using namespace wm;

int32_t dpmsInit() {
  for (vid::Saver which : kBoth) {
    auto q = video().saverActive(which);
    state(which) = {q ? 1 : 0, q.value_or(0)};
  }
  const SaverState& s = state(vid::Saver::screenSaver);
  const SaverState& p = state(vid::Saver::powerOff);
  DPMS_LOG("ScreenSaver: %d (%d)", s.ok, s.value);
  DPMS_LOG("DPMS: %d (%d)", p.ok, p.value);
  return 0;
}

int32_t dpmsEnable(int32_t on) {
  DPMS_LOG("ScreenSaver & DPMS %s.", on ? "enabled" : "disabled");
  for (vid::Saver which : kBoth)
    if (state(which).ok) video().setSaverActive(which, on);
  return 0;
}

int32_t dpmsDone() {
  for (vid::Saver which : kBoth)
    if (state(which).ok) video().setSaverActive(which, state(which).value);
  return 0;
}
