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

// One cached texture.
struct tm_node {
  char* name;        // the cache key, compared exactly
  uint32_t id;       // GL texture name
  int32_t uploaded;  // the texture holds the bitmap
  int32_t refcount;  // loads of this name; counted up only
  int32_t mode;      // filter mode 0 to 3
  pxBitmap image;    // the bitmap kept for the texture
};
using tm_node_p = tm_node*;

int32_t tmInit();
int32_t tmDone();
// GL name, or -1 (5 no memory, 1005 image not readable).
int32_t tmLoad(const char* name, int32_t mode);
// GL name, or -1. The cache takes the bitmap.
int32_t tmLoadFromBitmap(const char* name, pxBitmap bitmap, int32_t mode);
int32_t tmReloadFromBitmap(const char* name, pxBitmap bitmap);
int32_t tmReload(const char* name);
int32_t tmUnload(const char* name);
int32_t tmBind(const char* name);
int32_t tmGetId(const char* name);
pxBitmap tmGetBitmap(const char* name);
tm_node_p tmFindNode(const char* name);
// The common upload of a node's bitmap into a new texture name.
int32_t tmUpload(tm_node_p node);

namespace texman {
// The cache, newest first (tests and diagnostics).
SYS_List_p cache();
}  // namespace texman
