// Music handles: a decoded stream, four OpenAL buffers and one source, kept
// playing by a player thread of the handle's own that refills each buffer as
// soon as the source has played it.
//
// The calling thread and the player share the handle without a lock: the
// seek requests, the loop flag and the state are atomic words, and a request
// is taken and reset in one step by the player, at its next cycle or in a
// refill it is making. While a player runs it alone touches the decoder and
// the source's queue. The handle's lock orders only what must not
// interleave: a pause or resume against the player's start of the source
// and its end.
//
// A seek drops the queue: the four buffers queued hold about 0.74 s from the
// old place, and the music has to follow the show's clock at once, so the
// player stops the source, takes its buffers back and fills them again from
// the new place.
#include <AL/al.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <span>
#include <utility>

#include "base/saturate.h"
#include "base/sys_err.h"
#include "base/sys_mem.h"
#include "base/sys_thread.h"
#include "base/sys_time.h"
#include "qss/device.h"
#include "qss/internal.h"
#include "qss/qss.h"

namespace qss {
namespace {

int32_t failArg() {
  errSetLastError(SYS_ERR_ARG);
  return -1;
}

// Clears the last error and checks the handle; a null handle fails with 10.
bool enter(QSS_Music_p m) {
  errClear();
  if (m) return true;
  failArg();
  return false;
}

// The shared words of a handle, read and written from the calling thread.
using Word = std::atomic<int32_t> QSS_Music_t::*;

int32_t storeWord(QSS_Music_p m, Word word, int32_t value) {
  if (!enter(m)) return -1;
  (m->*word).store(value);
  return 0;
}

int32_t loadWord(QSS_Music_p m, Word word) { return enter(m) ? (m->*word).load() : -1; }

// Publishes the stream's position. A stream that has lost its place tells
// none, and the last place it held stays published.
void publishPosition(QSS_Music_p m) {
  const int64_t bytes = Vorbis_TellPos(m->stream);
  if (bytes < 0) return;
  m->tellBytes.store(bytes);
  m->tellSeconds.store(Vorbis_TellTime(m->stream));
}

// Fills block from the stream until it is full or a read brings nothing
// (the end of the stream, or a decoder error, which ends the block).
int32_t decodeBlock(Vorbis_p stream, char* block) {
  int32_t got = 0;
  while (got < QSS_BLOCK_BYTES) {
    const int32_t n = Vorbis_Read(stream, block + got, QSS_BLOCK_BYTES - got);
    if (n <= 0) break;
    got += n;
  }
  return got;
}

// Hands decoded PCM to a buffer; OpenAL copies it before the call returns.
// The copy is announced as this thread's read of the block (announceRead):
// another thread writing the block while it is handed over is reported.
void bufferData(uint32_t buffer, int32_t format, std::span<const char> pcm, int32_t rate) {
  announceRead(pcm.data(), pcm.size());
  alBufferData(buffer, format, pcm.data(), ALsizei(pcm.size()), rate);
}

// Takes a pending request and leaves "none" in its place, in one step.
bool takeRequest(std::atomic<int32_t>& request, int32_t& value) {
  value = request.exchange(QSS_NO_REQUEST);
  return value != QSS_NO_REQUEST;
}

bool requestPending(QSS_Music_p m) {
  return m->seekBytes.load() != QSS_NO_REQUEST || m->seekMs.load() != QSS_NO_REQUEST;
}

// Carries out the pending requests, the byte request first, and counts the
// seeks the stream made; true when it made one. A place the stream refuses
// leaves it where it was.
bool carryOutRequests(QSS_Music_p m) {
  bool moved = false;
  int32_t request = 0;
  if (takeRequest(m->seekBytes, request)) moved |= Vorbis_SeekPos(m->stream, request) == 0;
  if (takeRequest(m->seekMs, request)) moved |= Vorbis_SeekTime(m->stream, request) == 0;
  if (moved) ++m->seeks;
  return moved;
}

ALint sourceInt(QSS_Music_p m, ALenum what, ALint none) {
  ALint v = none;
  alInto(v, alGetSourcei, m->source, what);
  return v;
}

// Takes the buffer at the head of the source's queue off it; 0 when none
// was taken.
ALuint unqueueOne(QSS_Music_p m) {
  ALuint buffer = 0;
  alInto(buffer, alSourceUnqueueBuffers, m->source, 1);
  return buffer;
}

// The handle's lock: it orders a pause or resume against the player's own
// starts of the source and its end, so that each request either takes
// effect or finds the player gone.
class HandleLock {
 public:
  explicit HandleLock(QSS_Music_p m) : m_(m) { SYS_MutexLock(m_->mutex); }
  ~HandleLock() { SYS_MutexUnlock(m_->mutex); }
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;

