// The production's checking GL set (tests/glcheck/glcheck.h) for the
// fuzzers that draw through it: freshGl() at the start of each input gives
// the state the installer leaves, a fresh context after the production's
// capability check. The check runs once per process: it asks for every
// extension and entry point by name and took 2.5 ms an input, a hundred
// times what an image input costs. Every later input resets the state and
// sets the one value the check sets in it, the unpack alignment of 1; the
// entry points and capability results it found stay as they were.
//
// endGl() at the end of an input drops what the input made in the set (its
// texture, buffer and list names, their levels and parameters), so that
// nothing the input allocated outlives it: libFuzzer runs an input a second
// time, looking for a leak, whenever it ends with more allocations than
// frees, and state dropped only by the next input's reset made that happen
// for every input that made more than the one before.
#pragma once

#include "app/gl_unit.h"
#include "tests/glcheck/glcheck.h"

namespace fuzzgl {

inline void freshGl() {
  static bool installed = false;
  if (!installed) {
    glcheck::installProduction();
    installed = true;
    return;
  }
  glcheck::reset();
  app::gl::glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

inline void endGl() { glcheck::reset(); }

}  // namespace fuzzgl
