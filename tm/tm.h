// The texture manager: the framework's named texture cache for the dialog
// widgets. A name (an image file, or any name given to a caller's bitmap)
// maps to a GL texture made from a txBitmap; the bitmap is kept so the
// texture can be rebuilt. Uses the framework's GL entry points (wm::gl).
#pragma once

#include <cstdint>

#include "base/base.h"
#include "tl/tl.h"
#include "tm/tm_upload.h"

// Error codes besides the base library's 5 (no memory) and 14 (not cached).
enum : int32_t {
  TM_ERR_LOAD = 1005,  // the image cannot be read, or cannot be uploaded here
};

// Ownership, kept by every call:
// - The cache owns the images it reads itself (tmLoad). It frees such an
//   image when its node goes (tmUnload of the last reference, tmDone) or when
//   a caller's bitmap takes its place (tmLoadFromBitmap, tmReloadFromBitmap).
// - A bitmap a caller hands in (tmLoadFromBitmap, tmReloadFromBitmap) stays
//   the caller's: the cache never frees it, and the caller keeps it alive
//   until the name is unloaded or given another bitmap.
// - tmGetBitmap lends the node's image; the lender's rule above holds.
// - tmLoad and tmLoadFromBitmap each take one reference to the name;
//   tmUnload gives one back, and the last one removes the node and its
//   texture. Loading a name again is a new reference; a caller that only
//   wants the texture refreshed reloads it.

// One cached texture.
struct tm_node {
  char* name;         // the cache key, compared exactly
  uint32_t id;        // GL texture name
  int32_t uploaded;   // the texture holds the bitmap
  int32_t refcount;   // references taken by loads and not yet given back
  int32_t mode;       // filter mode 0 to 3
  pxBitmap image;     // the bitmap kept for the texture
  int32_t ownsImage;  // image was read by the cache (see above)
};
using tm_node_p = tm_node*;

int32_t tmInit();
int32_t tmDone();
// GL name, or -1 (5 no memory, 1005 image not readable).
int32_t tmLoad(const char* name, int32_t mode);
// GL name, or -1 (1005 when nothing could be put into the texture). The
// bitmap stays the caller's.
int32_t tmLoadFromBitmap(const char* name, pxBitmap bitmap, int32_t mode);
int32_t tmReloadFromBitmap(const char* name, pxBitmap bitmap);
int32_t tmReload(const char* name);
int32_t tmUnload(const char* name);
int32_t tmBind(const char* name);
int32_t tmGetId(const char* name);
pxBitmap tmGetBitmap(const char* name);
tm_node_p tmFindNode(const char* name);
// The common upload of a node's bitmap into a new texture name: 0, or -1
// with 1005 when no level could be put (the node stays not uploaded, so the
// next load tries again).
int32_t tmUpload(tm_node_p node);

namespace texman {
// The cache, newest first (tests and diagnostics).
SYS_List_p cache();
}  // namespace texman
