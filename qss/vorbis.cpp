// The Ogg Vorbis stream: libvorbisfile reading through the file layer, so the
// music may lie loose or in a data pack, decoding to 16-bit signed
// little-endian interleaved PCM.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/sys_err.h"
#include "base/sys_file.h"
#include "base/sys_mem.h"
#include "qss/internal.h"
#include "qss/qss.h"

#include "platform/posix/sanitizers.h"
#ifdef QUELL_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace qss {
namespace {

// LeakSanitizer and libvorbisfile. libvorbisfile 1.3.7, failing to open a
// chained file whose later link it cannot read, loses that link's list of
// serials and the vorbis_info libvorbis filled for it; the Vorbis fuzzer's
// chained seeds reach it within seconds. Nothing in those blocks' stacks
// tells them from the state of a decoder never given to ov_clear, and a
// suppression naming the library would also hide every block our callbacks
// allocate, as they run under its frames. So the leak check is off in this
// thread for the library calls that lose blocks (libraryCall: the open, the
// one call the fuzzer has seen lose any) and on again for the body of each
// callback of ours that they make (the callbacks go through ours<>): no
// block our code allocates is let through. A decoder left open is caught by
// the count of open decoders instead (testing::openDecoders), which the
// tests and the Vorbis fuzzer check. A build without the leak check runs
// the calls and the callbacks as they are.
#ifdef QUELL_HAS_LSAN
// Whether a scope of ours lets this thread's allocations through.
thread_local bool tLetThrough = false;

// Lets this thread's allocations through for its life, or checks them
// again, undoing only what a scope of ours did: a check that someone else
// turned off (libFuzzer's second run of an input that may leak) stays off.
class LeakScope {
 public:
  explicit LeakScope(bool letThrough) : flipped_(letThrough != tLetThrough) {
    if (flipped_) flip();
  }
  ~LeakScope() {
    if (flipped_) flip();
  }
  LeakScope(const LeakScope&) = delete;
  LeakScope& operator=(const LeakScope&) = delete;

 private:
  static void flip() {
    tLetThrough = !tLetThrough;
    if (tLetThrough) {
      __lsan_disable();
    } else {
      __lsan_enable();
    }
  }
  bool flipped_;
};

// Makes a library call with what it allocates let through.
template <typename Call>
auto libraryCall(Call call) {
  const LeakScope letThrough(true);
  return call();
}

// ours<f>: the callback f, run with the leak check on.
template <auto callback>
struct Ours;
template <typename R, typename... Args, R (*callback)(Args...)>
struct Ours<callback> {
  static R run(Args... args) {
    const LeakScope checked(false);
    return callback(args...);
  }
};
template <auto callback>
constexpr auto ours = &Ours<callback>::run;
#else
template <typename Call>
auto libraryCall(Call call) {
  return call();
}
template <auto callback>
constexpr auto ours = callback;
#endif

SYS_File_p fileOf(void* source) { return static_cast<SYS_File_p>(source); }

// Whole elements read; a request beyond the file layer's 32-bit count is cut
// to the largest whole number of elements that fits.
size_t fileRead(void* dest, size_t size, size_t count, void* source) {
  if (size == 0 || count == 0) return 0;
  count = std::min(count, size_t(INT32_MAX) / size);
  if (count == 0) return 0;
  int32_t n = SYS_FileRead(fileOf(source), dest, int32_t(size * count));
  return n > 0 ? size_t(n) / size : 0;
}

// Positions are 32-bit in the file layer: a target outside it fails, as does
// an end-relative seek on a file whose size is unknown.
int fileSeek(void* source, ogg_int64_t offset, int origin) {
  SYS_File_p f = fileOf(source);
  int64_t base = 0;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = SYS_FileTell(f); break;
    case SEEK_END: base = f->fileSize; break;
    default: return -1;
  }
  if (base < 0 || offset < INT32_MIN || offset > INT32_MAX) return -1;
  int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  return SYS_FileSeek(f, int32_t(target));
}

int fileClose(void* source) {
  SYS_FileClose(fileOf(source));
  return 0;
}

long fileTell(void* source) { return SYS_FileTell(fileOf(source)); }

const ov_callbacks kFileCallbacks = {ours<fileRead>, ours<fileSeek>, ours<fileClose>, ours<fileTell>};

// Bytes in memory as the decoder's source: the bytes stay the caller's, the
// cursor is a block of the stream's own, freed by the close callback.
struct MemorySource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

MemorySource* memoryOf(void* source) { return static_cast<MemorySource*>(source); }