 private:
  QSS_Music_p m_;
};

// What the player thread knows of its handle besides the shared words.
struct Player {
  QSS_Music_p m;
  bool ended = false;         // the stream has given its last block
  bool startPending = false;  // a queue waits for the start a pause held back
  bool lost = false;          // the output device has gone
  // A buffer that a refill filled from the place of a seek and queued
  // behind sound from before it, which is to be dropped; 0 when none.
  ALuint fresh = 0;
};

bool paused(QSS_Music_p m) { return m->state.load() == QSS_PAUSED; }

// Starts the source, unless the device has gone or the handle is paused:
// then the start waits for the resume.
void start(Player& p) {
  HandleLock lock(p.m);
  p.lost = !deviceConnected();
  p.startPending = !p.lost && paused(p.m);
  if (!p.lost && !p.startPending) alSourcePlay(p.m->source);
}

// Fills a free buffer and puts it at the end of the queue; at the end of the
// stream the buffer stays free and ended is set. A refill that carried out a
// seek behind buffers still queued marks its buffer fresh: a request that
// comes while the player is inside a refill is taken there.
bool queueNext(Player& p, ALuint buffer) {
  if (p.ended) return false;
  const uint32_t seeks = p.m->seeks;
  if (p.m->fill(p.m, buffer) <= 0) {
    p.ended = true;
    return false;
  }
  if (p.m->seeks != seeks && sourceInt(p.m, AL_BUFFERS_QUEUED, 0) > 0) p.fresh = buffer;
  alSourceQueueBuffers(p.m->source, 1, &buffer);
  return true;
}

// Takes every buffer off the source's queue; the source has stopped.
void unqueueAll(QSS_Music_p m) {
  const ALint queued = std::clamp<ALint>(sourceInt(m, AL_BUFFERS_QUEUED, 0), 0, QSS_BUFFERS);
  ALuint names[QSS_BUFFERS];
  if (queued > 0) alInto(names, alSourceUnqueueBuffers, m->source, queued);
}

// The stream has moved: what the source holds from the old place is dropped
// and the queue filled again from the stream's position, the fresh buffer
// (already filled from there) at its head. A stopped source gives its whole
// queue back; rewound once empty, it reads as never started until it
// starts again, and so is not taken for a source that ran dry. It starts on
// the new queue unless the handle is paused, and then waits for the resume.
// Where a later seek lands in one of these refills, the queue is made again
// from that buffer.
void requeue(Player& p) {
  QSS_Music_p m = p.m;
  do {
    const ALuint head = std::exchange(p.fresh, 0);
    alSourceStop(m->source);
    unqueueAll(m);
    alSourceRewind(m->source);
    p.ended = false;
    p.startPending = false;
    if (head) alSourceQueueBuffers(m->source, 1, &head);
    for (ALuint buffer : m->buffers) {
      if (buffer == head) continue;
      if (!queueNext(p, buffer) || p.fresh) break;
    }
  } while (p.fresh);
  if (sourceInt(m, AL_BUFFERS_QUEUED, 0) > 0) start(p);
}

// The source ran dry and stopped. A stopped source counts its whole queue
// as processed, so which buffers were heard is known only from the order of
// events: all but the last `unheard` ones queued. Those heard are refilled
// behind the unheard ones, and the source starts again. A lost device stops
// every source at once; nothing is refilled for it.
void restart(Player& p, ALint unheard) {
  if (!deviceConnected()) {
    p.lost = true;
    return;
  }
  ALint heard = sourceInt(p.m, AL_BUFFERS_QUEUED, 0) - unheard;
  for (; heard > 0; --heard) {
    queueNext(p, unqueueOne(p.m));
    if (p.fresh) return;  // the player makes the queue again
  }
  if (sourceInt(p.m, AL_BUFFERS_QUEUED, 0) > 0) start(p);
}

// Every buffer the source has played is taken off its queue; while the
// stream goes on each is filled again and put back at the end. A buffer
// queued while the source was playing will be heard; one queued onto a
// source that had already stopped would not be, and is kept for the restart.
void refill(Player& p) {
  QSS_Music_p m = p.m;
  for (;;) {
    if (sourceInt(m, AL_SOURCE_STATE, AL_PLAYING) == AL_STOPPED) return restart(p, 0);
    const ALint processed = sourceInt(m, AL_BUFFERS_PROCESSED, 0);
    if (processed <= 0) return;
    for (ALint i = 0; i < processed; ++i) {
      const bool wasEnded = p.ended;
      queueNext(p, unqueueOne(m));
      if (p.fresh) return;  // the player makes the queue again
      if (!p.ended && !wasEnded && sourceInt(m, AL_SOURCE_STATE, AL_PLAYING) == AL_STOPPED)
        return restart(p, 1);
    }
  }
}

bool stopAsked(SYS_Thread_p self) { return self->stop.load() || self->state.load() == SYS_THREAD_STOP; }

// Fills the buffers in order and queues them until all four hold sound or
// the stream ends; returns how many were filled.
ALsizei prefill(Player& p) {
  ALsizei filled = 0;
  for (ALuint buffer : p.m->buffers)
    if (queueNext(p, buffer)) ++filled;
  return filled;
}

// The stream has ended and its last buffer has been heard: the handle reads
// finished, unless a pause came first, which holds it until the resume.
bool finish(Player& p) {
  HandleLock lock(p.m);
  if (paused(p.m) || sourceInt(p.m, AL_BUFFERS_QUEUED, 0) > 0) return false;
  p.m->state.store(QSS_FINISHED);
  return true;
}

// Keeps the queue full until the stream has ended and its last buffer has
// been heard, until a stop is asked, or until the device has gone. A seek
// makes the queue again, paused or not; otherwise, while the handle is
// paused, the queue is left as it is.
void keepQueued(Player& p) {
  while (!p.lost) {
    // The self lookup waits 25 ms; it paces the idle cycle.
    if (stopAsked(SYS_ThreadSelf())) return;
    p.lost = !deviceConnected();
    if (p.lost) return;
    if (requestPending(p.m)) {
      if (carryOutRequests(p.m)) requeue(p);
    } else if (!paused(p.m)) {
      if (p.startPending) {
        start(p);
      } else {
        refill(p);
      }
    }
    if (p.fresh) requeue(p);
    if (!p.lost && p.ended && finish(p)) return;
    SYS_Sleep(1);
  }
}

// Stops the source and takes off its queue the buffers that are on it.
void clearQueue(QSS_Music_p m) {
  alSourceStop(m->source);
  unqueueAll(m);
}

// Asks a running player to stop and waits for it; the handle is stopped.
void joinPlayer(QSS_Music_p m) {
  if (m->thread) SYS_ThreadKill(m->thread);
  m->thread = nullptr;
  m->state.store(QSS_STOPPED);
}

// What a request asks of a running player.
enum class Request { pauseOrResume, play };

// Carries a request out on a handle whose player runs: a pause toggle
// pauses a playing handle and resumes a paused one; play resumes a paused
// handle and leaves a playing one. False, with nothing changed, when no
// player runs (stopped, finished, or on its way out). A resume plays a
// source that the pause had paused; one that a pause found stopped or not
// yet started, the player starts itself.
bool steerPlayer(QSS_Music_p m, Request request) {
  HandleLock lock(m);
  switch (m->state.load()) {
    case QSS_PAUSED:
      m->state.store(QSS_PLAYING);
      if (sourceInt(m, AL_SOURCE_STATE, AL_INITIAL) == AL_PAUSED) alSourcePlay(m->source);
      return true;
    case QSS_PLAYING:
      if (request == Request::pauseOrResume) {
        m->state.store(QSS_PAUSED);
        alSourcePause(m->source);
      }
      return true;
    default:
      return false;
  }
}

void deleteAl(QSS_Music_p m) {
  alDeleteSources(1, &m->source);
  alDeleteBuffers(QSS_BUFFERS, m->buffers);
}

// Releases what a handle holds besides its OpenAL objects, and the handle.
void release(QSS_Music_p m) {
  Vorbis_Close(m->stream);
  SYS_MutexDestroy(m->mutex);
  SYS_MEM_FREE(m->name);
  m->~QSS_Music_t();
  SYS_MEM_FREE(m);
}

QSS_Music_p failNew(QSS_Music_p m, int32_t code) {
  release(m);
  errSetLastError(code);
  return nullptr;
}

}  // namespace
}  // namespace qss

