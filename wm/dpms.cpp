// The screen saver and monitor power-off: the user's settings read once at
// start-up, then held off while the program runs. The video layer's hold
// never writes the user's settings and ends with the program, however it
// ends; dpmsDone lifts it sooner.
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

// The hold never changed the user's settings, so putting the values read
// back is lifting it, whatever they were: a hold put on again for a saver
// the user keeps off would only outlast its purpose.
int32_t dpmsDone() {
  for (vid::Saver which : kBoth)
    if (state(which).ok) video().setSaverActive(which, 1);
  return 0;
}
