// The texture manager's cache and its calls (see tm.h). The cache is a list
// of nodes, newest first; routine log lines are written only with
// "debug-tm", the upload and load errors always. Who owns which bitmap is
// stated in tm.h.
#include "tm/tm.h"

#include <cstring>

#include "wm/gl_stub.h"

namespace texman {
namespace {

// Keeps named textures alive by reference count and rebuilds them from the bitmap each node
// retains. The load calls find or create a node, give it an image and pass it to tmUpload, which
// makes a new GL texture; the reload calls use the same path without taking a reference. tmUnload
// and tmDone undo this in turn: texture, list entry, image, node. All calls work on the one list
// in gCache without locking, and the GL work applies to whichever context is current.
SYS_List_p gCache = nullptr;
int32_t gDebug = 0;

// Routine lines, only with "debug-tm".
#define TM_LOG(...)                                          \
  do {                                                       \
    if (gDebug) SYS_DbgMessage(SYS_LOG_NORMAL, __VA_ARGS__); \
  } while (0)

tm_node_p find(const char* name) {
  if (!name) return nullptr;
  for (SYS_List_p n = gCache; n; n = n->next) {
    auto* node = static_cast<tm_node_p>(n->data);
    if (node && node->name && std::strcmp(node->name, name) == 0) return node;
  }
  return nullptr;
}

// The node of a name, or null with error 14.
tm_node_p findOrFail(const char* name) {
  tm_node_p node = find(name);
  if (!node) errSetLastError(SYS_ERR_NOTINLIST);
  return node;
}

// Sets only name and mode. tmLoadFromBitmap increments refcount and holdImage reads image without
// setting them first, so both rely on the block arriving zeroed.
tm_node_p newNode(const char* name, int32_t mode) {
  auto* node = static_cast<tm_node_p>(SYS_MEM_GET(sizeof(tm_node), "tmLoad: New node"));
  if (node) node->name = SYS_STRDUP(name);
  if (!node || !node->name) {
    if (node) SYS_MEM_FREE(node);
    SYS_DbgMessage(SYS_LOG_NORMAL, "[TM][%s:%d:%s()]  ! New node: %s\n", SYS_POS, name);
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  node->mode = mode;
  return node;
}

// Frees neither image nor texture and does not unlink the node; callers must have dealt with those
// before.
void freeNode(tm_node_p node) {
  SYS_MEM_FREE(node->name);
  SYS_MEM_FREE(node);
}

// Puts a bitmap into a node: an image the cache read goes, a caller's stays
// the caller's.
void holdImage(tm_node_p node, pxBitmap image, bool owned) {
  // The pointer comparison matters when a caller hands back what tmGetBitmap lent: freeing it here
  // would leave the node with a dead image.
  if (node->image && node->ownsImage && node->image != image) txFree(&node->image);
  node->image = image;
  node->ownsImage = owned ? 1 : 0;
}

void deleteTexture(tm_node_p node) {
  if (node->uploaded && wm::gl::glDeleteTextures) wm::gl::glDeleteTextures(1, &node->id);
  node->uploaded = 0;
}

// Acts on the bound texture. Each row holds the magnifying, then the minifying filter; only modes
// 2 and 3 sample mipmaps. Any other mode leaves the texture with GL's default filters.
void setFilters(int32_t mode) {
  static constexpr GLint kFilters[4][2] = {{GL_NEAREST, GL_NEAREST},
                                           {GL_LINEAR, GL_LINEAR},
                                           {GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
                                           {GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
  if (mode < 0 || mode > 3) return;
  wm::gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, kFilters[mode][0]);
  wm::gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, kFilters[mode][1]);
}

// Carries the node's name through the uploader's untyped user pointer.
struct UploadErrorCtx {
  const char* name;
};
void logUploadError(GLenum error, void* user) {
  SYS_DbgMessage(SYS_LOG_NORMAL, "[TM][%s:%d:%s()] Texture upload error: %d (0x%04x)\n", SYS_POS, int(error),
                 unsigned(error));
  SYS_DbgMessage(SYS_LOG_NORMAL, "[TM][%s:%d:%s()]  - node's name: %s\n", SYS_POS,
                 static_cast<UploadErrorCtx*>(user)->name);
}

UploadGl framework() {
  return {wm::gl::glTexImage2D, wm::gl::glCompressedTexImage2DARB, wm::gl::glTexParameteri,
          wm::gl::gluBuild2DMipmaps, wm::gl::glGetIntegerv, wm::gl::glGetError};
}

// Covers the entry points tmUpload and enableAndBind call directly, not the others that
// framework() passes on.
bool haveGl() {
  return wm::gl::glEnable && wm::gl::glGenTextures && wm::gl::glBindTexture && wm::gl::glTexParameteri &&
         wm::gl::glDeleteTextures;
}

void enableAndBind(tm_node_p node) {
  wm::gl::glEnable(GL_TEXTURE_2D);
  wm::gl::glBindTexture(GL_TEXTURE_2D, node->id);
}

}  // namespace

SYS_List_p cache() { return gCache; }

}  // namespace texman

using namespace texman;

int32_t tmInit() {
  errClear();
  gDebug = SYS_CfgFlag("debug-tm") ? 1 : 0;
  return 0;
}

int32_t tmUpload(tm_node_p node) {
  errClear();
  if (!node || !node->image || !haveGl()) {
    errSetLastError(TM_ERR_LOAD);
    return -1;
  }
  // A still-compressed image needs the driver's compressed upload; without
  // it the texture would silently stay empty, so it is refused instead.
  if (node->image->type == TX_TYPE_COMPRESSED && !wm::gl::glCompressedTexImage2DARB) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[TM][%s:%d:%s()]  ! no compressed upload for: %s\n", SYS_POS, node->name);
    errSetLastError(TM_ERR_LOAD);
    return -1;
  }
  wm::gl::glEnable(GL_TEXTURE_2D);
  // Drops the texture of an earlier upload; GL ignores the id 0 of a fresh node. The new id may
  // differ, so ids fetched before are stale.
  wm::gl::glDeleteTextures(1, &node->id);
  wm::gl::glGenTextures(1, &node->id);
  // Must precede the filter and wrap settings, which apply to the bound texture.
  wm::gl::glBindTexture(GL_TEXTURE_2D, node->id);
  TM_LOG("[TM][%s:%d:%s()] Upload texture: %s\n", SYS_POS, node->name);
  setFilters(node->mode);
  wm::gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  wm::gl::glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  UploadErrorCtx ctx{node->name};
  const int32_t put =
      uploadLevels(framework(), *node->image, node->mode == 0 || node->mode == 1, 0, logUploadError, &ctx);
  // Nothing put (a short buffer, rows GL would read past, no mipmap
  // builder): the texture is empty, and the next load tries again.
  node->uploaded = put > 0 ? 1 : 0;
  if (!node->uploaded) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[TM][%s:%d:%s()]  ! nothing uploaded for: %s\n", SYS_POS, node->name);
    errSetLastError(TM_ERR_LOAD);
    return -1;
  }
  return 0;
}