size_t memoryRead(void* dest, size_t size, size_t count, void* source) {
  MemorySource* m = memoryOf(source);
  if (size == 0) return 0;
  count = std::min(count, (m->size - m->pos) / size);
  if (count == 0) return 0;
  std::memcpy(dest, m->data + m->pos, count * size);
  m->pos += count * size;
  return count;
}

int memorySeek(void* source, ogg_int64_t offset, int origin) {
  MemorySource* m = memoryOf(source);
  int64_t base = 0;
  switch (origin) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = int64_t(m->pos); break;
    case SEEK_END: base = int64_t(m->size); break;
    default: return -1;
  }
  if (offset < -base || offset > int64_t(m->size) - base) return -1;
  m->pos = size_t(base + offset);
  return 0;
}

int memoryClose(void* source) {
  SYS_MEM_FREE(source);
  return 0;
}

long memoryTell(void* source) { return long(memoryOf(source)->pos); }

const ov_callbacks kMemoryCallbacks = {ours<memoryRead>, ours<memorySeek>, ours<memoryClose>, ours<memoryTell>};

bool sameLayout(Vorbis_p s, const vorbis_info* info) {
  return info && info->channels == s->channels && info->rate == s->rate;
}

// True when the file has links past the stream's run: never for a file of
// one layout, nor for a stream that cannot seek, whose links are not known
// ahead.
bool cutShort(Vorbis_p s) { return ov_seekable(s->vf) && s->links < ov_streams(s->vf); }

// Samples per channel in the stream's run of links; negative when the
// decoder cannot tell (a stream that cannot seek).
ogg_int64_t runSamples(Vorbis_p s) {
  if (!cutShort(s)) return ov_pcm_total(s->vf, -1);
  ogg_int64_t total = 0;
  for (int i = 0; i < s->links; ++i) total += std::max<ogg_int64_t>(ov_pcm_total(s->vf, i), 0);
  return total;
}

// Counts the leading links in the first link's layout. A stream that cannot
// seek shows each link's layout only on reaching it: its run starts as one
// link and grows while reads meet links of the same layout.
int32_t leadingRun(Vorbis_p s) {
  if (!ov_seekable(s->vf)) return 1;
  const int32_t all = int32_t(ov_streams(s->vf));
  int32_t n = 1;
  while (n < all && sameLayout(s, ov_info(s->vf, n))) ++n;
  return n;
}

// True when samples from the given link belong to the stream, and the link
// is then recorded. In a stream that cannot seek the link numbers only
// grow, and the decoder holds the layout of the link it is in alone.
bool inRun(Vorbis_p s, int bitstream) {
  if (bitstream == s->link) return true;
  if (ov_seekable(s->vf)) {
    if (bitstream < 0 || bitstream >= s->links) return false;
  } else {
    if (bitstream < s->link || !sameLayout(s, ov_info(s->vf, -1))) return false;
    s->links = bitstream + 1;
  }
  s->link = bitstream;
  return true;
}

// Records the outcome of a seek the decoder made, and returns its result.
// After a good seek the decoder is inside the run or at its end, and reads
// go on from there. A seek the decoder refuses at once leaves it where it
// was; one that fails part way can leave it with no position at all
// (libvorbisfile then tells sample -1, and its time tell looks for that
// sample before the first link and reads outside its table of links). The
// stream has then lost its place: it reads as ended and tells no place
// until a good seek, and does not ask the decoder where it is again; the
// one question, whether the decoder still holds a position, is put here,
// while the stream held one.
int32_t seeked(Vorbis_p s, int result) {
  if (result == 0) {
    s->ended = 0;
    s->lost = 0;
  } else if (!s->lost && ov_pcm_tell(s->vf) < 0) {
    s->lost = 1;
    QSS_LOG_VORBIS("! a seek failed part way (%d): the stream has lost its place and reads as ended", result);
  }
  return result;
}

// Seeks the decoder with the given call. Once a seek has failed part way,
// libvorbisfile fails every later seek within the link it was in, as it no
// longer readies its decoder there; so a stream that has lost its place
// first has a raw seek put the decoder at the file's first byte, which
// readies it again.
template <typename Seek>
int32_t seekDecoder(Vorbis_p s, Seek seek) {
  int result = s->lost ? ov_raw_seek(s->vf, 0) : 0;
  if (result == 0) result = seek(s->vf);
  return seeked(s, result);
}

// The decoder's sample position, or -1 when the stream holds none. The
// decoder is not asked once the stream has lost its place; a negative
// answer is no position either. Its time tell finds the link of a position
// from the last link down, and so finds one for every position from 0 on:
// it is asked only after this has given one.
ogg_int64_t samplePosition(Vorbis_p s) {
  if (s->lost) return -1;
  return std::max<ogg_int64_t>(ov_pcm_tell(s->vf), -1);
}

