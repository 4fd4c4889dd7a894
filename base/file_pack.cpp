// The packed-archive handler. An archive is "QLPK", an entry count and the
// catalog's offset, the entries' bytes, and at the end the catalog as one
// compressed block. Mounting reads the catalog once; an entry is loaded whole
// at its first open and then served from memory.
//
// Every count, length, offset and size read from an archive is checked
// against the bytes that are really there before it is used; an archive that
// fails a check is not mounted at all.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/file_handlers.h"
#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_z.h"
#include "platform/posix/fs.h"

namespace base::file {
namespace {

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kCatalogRecord = 11;  // stored size, offset, flags, name length
constexpr uint32_t kFlagCompressed = 1;

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

using Mount = MountList<SYS_Pack_t>::Mount;

MountList<SYS_Pack_t>& packs() {
  static MountList<SYS_Pack_t> list;
  return list;
}

// Releases a pack record and everything it owns, closing its file.
void freeRecord(SYS_Pack_t*& rec) {
  if (!rec) return;
  for (int32_t i = 0; rec->entries && i < rec->count; ++i) {
    SYS_MEM_FREE(rec->entries[i].name);
    SYS_MEM_FREE(rec->entries[i].data);
  }
  SYS_MEM_FREE(rec->entries);
  SYS_MEM_FREE(rec->path);
  if (rec->file) SYS_FileClose(rec->file);
  SYS_MEM_FREE(rec);
}

struct Found {
  SYS_Pack_t* pack = nullptr;
  SYS_PackEntry_t* entry = nullptr;
};

Found find(const char* name) {
  auto hit = packs().find(name);
  if (!hit.rec) return {};
  return {hit.rec, &hit.rec->entries[hit.index]};
}

// Reads exactly n bytes at an absolute offset of the archive. A binary loose
// file is read in place (one system call, no stream buffer to refill);
// anything else through its handler.
bool readAt(SYS_File_p file, uint32_t offset, void* buf, uint32_t n) {
  if (file->read == regRead && !(file->flags & SYS_FILE_TEXT))
    return n == 0 || plat::readAt(static_cast<FILE*>(file->handle), offset, buf, n);
  if (SYS_FileSeek(file, int32_t(offset)) != 0) return false;
  return n == 0 || SYS_FileRead(file, buf, int32_t(n)) == int32_t(n);
}

// Fills the entry records from the inflated catalog. Returns 0 or an error
// code; every record read must lie inside the catalog and every entry's bytes
// inside the archive.
int32_t parseCatalog(Mount& pack, const uint8_t* cat, uint32_t catSize, uint32_t fileSize) {
  SYS_Pack_t* rec = pack.rec;
  uint32_t at = 0;
  for (int32_t i = 0; i < rec->count; ++i) {
    if (catSize - at < kCatalogRecord) return SYS_ERR_NOTPACK;
    SYS_PackEntry_t& e = rec->entries[i];
    e.storedSize = readLe32(cat + at);
    e.offset = readLe32(cat + at + 4);
    e.flags = cat[at + 8];
    uint16_t nameLen = le16(cat + at + 9);
    at += kCatalogRecord;
    if (catSize - at < nameLen) return SYS_ERR_NOTPACK;
    if (uint64_t(e.offset) + e.storedSize > fileSize) return SYS_ERR_NOTPACK;
    e.name = static_cast<char*>(SYS_MEM_GET(size_t(nameLen) + 1, "pack: name"));
    if (!e.name) return SYS_ERR_NOMEM;
    std::memcpy(e.name, cat + at, nameLen);
    at += nameLen;

    if (e.flags & kFlagCompressed) {
      // The block header must fit the stored bytes and claim no more than
      // its stream can give.
      uint8_t head[SYS_ZBLOCK_HEADER];
      if (e.storedSize < SYS_ZBLOCK_HEADER || !readAt(rec->file, e.offset, head, SYS_ZBLOCK_HEADER))
        return SYS_ERR_NOTPACK;
      uint32_t packed = readLe32(head + 4);
      e.size = readLe32(head);
      if (packed > e.storedSize - SYS_ZBLOCK_HEADER || e.size > zMaxUnpacked(packed)) return SYS_ERR_NOTPACK;
    } else {
      e.size = e.storedSize;
    }
    if (e.size > uint32_t(INT32_MAX)) return SYS_ERR_NOTPACK;
    pack.byName.emplace(e.name, i);
    SYS_DbgMessage(2 * sysDbg.file, "[file-pack][%s:%d:%s()]     - %s\n", SYS_POS, e.name);
  }
  return 0;
}

// Mounts an archive whose file is already open; returns 0 or an error code.
int32_t mount(Mount& pack, const char* path) {
  SYS_Pack_t* rec = pack.rec;
  SYS_File_p file = rec->file;
  uint8_t head[kHeaderSize];
  if (file->fileSize < int32_t(kHeaderSize) || !readAt(file, 0, head, kHeaderSize) ||
      std::memcmp(head, "QLPK", 4) != 0)
    return SYS_ERR_NOTPACK;
  uint32_t count = readLe32(head + 4);
  uint32_t catOffset = readLe32(head + 8);
  uint32_t fileSize = uint32_t(file->fileSize);
  SYS_DbgMessage(2 * sysDbg.file, "[file-pack][%s:%d:%s()] %s\n", SYS_POS, path);
  SYS_DbgMessage(2 * sysDbg.file, "[file-pack][%s:%d:%s()]  - number of entries: %d\n", SYS_POS, int32_t(count));
  SYS_DbgMessage(2 * sysDbg.file, "[file-pack][%s:%d:%s()]  - catalog's offset: %u\n", SYS_POS, catOffset);
  if (catOffset < kHeaderSize || catOffset > fileSize - SYS_ZBLOCK_HEADER) return SYS_ERR_NOTPACK;

  rec->path = SYS_STRDUP(path);
  if (!rec->path) return SYS_ERR_NOMEM;

  uint32_t packedSize = fileSize - catOffset;
  auto* packed = static_cast<uint8_t*>(SYS_MEM_GET(packedSize, "pack: tree buffer"));
  if (!packed) return SYS_ERR_NOMEM;
  void* catalog = nullptr;
  uint32_t catSize = 0;
  int32_t rc = 0;
  if (!readAt(file, catOffset, packed, packedSize))
    rc = SYS_ERR_NOTPACK;
  else if (SYS_ZUncompressLen(packed, packedSize, &catalog, &catSize) != 0)
    rc = errGetLastError();
  SYS_MEM_FREE(packed);
  if (rc != 0) return rc;

  // Each catalog record takes at least 11 bytes, so a count the catalog
  // cannot hold is refused before the entry array is allocated.
  if (count > catSize / kCatalogRecord) {
    SYS_MEM_FREE(catalog);
    return SYS_ERR_NOTPACK;
  }
  rec->count = int32_t(count);
  if (count > 0) {
    rec->entries = static_cast<SYS_PackEntry_t*>(SYS_MEM_GET(count * sizeof(SYS_PackEntry_t), "list"));
    if (!rec->entries) {
      SYS_MEM_FREE(catalog);
      return SYS_ERR_NOMEM;
    }
  }
  SYS_DbgMessage(2 * sysDbg.file, "[file-pack][%s:%d:%s()]  - files:\n", SYS_POS);
  if (!completes([&] { rc = parseCatalog(pack, static_cast<const uint8_t*>(catalog), catSize, fileSize); }))
    rc = SYS_ERR_NOMEM;
  SYS_MEM_FREE(catalog);
  return rc;
}

int32_t packOpen(const char* path) {
  if (!path) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  if (plat::statPath(path).kind != plat::FileKind::regular) {
    errSetLastError(SYS_ERR_NOTFOUND);
    return -1;
  }
  std::unique_ptr<Mount> pack;
  if (!completes([&] { pack = std::make_unique<Mount>(); })) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  SYS_File_p file = SYS_FileOpen(path, 0);
  if (!file) return -1;

  pack->rec = static_cast<SYS_Pack_t*>(SYS_MEM_GET(sizeof(SYS_Pack_t), "pack: tree list"));
  if (!pack->rec) {
    SYS_FileClose(file);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  pack->rec->file = file;
  // The name index and the mount list allocate: running out of memory there
  // unmounts the archive like any other failure.
  int32_t rc = SYS_ERR_NOMEM;
  if (!completes([&] {
        rc = mount(*pack, path);
        if (rc == 0) packs().add(std::move(pack));
      }) ||
      rc != 0) {
    if (pack) freeRecord(pack->rec);
    errSetLastError(rc == 0 ? SYS_ERR_NOMEM : rc);
    return -1;
  }
  return 0;
}

// Reads an entry's bytes from the archive into a new tracked buffer, inflating
// a compressed one. Returns 0 or an error code.
int32_t loadEntry(SYS_File_p file, const SYS_PackEntry_t& e, uint8_t** out) {
  if (e.flags & kFlagCompressed) {
    auto* tmp = static_cast<uint8_t*>(SYS_MEM_GET(e.storedSize, "open: tmp buffer"));
    if (!tmp) return SYS_ERR_NOMEM;
    void* data = nullptr;
    uint32_t size = 0;
    int32_t rc = 0;
    if (!readAt(file, e.offset, tmp, e.storedSize))
      rc = SYS_ERR_OPEN;
    else if (SYS_ZUncompressLen(tmp, e.storedSize, &data, &size) != 0)
      rc = errGetLastError();
    else if (size != e.size)
      rc = SYS_ERR_ZLIB;
    SYS_MEM_FREE(tmp);
    if (rc != 0) {
      SYS_MEM_FREE(data);
      return rc;
    }
    *out = static_cast<uint8_t*>(data);
    return 0;
  }
  // An empty entry still gets a (one-byte) buffer, so that it reads as empty
  // rather than as not loaded.
  auto* data = static_cast<uint8_t*>(SYS_MEM_GET(e.size ? e.size : 1, "open: buffer"));
  if (!data) return SYS_ERR_NOMEM;
  if (!readAt(file, e.offset, data, e.size)) {
    SYS_MEM_FREE(data);
    return SYS_ERR_OPEN;
  }
  *out = data;
  return 0;
}

int32_t packEntryOpen(SYS_File_p f) {
  errClear();
  if (f->flags & (SYS_FILE_WRITE | SYS_FILE_APPEND)) {
    errSetLastError(SYS_ERR_UNSUPPORTED);
    return -1;
  }
  Found hit = find(f->path);
  if (!hit.entry) {
    errSetLastError(SYS_ERR_NOTFOUND);
    return -1;
  }
  SYS_PackEntry_t& e = *hit.entry;
  SYS_File_p file = hit.pack->file;
  if (!e.data) {
    if (int32_t rc = loadEntry(file, e, &e.data); rc != 0) {
      errSetLastError(rc);
      return -1;
    }
  }
  e.pos = 0;
  f->entry = &e;
  f->handle = file;
  f->fileSize = int32_t(e.size);
  return 0;
}

int32_t packSeek(SYS_File_p f, int32_t offset) {
  errClear();
  SYS_PackEntry_t* e = f->entry;
  if (!e) return -1;
  uint32_t to = offset < 0 ? 0 : uint32_t(offset);
  if (to > e->size) to = e->size ? e->size - 1 : 0;
  e->pos = to;
  return 0;
}

int32_t packRead(SYS_File_p f, void* buf, int32_t count) {
  errClear();
  SYS_PackEntry_t* e = f->entry;
  if (!e || !e->data) {
    errSetLastError(SYS_ERR_NOTFOUND);
    return -1;
  }
  if (!buf || count <= 0) return 0;
  uint32_t n = std::min(uint32_t(count), e->size - e->pos);
  std::memcpy(buf, e->data + e->pos, n);
  e->pos += n;
  return int32_t(n);
}

char* packGets(SYS_File_p f, char* buf, int32_t size) {
  errClear();
  if (!buf || size <= 0) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  SYS_PackEntry_t* e = f->entry;
  if (!e || !e->data) {
    errSetLastError(SYS_ERR_NOTFOUND);
    return nullptr;
  }
  std::memset(buf, 0, size_t(size));
  uint32_t room = std::min(uint32_t(size - 1), e->size - e->pos);
  const uint8_t* from = e->data + e->pos;
  const void* lf = std::memchr(from, '\n', room);
  uint32_t n = lf ? uint32_t(static_cast<const uint8_t*>(lf) - from) + 1 : room;
  std::memcpy(buf, from, n);
  e->pos += n;
  return n ? buf : nullptr;
}

int32_t packRefuse(SYS_File_p, const char*) {
  errSetLastError(SYS_ERR_UNSUPPORTED);
  return -1;
}

int32_t packRefuseWrite(SYS_File_p, const void*, int32_t) {
  errSetLastError(SYS_ERR_UNSUPPORTED);
  return -1;
}

int32_t packEof(SYS_File_p f) {
  errClear();
  return f->entry && f->entry->pos < f->entry->size ? 1 : 0;
}

int32_t packTell(SYS_File_p f) {
  errClear();
  return f->entry ? int32_t(f->entry->pos) : -1;
}

int32_t packClose(SYS_File_p f) {
  errClear();
  if (f->entry) SYS_MEM_FREE(f->entry->data);
  return 0;
}

int32_t packExist(const char* path) {
  errClear();
  if (find(path).entry) return 0;
  errSetLastError(SYS_ERR_NOTFOUND);
  return -1;
}

int32_t packSize(const char* path) {
  errClear();
  Found hit = find(path);
  if (hit.entry) return int32_t(hit.entry->size);
  errSetLastError(SYS_ERR_NOTFOUND);
  return -1;
}

}  // namespace

void packReset() {
  for (auto& p : packs().mounts()) freeRecord(p->rec);
  packs().clear();
}

bool packArchive(SYS_File_p f) {
  for (const auto& p : packs().mounts())
    if (p->rec && p->rec->file == f) return true;
  return false;
}

const SYS_FileHandler_t packHandler = {
    "Pack handler", packOpen, packEntryOpen, packSeek, packRead, packGets, packRefuse,
    packRefuseWrite, packEof, packTell,      packClose, packExist, packSize,
};

}  // namespace base::file

SYS_Pack_t* SYS_FindPack(const char* name) {
  base::file::Found hit = base::file::find(name);
  return hit.pack;
}

const SYS_Pack_t* base::packByPath(std::string_view path) {
  auto& list = base::file::packs().mounts();
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if ((*it)->rec->path && path == (*it)->rec->path) return (*it)->rec;
  return nullptr;
}

int32_t base::packEntryBytes(const SYS_Pack_t* pack, int32_t index, std::vector<uint8_t>& out) {
  if (!pack || index < 0 || index >= pack->count) return SYS_ERR_ARG;
  const SYS_PackEntry_t& e = pack->entries[index];
  uint8_t* data = nullptr;
  if (int32_t rc = base::file::loadEntry(pack->file, e, &data); rc != 0) return rc;
  out.assign(data, data + e.size);
  SYS_MEM_FREE(data);
  return 0;
}
