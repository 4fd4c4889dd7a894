// Fuzzes the movie over an archive: the input is written to a file of this
// process's own, mounted, opened as the movie, and every frame (up to 64)
// is fetched singly and in tens, the records converted as a caller may.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "base/base.h"
#include "tiravie/tiravie.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quell-fuzz-movie-" + std::to_string(getpid()) + ".dat";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  if (SYS_FilePackOpen(path.c_str()) == 0 && unpack_init(path.c_str()) == 0) {
    const int32_t count = std::min(tiravie::frameCount(), 64);
    volatile uint8_t sink = 0;
    for (int32_t n = -1; n <= count; ++n) {
      pxBitmap b = unpack_frame(n);
      if (!b || !b->image[0]) continue;
      sink = sink ^ static_cast<const uint8_t*>(b->image[0])[b->imagesize[0] - 1];
      if (n % 2) txScale(b, 64, 64);
    }
    tiravie_frames_t req{};
    for (int32_t k = 0; k < TIRAVIE_CACHE_RECORDS; ++k) req.frame[k] = count - 1 - k;
    if (txBitmap* r = unpack_frames(&req)) tx8to24(&r[0]);
    unpack_frames(&req);
  }
  tiravie::testing::reset();
  base::testing::fileReset();
  return 0;
}