// True when the time lies inside the run, found link by link as the
// decoder's own time seek finds its link, so that both agree on every
// link of the run. The run's end itself is outside, as the end of a file is.
bool timeInRun(Vorbis_p s, double seconds) {
  for (int i = 0; i < s->links; ++i) {
    const double length = ov_time_total(s->vf, i);
    if (seconds < length) return true;
    seconds -= length;
  }
  return false;
}

// Total PCM bytes of the stream, cut to what 32 bits hold.
int32_t pcmBytes(Vorbis_p s) {
  ogg_int64_t samples = runSamples(s);
  if (samples <= 0 || s->channels <= 0) return 0;
  if (samples > INT32_MAX / 2 / s->channels) return INT32_MAX;
  return int32_t(samples * s->channels * 2);
}

// Decoders opened and not yet cleared (testing::openDecoders).
std::atomic<int32_t> decodersOpen{0};

// Clears the decoder of a stream that opened: its state and the source,
// which it closes through the close callback.
void clearDecoder(Vorbis_p s) {
  ov_clear(s->vf);
  decodersOpen.fetch_sub(1, std::memory_order_relaxed);
}

void freeRecord(Vorbis_p s) {
  SYS_MEM_FREE(s->vf);
  SYS_MEM_FREE(s);
}

// The record and its decoder state; null with error 5.
Vorbis_p newRecord() {
  auto* s = static_cast<Vorbis_p>(SYS_MEM_GET(sizeof(Vorbis_t), "struct"));
  if (s) s->vf = static_cast<OggVorbis_File*>(SYS_MEM_GET(sizeof(OggVorbis_File), "file struct"));
  if (!s || !s->vf) {
    if (s) freeRecord(s);
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  return s;
}

// Opens the decoder over an open source; false when it is not an Ogg Vorbis
// stream. A failed open leaves the decoder cleared and the source to the
// caller; after a good one the decoder closes the source.
bool openDecoder(Vorbis_p s, void* source, const ov_callbacks& callbacks, const char* name) {
  if (libraryCall([&] { return ov_open_callbacks(source, s->vf, nullptr, 0, callbacks); }) != 0) return false;
  decodersOpen.fetch_add(1, std::memory_order_relaxed);
  const vorbis_info* info = ov_info(s->vf, 0);
  s->channels = info ? info->channels : 0;
  s->rate = info ? int32_t(std::min<long>(info->rate, INT32_MAX)) : 0;
  s->links = leadingRun(s);
  s->link = 0;
  s->ended = 0;
  s->size = pcmBytes(s);
  QSS_LOG_VORBIS("stream: %s", name);
  QSS_LOG_VORBIS("- channels: %d", s->channels);
  QSS_LOG_VORBIS("- rate: %dHz", s->rate);
  QSS_LOG_VORBIS("- size: %d bytes", s->size);
  if (cutShort(s)) {
    const vorbis_info* next = ov_info(s->vf, s->links);
    QSS_LOG_VORBIS("- ends where link %d of %ld starts: %d channels, %ldHz", s->links + 1, ov_streams(s->vf),
                   next ? next->channels : 0, next ? next->rate : 0L);
  }
  // The decoder opens a chain whose first link holds all its sound in one
  // page with its position at the second link, so that the first would
  // never be heard; a seek to the first sample puts it at the start. A
  // chain whose seek fails part way opens all the same, as a stream that
  // has lost its place.
  if (ov_seekable(s->vf) && ov_streams(s->vf) > 1)
    seekDecoder(s, [](OggVorbis_File* vf) { return ov_pcm_seek(vf, 0); });
  return true;
}

Vorbis_p failOpen(Vorbis_p s) {
  freeRecord(s);
  errSetLastError(SYS_ERR_NOTFOUND);
  return nullptr;
}

}  // namespace

Vorbis_p openMemoryStream(std::span<const uint8_t> bytes) {
  errClear();
  Vorbis_p s = newRecord();
  if (!s) return nullptr;
  auto* source = static_cast<MemorySource*>(SYS_MEM_GET(sizeof(MemorySource), "memory source"));
  if (!source) {
    freeRecord(s);
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  *source = {bytes.data(), bytes.size(), 0};
  if (!openDecoder(s, source, kMemoryCallbacks, "(memory)")) {
    SYS_MEM_FREE(source);
    return failOpen(s);
  }
  return s;
}

namespace testing {
int32_t openDecoders() { return decodersOpen.load(std::memory_order_relaxed); }
}  // namespace testing

}  // namespace qss

