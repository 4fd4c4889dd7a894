// The image-sequence movie: the frames of a greyscale sequence stored as the
// entries of one packed archive, each a compressed block of 512x512 bytes.
// unpack_init reads the archive whole into memory; unpack_frame inflates one
// frame (by catalog index) into a grey txBitmap that the caller uploads.
#pragma once

#include <cstdint>

#include "tl/tl.h"

inline constexpr int32_t TIRAVIE_SIDE = 512;
inline constexpr int32_t TIRAVIE_FRAME_BYTES = TIRAVIE_SIDE * TIRAVIE_SIDE;
inline constexpr int32_t TIRAVIE_CACHE_RECORDS = 10;

// The ten frames asked of unpack_frames and the ten records it fills.
struct tiravie_frames_t {
  int32_t frame[TIRAVIE_CACHE_RECORDS];
};
using tiravie_bmps_t = txBitmap[TIRAVIE_CACHE_RECORDS];

// Opens the movie on the archive file at path (which must be mounted). 0, or
// -1 with 10 (no path), 1 (no such file) or the lookup's or allocation's code.
// It stays open until the base library stops: the stop releases what it
// holds and unmounts its archive, and after a new start it is closed until
// opened again.
int32_t unpack_init(const char* path);

// The one shared frame record holding frame n; its pixels stay valid until
// the next call. The record's pixels are its own copy: the caller may
// change or convert it (any converter, txScale) but not free it; the next
// call frees what the caller left in it and restores the movie's layout. A frame that does not exist or does not inflate to 512x512
// bytes leaves the record's pixels zeroed and sets the last error (10 for a
// bad number or a closed movie, 8 for a damaged block). Null only when the
// record itself cannot be had (movie never opened).
pxBitmap unpack_frame(int32_t n);

// The ten-record cache with frame frames[k] in record k; stops at the first
// number past the archive's entries (later records keep what they held).
// Like unpack_frame's record, each may be converted but not freed.
// Null with error 10 for a null request or a closed movie.
txBitmap* unpack_frames(const tiravie_frames_t* frames);

namespace tiravie {

// Number of frames of the open movie (0 when closed).
int32_t frameCount();

namespace testing {
// Closes the movie and frees everything it held, so a test can open another.
void reset();
// Decoded frames kept for reuse (0 turns the reuse off); the default is
// kDefaultKeep.
void setKeep(int32_t frames);
// How many inflations ran since the last reset.
int64_t inflations();
}  // namespace testing

inline constexpr int32_t kDefaultKeep = 48;

}  // namespace tiravie
