// Fuzzes the Ogg Vorbis stream: the input is opened from memory and through
// the file layer (a memory file), each stream decoded block by block as the
// player does, repositioned by byte, by time and back to its start, and
// closed. After each step the stream's tells are checked, as the player
// publishes them after every refill; after each input, that every decoder
// opened was cleared.
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/base.h"
#include "base_memfile.h"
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

namespace {

// A stream tells a place and a time it holds, or the error values of a
// stream that has lost its place; anything else traps. (A stream whose seek
// had failed part way once told minus infinity, after the decoder had read
// outside its table of links, which AddressSanitizer cannot see inside the
// library.)
void checkTells(Vorbis_p s) {
  const int64_t pos = Vorbis_TellPos(s);
  const double seconds = Vorbis_TellTime(s);
  if (pos == -1 && seconds == VORBIS_NO_TIME) return;
  if (!(pos >= 0 && std::isfinite(seconds) && seconds >= 0)) __builtin_trap();
}

void play(Vorbis_p s) {
  if (!s) return;
  static std::vector<char> block(QSS_BLOCK_BYTES);
  // A hostile header may promise hours of sound; a few blocks past the
  // input's own size are enough to reach every decoding path.
  int64_t total = 0;
  checkTells(s);
  for (int32_t n; (n = Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES)) != 0 && total < (1 << 20);) {
    total += n > 0 ? n : QSS_BLOCK_BYTES;
    checkTells(s);
  }
  Vorbis_SeekPos(s, 1000);
  checkTells(s);
  Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES);
  checkTells(s);
  Vorbis_SeekTime(s, 20);
  checkTells(s);
  Vorbis_Read(s, block.data(), QSS_BLOCK_BYTES);
  checkTells(s);
  Vorbis_SeekPos(s, 0);
  checkTells(s);
  Vorbis_Size(s);
  Vorbis_Close(s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  play(qss::openMemoryStream({data, size}));
  if (const fuzzmem::MemFile input(data, size); input.ok()) play(Vorbis_Open(input.path().c_str()));
  // The leak check lets through what libvorbisfile's open allocates, as the
  // library itself loses some of it on a broken chain: a decoder left
  // without ov_clear is caught here.
  if (qss::testing::openDecoders() != 0) __builtin_trap();
  return 0;
}