int32_t tmLoad(const char* name, int32_t mode) {
  errClear();
  if (!name) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  // A cached name keeps its first mode: loading it with 0 and then 3 still gives 0. A failed retry
  // returns before the count rises, so the caller has no reference to give back.
  if (tm_node_p node = find(name)) {
    if (!node->uploaded && tmUpload(node) != 0) return -1;
    ++node->refcount;
    if (haveGl()) enableAndBind(node);
    TM_LOG("[TM][%s:%d:%s()] Load texture from cache: %s\n", SYS_POS, name);
    return int32_t(node->id);
  }
  // The node joins the list only once image and texture exist, so the failure paths below free it
  // directly.
  tm_node_p node = newNode(name, mode);
  if (!node) return -1;
  node->refcount = 1;
  node->image = txLoad(name);
  node->ownsImage = 1;
  if (!node->image) {
    SYS_DbgMessage(SYS_LOG_NORMAL, "[TM][%s:%d:%s()]  ! texture loading error: %d\n", SYS_POS, txGetError());
    freeNode(node);
    errSetLastError(TM_ERR_LOAD);
    return -1;
  }
  if (tmUpload(node) != 0) {
    txFree(&node->image);
    freeNode(node);
    errSetLastError(TM_ERR_LOAD);
    return -1;
  }
  // The list hands back the old head when it has no memory for a node.
  SYS_List_p head = SYS_ListAddFirst(gCache, node);
  if (head == gCache) {
    if (haveGl()) deleteTexture(node);
    txFree(&node->image);
    freeNode(node);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  gCache = head;
  return int32_t(node->id);
}

int32_t tmLoadFromBitmap(const char* name, pxBitmap bitmap, int32_t mode) {
  errClear();
  if (!name || !bitmap) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  TM_LOG("[TM][%s:%d:%s()] New node from bitmap: %s\n", SYS_POS, name);
  tm_node_p node = find(name);
  if (!node) {
    // Unlike in tmLoad, the node is linked before the upload, because the failure path removes it
    // by name.
    if (!(node = newNode(name, mode))) return -1;
    SYS_List_p head = SYS_ListAddFirst(gCache, node);
    if (head == gCache) {
      freeNode(node);
      errSetLastError(SYS_ERR_NOMEM);
      return -1;
    }
    gCache = head;
  }
  ++node->refcount;
  holdImage(node, bitmap, false);
  node->mode = mode;
  // On failure a new node goes from 1 to 0 references and is removed. A node that had 2 goes to 3
  // and back to 2, and stays cached, not uploaded, with the new bitmap.
  if (tmUpload(node) != 0) {
    // The failed load gives its reference back.
    tmUnload(name);
    // Set after tmUnload, which clears the last error.
    errSetLastError(TM_ERR_LOAD);
    return -1;
  }
  return int32_t(node->id);
}

int32_t tmReloadFromBitmap(const char* name, pxBitmap bitmap) {
  errClear();
  TM_LOG("[TM][%s:%d:%s()] Reload texture from bitmap: %s\n", SYS_POS, name ? name : "");
  tm_node_p node = findOrFail(name);
  if (!node) return -1;
  if (wm::gl::glDisable) wm::gl::glDisable(GL_TEXTURE_2D);
  // A null bitmap is not refused here: the old image and texture go, then tmUpload fails with
  // TM_ERR_LOAD.
  holdImage(node, bitmap, false);
  if (wm::gl::glEnable) wm::gl::glEnable(GL_TEXTURE_2D);
  if (haveGl()) deleteTexture(node);
  return tmUpload(node);
}

int32_t tmReload(const char* name) {
  errClear();
  TM_LOG("[TM][%s:%d:%s()] Reload texture: %s\n", SYS_POS, name ? name : "");
  tm_node_p node = findOrFail(name);
  if (!node) return -1;
  // Checked before deleteTexture, so without GL the node stays as it was.
  if (!haveGl()) {
    errSetLastError(TM_ERR_LOAD);
    return -1;
  }
  wm::gl::glEnable(GL_TEXTURE_2D);
  deleteTexture(node);
  // Rebuilds from the kept bitmap; the image file is not read again.
  return tmUpload(node);
}

int32_t tmUnload(const char* name) {
  errClear();
  TM_LOG("[TM][%s:%d:%s()] Remove texture: '%s'\n", SYS_POS, name ? name : "");
  tm_node_p node = findOrFail(name);
  if (!node) return -1;
  if (--node->refcount > 0) return 0;
  if (haveGl()) deleteTexture(node);
  gCache = SYS_ListDelItem(gCache, node);
  holdImage(node, nullptr, false);
  freeNode(node);
  return 0;
}

int32_t tmBind(const char* name) {
  errClear();
  tm_node_p node = findOrFail(name);
  if (!node) return -1;
  // A cached name without an uploaded texture still returns 0, and the previous binding stays.
  if (node->uploaded && haveGl()) enableAndBind(node);
  return 0;
}

int32_t tmGetId(const char* name) {
  errClear();
  tm_node_p node = findOrFail(name);
  return node ? int32_t(node->id) : -1;
}

pxBitmap tmGetBitmap(const char* name) {
  errClear();
  tm_node_p node = findOrFail(name);
  // Null can also mean a node that holds no image; only an unknown name sets the error.
  return node ? node->image : nullptr;
}

tm_node_p tmFindNode(const char* name) {
  errClear();
  return findOrFail(name);
}

int32_t tmDone() {
  errClear();
  TM_LOG("[TM][%s:%d:%s()] Delete all loaded textures:\n", SYS_POS);
  while (gCache) {
    // Reference counts are ignored here, so node pointers and ids still held by callers end with
    // this call.
    auto* node = static_cast<tm_node_p>(gCache->data);
    gCache = SYS_ListDelItem(gCache, node);
    if (!node) continue;
    TM_LOG("[TM][%s:%d:%s()]  - '%s'\n", SYS_POS, node->name);
    if (haveGl()) deleteTexture(node);
    holdImage(node, nullptr, false);
    freeNode(node);
  }
  return 0;
}
