// The sound system's public edge: one Ogg Vorbis stream read through the
// file layer (Vorbis_*), and music handles that stream it through OpenAL on a
// player thread of their own (QSS_*).
#pragma once

#include <atomic>
#include <cstdint>

#include "base/sys_file.h"
#include "base/sys_thread.h"

struct OggVorbis_File;

// One open Ogg Vorbis stream, decoded to 16-bit signed little-endian PCM.
struct Vorbis_t {
  SYS_File_p file;      // the open file, owned
  OggVorbis_File* vf;   // the decoder's state, a tagged block of its own
  int32_t size;         // total PCM bytes: samples per channel x channels x 2
  int32_t channels;     // of the first logical stream
  int32_t rate;         // Hz, of the first logical stream
  // A chained file may change its layout from one link to the next. The
  // stream is the leading run of links in the first one's layout: reads,
  // sizes, positions and seeks end where a link of another layout starts.
  int32_t links;        // links in that run; of a stream that cannot seek,
                        // those of the run that reads have met
  int32_t link;         // the link the latest samples came from
  int32_t ended;        // samples from past the run were met: reads give the
                        // end of the stream until a good seek
  int32_t lost;         // a seek failed part way and left the decoder with no
                        // position: reads give the end of the stream and the
                        // tells their error values until a good seek
};
using Vorbis_p = Vorbis_t*;

// What Vorbis_TellTime gives for a stream that has lost its place (the
// decoder's own code for a call it cannot answer, OV_EINVAL);
// Vorbis_TellPos then gives -1. Neither sets the last-error word.
// Otherwise they tell the decoder's place, which follows the positions the
// pages give; Vorbis_TellPos holds its PCM bytes at the 64-bit limit.
inline constexpr double VORBIS_NO_TIME = -131.0;

Vorbis_p Vorbis_Open(const char* path);
int32_t Vorbis_Read(Vorbis_p stream, void* dest, int32_t n);
void Vorbis_Close(Vorbis_p stream);
int32_t Vorbis_SeekPos(Vorbis_p stream, int32_t bytes);
int32_t Vorbis_SeekTime(Vorbis_p stream, int32_t ms);
int64_t Vorbis_TellPos(Vorbis_p stream);
double Vorbis_TellTime(Vorbis_p stream);
int32_t Vorbis_Size(Vorbis_p stream);
void* Vorbis_Decode(Vorbis_p stream);

// Music states. A player thread runs while a handle reads playing or
// paused; it has ended, or is on its way out, once the handle reads
// finished; a stopped handle has none.
enum : int32_t { QSS_STOPPED = 0, QSS_PLAYING = 1, QSS_PAUSED = 2, QSS_FINISHED = 3 };

// The error of a player that ended because the output device was lost.
enum : int32_t { QSS_ERR_DEVICE = 4001 };

// Music kinds: an Ogg Vorbis file is the only one.
enum : int32_t { QSS_KIND_OGG = 0 };

// Bytes of 16-bit PCM put into a buffer per refill, and buffers per handle.
inline constexpr int32_t QSS_BLOCK_BYTES = 32768;
inline constexpr int32_t QSS_BUFFERS = 4;

struct QSS_Music_t;
using QSS_Music_p = QSS_Music_t*;
using QSS_Fill_t = int32_t (*)(QSS_Music_p music, uint32_t buffer);

// A music handle. Fields shared between the calling thread and the player
// thread (the requests, loop and state) are atomic words; a pending request
// reads QSS_NO_REQUEST when there is none.
inline constexpr int32_t QSS_NO_REQUEST = INT32_MIN;

