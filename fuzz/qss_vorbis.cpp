// Fuzzes the Ogg Vorbis stream: the input is opened from memory, decoded
// block by block as the player does, repositioned by byte and by time, and
// closed.
#include <cstring>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "qss/internal.h"
#include "qss/qss.h"

// A stream's three headers take nearly all of libFuzzer's default input cap
// of 4096 bytes (the set-up header holds the codebooks: 3.6 KB for the
// three-page seed), leaving no room for a second audio page: unless the
// command line sets a cap, a larger one is added to it.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static std::vector<char*> args;
  static char cap[] = "-max_len=65536";
  args.assign(*argv, *argv + *argc);
  for (char* a : args)
    if (std::string_view(a).starts_with("-max_len=")) return 0;
  args.push_back(cap);
  args.push_back(nullptr);
  *argc = int(args.size()) - 1;
  *argv = args.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Vorbis_p s = qss::openMemoryStream({data, size});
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
