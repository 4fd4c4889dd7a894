// Fuzzes the Ogg Vorbis stream: the input is written to a file and opened
// through the file layer, decoded block by block as the player does,
// repositioned by byte and by time, and closed.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/base.h"
#include "qss/qss.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/quell-fuzz-ogg-" + std::to_string(getpid()) + ".ogg";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  Vorbis_p s = Vorbis_Open(path.c_str());
  if (!s) return 0;
  static std::vector<char> block(QSS_BLOCK_BYTES);
  // A hostile header may promise hours of sound; a few blocks past the
  // input's own size are enough to reach every decoding path.
  int64_t total = 0;
  for (int32_t n; (n = Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES)) != 0 && total < (1 << 20);)
    total += n > 0 ? n : QSS_BLOCK_BYTES;
  Vorbis_SeekPos(s, 1000);
  Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES);
  Vorbis_SeekTime(s, 20);
  Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES);
  Vorbis_TellPos(s);
  Vorbis_TellTime(s);
  Vorbis_Size(s);
  Vorbis_Close(s);
  return 0;
}