QSS_Music_p QSS_NewMusic(int32_t kind, const char* path, int32_t fromMemory) {
  using namespace qss;
  errClear();
  void* block = SYS_MEM_GET(sizeof(QSS_Music_t), "new handle");
  if (!block) {
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  auto* m = ::new (block) QSS_Music_t{};
  m->seekBytes.store(QSS_NO_REQUEST);
  m->seekMs.store(QSS_NO_REQUEST);
  if (fromMemory) {
    QSS_LOG_MUS("! Sorry, loading from memory not implemented.");
    return failNew(m, SYS_ERR_NOTIMPL);
  }
  m->state.store(QSS_STOPPED);
  m->kind = kind;
  if (!path) return failNew(m, SYS_ERR_ARG);
  m->name = SYS_STRDUP(path);
  if (!m->name) return failNew(m, SYS_ERR_NOMEM);
  if (kind != QSS_KIND_OGG) return failNew(m, SYS_ERR_ARG);

  m->stream = Vorbis_Open(m->name);
  if (!m->stream) {
    const int32_t code = errGetLastError();
    QSS_LOG_MUS("! error when tried to loading vorbis file: %s -> %d", m->name, code);
    return failNew(m, code);
  }
  m->fill = _QSS_MusicFill;
  switch (m->stream->channels) {
    case 1: m->format = AL_FORMAT_MONO16; break;
    case 2: m->format = AL_FORMAT_STEREO16; break;
    default:
      QSS_LOG_MUS("[QSS_NewMusic] too many channels (%d)...", m->stream->channels);
      return failNew(m, SYS_ERR_ARG);
  }
  alInto(m->buffers, alGenBuffers, QSS_BUFFERS);
  alInto(m->source, alGenSources, 1);
  m->mutex = SYS_MutexCreate();
  if (!m->mutex) {
    deleteAl(m);
    return failNew(m, SYS_ERR_NOMEM);
  }
  publishPosition(m);
  return m;
}

int32_t _QSS_MusicFill(QSS_Music_p m, uint32_t buffer) {
  using namespace qss;
  if (!m || !m->stream) return 0;
  carryOutRequests(m);
  char block[QSS_BLOCK_BYTES];
  int32_t got = decodeBlock(m->stream, block);
  // At the end of a looping stream start again; a stream that gives nothing
  // even from its start ends here rather than rewinding without end.
  if (got == 0 && m->loop.load()) {
    Vorbis_SeekPos(m->stream, 0);
    got = decodeBlock(m->stream, block);
  }
  publishPosition(m);
  if (got == 0) return 0;
  qss::bufferData(buffer, m->format, {block, size_t(got)}, m->stream->rate);
  return got;
}

void _QSS_MusicPlayer(void* data) {
  using namespace qss;
  Player p{static_cast<QSS_Music_p>(data)};
  QSS_Music_p m = p.m;
  QSS_LOG_MUS("[_QSS_MusicPlayer] start playing...");
  const ALsizei filled = prefill(p);
  // A stream shorter than the four buffers still plays what it holds.
  if (filled > 0) {
    QSS_LOG_MUS("[_QSS_MusicPlayer] prefilled buffers: %d", int(filled));
    if (p.fresh) {
      requeue(p);
    } else {
      start(p);
    }
  }
  keepQueued(p);
  clearQueue(m);
  {
    HandleLock lock(m);
    if (p.lost) m->error.store(QSS_ERR_DEVICE);
    m->state.store(QSS_FINISHED);
  }
  if (p.lost) QSS_LOG_MUS("[_QSS_MusicPlayer] ! output device lost");
  QSS_LOG_MUS("[_QSS_MusicPlayer] stop playing...");
  SYS_ThreadExit(nullptr);
}

int32_t QSS_PlayMusic(QSS_Music_p m) {
  using namespace qss;
  if (!enter(m)) return -1;
  if (steerPlayer(m, Request::play)) return 0;
  if (!deviceConnected()) {
    m->error.store(QSS_ERR_DEVICE);
    errSetLastError(QSS_ERR_DEVICE);
    return -1;
  }
  // A player that ended by itself is joined before the next one starts.
  joinPlayer(m);
  errClear();
  m->error.store(0);
  m->state.store(QSS_PLAYING);
  m->thread = SYS_ThreadCreate(_QSS_MusicPlayer, m, 2, "QSS Music Player");
  if (!m->thread) {
    m->state.store(QSS_STOPPED);
    return -1;
  }
  return 0;
}

int32_t QSS_StopMusic(QSS_Music_p m) {
  if (!qss::enter(m)) return -1;
  // Without a player the thread layer reports the missing thread (10).
  SYS_ThreadKill(m->thread);
  m->thread = nullptr;
  m->state.store(QSS_STOPPED);
  return 0;
}

int32_t QSS_FreeMusic(QSS_Music_p m) {
  using namespace qss;
  if (!enter(m)) return -1;
  QSS_LOG_MUS("[QSS_FreeMusic] freeing: %s", m->name);
  joinPlayer(m);
  clearQueue(m);
  deleteAl(m);
  if (m->kind != QSS_KIND_OGG) return failArg();
  release(m);
  return 0;
}

int32_t QSS_PauseMusic(QSS_Music_p m) {
  using namespace qss;
  if (!enter(m)) return -1;
  return steerPlayer(m, Request::pauseOrResume) ? 0 : failArg();
}

int64_t QSS_GetMusicPos(QSS_Music_p m) {
  if (!qss::enter(m)) return -1;
  if (m->kind != QSS_KIND_OGG) return qss::failArg();
  return m->tellBytes.load();
}

int32_t QSS_GetMusicTime(QSS_Music_p m) {
  if (!qss::enter(m)) return -1;
  if (m->kind != QSS_KIND_OGG) return qss::failArg();
  // A file's pages may give a place centuries ahead: the time is held at the
  // 32-bit limits.
  return base::truncToInt32(m->tellSeconds.load() * 1000.0);
}

int32_t QSS_SetMusicPos(QSS_Music_p m, int32_t bytes) { return qss::storeWord(m, &QSS_Music_t::seekBytes, bytes); }

int32_t QSS_SetMusicTime(QSS_Music_p m, int32_t ms) { return qss::storeWord(m, &QSS_Music_t::seekMs, ms); }

int32_t QSS_GetMusicState(QSS_Music_p m) {
  const int32_t state = qss::loadWord(m, &QSS_Music_t::state);
  if (m && m->error.load() != 0) errSetLastError(m->error.load());
  return state;
}

int32_t QSS_SetMusicLoop(QSS_Music_p m, int32_t flag) { return qss::storeWord(m, &QSS_Music_t::loop, flag); }

int32_t QSS_GetMusicLoop(QSS_Music_p m) { return qss::loadWord(m, &QSS_Music_t::loop); }

int32_t QSS_SetMusicVolume(QSS_Music_p m, float gain) {
  if (!qss::enter(m)) return -1;
  if (!(gain >= 0.0f && gain <= 1.0f)) return qss::failArg();
  alSourcef(m->source, AL_GAIN, gain);
  return 0;
}

float QSS_GetMusicVolume(QSS_Music_p m) {
  if (!qss::enter(m)) return -1.0f;
  ALfloat gain = 1.0f;
  qss::alInto(gain, alGetSourcef, m->source, AL_GAIN);
  return gain;
}