struct QSS_Music_t {
  char* name;                       // copy of the file name, owned
  uint32_t buffers[QSS_BUFFERS];    // OpenAL buffer names, used in turn
  uint32_t source;                  // OpenAL source name
  std::atomic<int32_t> state;       // QSS_STOPPED ... QSS_FINISHED
  int32_t kind;                     // QSS_KIND_OGG
  int32_t format;                   // 0x1101 mono 16-bit, 0x1103 stereo 16-bit
  std::atomic<int32_t> loop;        // start again at the end of the stream
  QSS_Fill_t fill;                  // the refill function, _QSS_MusicFill
  Vorbis_p stream;                  // owned
  std::atomic<int32_t> seekBytes;   // pending PCM byte position
  std::atomic<int32_t> seekMs;      // pending time in milliseconds
  SYS_Thread_p thread;              // the player thread, null when none
  // Orders the pause and play requests against the player's own starts of
  // the source and its end.
  SYS_Thread_Mutex_p mutex;
  // The decoder's position as of the latest refill, published by the thread
  // that decodes, so that position queries never touch the decoder while
  // the player thread works on it. A stream that has lost its place tells
  // none, and the last place it held stays published.
  std::atomic<int64_t> tellBytes;
  std::atomic<double> tellSeconds;
  // Why the latest player ended short of the end of the stream: 0, or
  // QSS_ERR_DEVICE when the output device was lost. A new player clears it.
  std::atomic<int32_t> error;
  // Seeks the stream has made for requests, counted by the thread that
  // decodes: the player tells by it that a refill began at a new place.
  uint32_t seeks;
};

int32_t QSS_Init(int32_t mode);
int32_t QSS_Done();
QSS_Music_p QSS_NewMusic(int32_t kind, const char* path, int32_t fromMemory);

// The requests on a handle each take effect or fail (-1, the code in the
// last-error word) and change nothing:
// - play: on a playing handle, nothing (0); on a paused one, resumes its
//   player; otherwise joins a player that has ended and starts a new one
//   from the stream's position. Fails with QSS_ERR_DEVICE when the output
//   device was lost.
// - pause: a toggle; pauses a playing handle (the player then starts its
//   source neither after its prefill nor after an underrun, and does not end,
//   until the resume) and resumes a paused one. Fails with 10 when no player
//   runs: a handle stopped, never played, or finished (the end of the
//   stream reached, even while its player is still on its way out).
// - stop: asks the player to end and waits for it; the handle reads stopped.
// - seek (QSS_SetMusicPos, QSS_SetMusicTime): stored at once, carried out by
//   the player at its next cycle (a later request of a kind replaces one
//   not yet carried out; a byte request goes before a time request). The
//   sound queued from the old place is dropped and the queue filled again
//   from the new one, so the new place is heard after one cycle (about
//   26 ms) and the decoding of four blocks; a paused handle is refilled and
//   waits for the resume. A place the stream cannot seek to leaves the
//   music playing on. A seek that fails part way, so that the stream has
//   lost its place, is met as the end of the stream: what is queued plays
//   out and the handle finishes, or, looping, plays on from the start when
//   the stream can rewind. Without a player the next play starts from the
//   new place.
// A player that finds its output device lost ends at once: the handle reads
// finished, its error field QSS_ERR_DEVICE, which QSS_GetMusicState leaves
// in the last-error word.
// The position calls tell the place published by the latest refill: in PCM
// bytes (QSS_GetMusicPos), and in milliseconds, truncated and held at the
// 32-bit limits (QSS_GetMusicTime), since a file's pages may give a place far
// past them.
int32_t QSS_PlayMusic(QSS_Music_p music);
int32_t QSS_StopMusic(QSS_Music_p music);
int32_t QSS_FreeMusic(QSS_Music_p music);
int32_t QSS_PauseMusic(QSS_Music_p music);
int64_t QSS_GetMusicPos(QSS_Music_p music);
int32_t QSS_GetMusicTime(QSS_Music_p music);
int32_t QSS_SetMusicPos(QSS_Music_p music, int32_t bytes);
int32_t QSS_SetMusicTime(QSS_Music_p music, int32_t ms);
int32_t QSS_GetMusicState(QSS_Music_p music);
int32_t QSS_SetMusicLoop(QSS_Music_p music, int32_t flag);
int32_t QSS_GetMusicLoop(QSS_Music_p music);
int32_t QSS_SetMusicVolume(QSS_Music_p music, float gain);
float QSS_GetMusicVolume(QSS_Music_p music);

// The refill function a handle starts with: decodes the next block (after
// any pending request) into an OpenAL buffer; 0 when nothing more plays.
int32_t _QSS_MusicFill(QSS_Music_p music, uint32_t buffer);

// The player thread's function (the handle is its argument): prefills the
// four buffers, starts the source and keeps the queue full until the end of
// the stream has been heard, a stop is asked or the output device is lost;
// the handle then reads QSS_FINISHED.
void _QSS_MusicPlayer(void* music);
