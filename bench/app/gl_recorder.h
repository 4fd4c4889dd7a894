// A recorder of the production's OpenGL and GLU calls, for the bars'
// benchmark reference. While a recording runs, every entry point of app::gl
// is swapped for a thunk that calls the real function and keeps the call
// with its arguments; data a call points to (light values, matrices, texture
// pixels, client arrays at the draw that reads them) is copied at that
// moment. Replaying sends the same calls again in the same order from the
// copies, so it gives the same pixels with none of the work that prepared
// them: no path evaluation, no batch or cube building, no frame decoding.
//
// A call whose pointed-to data the recorder cannot size (an unknown
// pointer argument, indexed draws, a read back) makes the recording fail
// with its name, so a reference never silently skips work.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace glrec {

struct Recording {
  std::vector<std::function<void()>> calls;
  void replay() const {
    for (const auto& call : calls) call();
  }
};

// Swaps the entry points for recording thunks that append to `into`.
void start(Recording& into);
// Puts the real entry points back; "" or the first call that could not be
// recorded.
std::string stop();

}  // namespace glrec