Vorbis_p Vorbis_Open(const char* path) {
  using namespace qss;
  errClear();
  Vorbis_p s = newRecord();
  if (!s) return nullptr;
  s->file = path ? SYS_FileOpen(path, 0) : nullptr;
  if (!s->file || !openDecoder(s, s->file, kFileCallbacks, path)) {
    if (s->file) SYS_FileClose(s->file);
    return failOpen(s);
  }
  return s;
}

// The end of the run reads as the end of the stream. In a file that goes on
// past the run the decoder is stopped at the run's last sample, before it
// decodes the next link; samples that come from outside the run all the
// same (a stream that cannot seek, or a link shorter than its pages say)
// are dropped, and the stream ends there.
int32_t Vorbis_Read(Vorbis_p stream, void* dest, int32_t n) {
  if (!stream || !dest || n < 0) return -1;
  if (stream->ended || stream->lost) return 0;
  if (qss::cutShort(stream) && ov_pcm_tell(stream->vf) >= qss::runSamples(stream)) return 0;
  int bitstream = 0;
  const long got = ov_read(stream->vf, static_cast<char*>(dest), n, 0, 2, 1, &bitstream);
  if (got > 0 && !qss::inRun(stream, bitstream)) {
    stream->ended = 1;
    return 0;
  }
  return int32_t(got);
}

void Vorbis_Close(Vorbis_p stream) {
  errClear();
  if (!stream) return;
  qss::clearDecoder(stream);
  qss::freeRecord(stream);
}

// Fails with 10 for a missing stream; the decoder's own result otherwise.
#define QSS_NEED_STREAM(s, failure)   \
  errClear();                         \
  if (!(s)) {                         \
    errSetLastError(SYS_ERR_ARG);     \
    return failure;                   \
  }

// A target past the run fails and leaves the stream where it was, as one
// past the end of the file does; the run's end itself is a position.
int32_t Vorbis_SeekPos(Vorbis_p stream, int32_t bytes) {
  QSS_NEED_STREAM(stream, -1);
  if (stream->channels <= 0) return OV_EINVAL;
  const int32_t q = bytes / stream->channels;
  const ogg_int64_t sample = q >> 1;
  if (qss::cutShort(stream) && sample > qss::runSamples(stream)) return OV_EINVAL;
  return qss::seekDecoder(stream, [sample](OggVorbis_File* vf) { return ov_pcm_seek(vf, sample); });
}

int32_t Vorbis_SeekTime(Vorbis_p stream, int32_t ms) {
  QSS_NEED_STREAM(stream, -1);
  const float seconds = float(ms) * 0.001f;
  if (qss::cutShort(stream) && !qss::timeInRun(stream, double(seconds))) return OV_EINVAL;
  return qss::seekDecoder(stream, [seconds](OggVorbis_File* vf) { return ov_time_seek(vf, double(seconds)); });
}

static_assert(VORBIS_NO_TIME == OV_EINVAL);

// A stream that has lost its place tells -1 and VORBIS_NO_TIME. A page may
// give a sample position of up to 63 bits, whose PCM bytes are then held at
// the 64-bit limit.
int64_t Vorbis_TellPos(Vorbis_p stream) {
  QSS_NEED_STREAM(stream, -1);
  const ogg_int64_t sample = qss::samplePosition(stream);
  if (sample < 0) return -1;
  const int64_t frameBytes = int64_t(stream->channels) * 2;
  return frameBytes > 0 && sample > INT64_MAX / frameBytes ? INT64_MAX : int64_t(sample) * frameBytes;
}

double Vorbis_TellTime(Vorbis_p stream) {
  QSS_NEED_STREAM(stream, -1.0);
  return qss::samplePosition(stream) < 0 ? VORBIS_NO_TIME : ov_time_tell(stream->vf);
}

int32_t Vorbis_Size(Vorbis_p stream) {
  QSS_NEED_STREAM(stream, -1);
  return qss::pcmBytes(stream);
}

// The whole stream from its current position; the reads stop when the
// buffer is full, so a stream longer than its header says cannot overrun it.
void* Vorbis_Decode(Vorbis_p stream) {
  QSS_NEED_STREAM(stream, nullptr);
  const int32_t size = qss::pcmBytes(stream);
  auto* buf = static_cast<char*>(size > 0 ? SYS_MEM_GET(size_t(size), "buffer") : nullptr);
  if (!buf) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  int32_t done = 0;
  while (done < size) {
    const int32_t n = Vorbis_Read(stream, buf + done, std::min<int32_t>(8192, size - done));
    if (n <= 0) break;
    done += n;
  }
  return buf;
}
