// The directory-pack handler: a mounted folder serves every file below it
// under its path relative to that folder. The folder is mapped once, at
// mount time; its files are then opened through the regular handler.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/file_handlers.h"
#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "platform/posix/fs.h"

namespace base::file {

namespace {

// Mounts whole folders so that their files open by relative name. dirPackOpen walks a folder once
// and records each file in a tracked SYS_DirPack_t, whose names are also indexed in a mount list
// shared by all functions here. dirOpen looks a name up in that list, builds the full path and
// passes it to regularOpen, so later reads, writes and the close go straight to the regular
// handler's functions. Names match byte for byte and are stored with "\" between folders. Files
// added after the mount are not found.
MountList<SYS_DirPack_t>& packs() {
  static MountList<SYS_DirPack_t> list;
  return list;
}

void freeRecord(SYS_DirPack_t*& rec) {
  if (!rec) return;
  for (int32_t i = 0; i < rec->count; ++i) {
    if (!rec->entries[i]) continue;
    SYS_MEM_FREE(rec->entries[i]->name);
    SYS_MEM_FREE(rec->entries[i]);
  }
  SYS_MEM_FREE(rec->entries);
  SYS_MEM_FREE(rec->folder);
  SYS_MEM_FREE(rec);
}

struct Found {
  const SYS_DirPack_t* pack = nullptr;
  const SYS_DirPackEntry_t* entry = nullptr;
};

// The index is a position in rec->entries, so that array must keep its order for as long as the
// mount lives.
Found find(const char* path) {
  auto hit = packs().find(path);
  if (!hit.rec) return {};
  return {hit.rec, hit.rec->entries[hit.index]};
}

// Tracked entries for every file below a folder.
bool mapDir(const std::string& dir, size_t skip, std::vector<SYS_DirPackEntry_t*>& out) {
  return walkFolder(dir, skip, [&](const std::string& name, int32_t size) {
    out.push_back(nullptr);  // the slot first: a block is never held by nobody
    auto* e = static_cast<SYS_DirPackEntry_t*>(SYS_MEM_GET(sizeof(SYS_DirPackEntry_t), "SYS_FileMapDir"));
    if (!e) return false;
    out.back() = e;
    e->name = SYS_STRDUP(name.c_str());
    e->size = size;
    return e->name != nullptr;
  });
}

int32_t dirPackOpen(const char* path) {
  if (!path || plat::statPath(path).kind != plat::FileKind::directory) return -1;
  // Mounting the same folder again succeeds without a new walk. The spelling is compared, so
  // "data" and "data/" become two mounts.
  for (auto& p : packs().mounts())
    if (std::strcmp(p->rec->folder, path) == 0) return 0;
  SYS_DbgMessage(2 * sysDbg.file, "[file-dir][%s:%d:%s()] open new pack: %s\n", SYS_POS, path);

  std::unique_ptr<MountList<SYS_DirPack_t>::Mount> pack;
  auto* rec = static_cast<SYS_DirPack_t*>(SYS_MEM_GET(sizeof(SYS_DirPack_t), "SYS_FilePackOpen_dir"));
  std::vector<SYS_DirPackEntry_t*> entries;
  // Running out of memory anywhere here, in the tracked blocks or in the
  // standard library's, releases everything made so far.
  bool ok = false;
  bool done = base::completes([&] {
    pack = std::make_unique<MountList<SYS_DirPack_t>::Mount>();
    ok = rec && (rec->folder = SYS_STRDUP(path)) != nullptr;
    // The skip covers the folder and one separator: for "data" it is 5, so "data\a\b.txt" is
    // recorded as "a\b.txt".
    ok = ok && mapDir(backslashed(path), std::strlen(path) + 1, entries);
    // An empty folder is still mounted, with a null entry array and a count of zero.
    if (ok && !entries.empty()) {
      rec->entries = static_cast<SYS_DirPackEntry_t**>(
          SYS_MEM_GET(entries.size() * sizeof(SYS_DirPackEntry_t*), "SYS_FileMapDir"));
      ok = rec->entries != nullptr;
    }
    if (!ok) return;
    pack->rec = rec;
    // Setting the count hands the entries over to rec. Until then only the vector holds them and
    // the failure path frees them from there; afterwards freeRecord does, so no entry is freed
    // twice.
    rec->count = static_cast<int32_t>(entries.size());
    for (int32_t i = 0; i < rec->count; ++i) rec->entries[i] = entries[size_t(i)];
    // The keys are views into the tracked names, not copies, so those names must stay in place
    // while the mount is searched.
    for (int32_t i = 0; i < rec->count; ++i) pack->byName.emplace(rec->entries[i]->name, i);
    // Adding comes last, so a lookup never sees a half-built mount. If the list cannot grow, rec
    // is still released below.
    packs().add(std::move(pack));
  });
  if (!done || !ok) {
    if (!rec || !rec->count)
      for (SYS_DirPackEntry_t* e : entries) {
        if (!e) continue;
        SYS_MEM_FREE(e->name);
        SYS_MEM_FREE(e);
      }
    freeRecord(rec);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  return 0;
}

// "folder/name" for a found entry, allocated as a tracked text.
char* fullPath(const Found& hit) {
  size_t n = std::strlen(hit.pack->folder) + 1 + std::strlen(hit.entry->name) + 1;
  auto* full = static_cast<char*>(SYS_MEM_GET(n, "SYS_FileFind"));
  if (full) std::snprintf(full, n, "%s/%s", hit.pack->folder, hit.entry->name);
  return full;
}

int32_t dirOpen(SYS_File_p f) {
  Found hit = find(f->path);
  char* full = hit.entry ? fullPath(hit) : nullptr;
  errClear();
  SYS_DbgMessage(2 * sysDbg.file, "[file-dir][%s:%d:%s()] [SYS_FileOpen_dir] open : %s -> %s\n", SYS_POS,
                 f->path, full ? full : "(null)");
  if (!hit.entry) {
    errSetLastError(SYS_ERR_NOTFOUND);
    return -1;
  }
  if (!full) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  // regularOpen reads f->path, so the full path is lent to it for the call. The caller's own path
  // is put back before the temporary one is freed.
  char* own = f->path;
  f->path = full;
  int32_t rc = regularOpen(f);
  f->path = own;
  SYS_MEM_FREE(full);
  return rc;
}

int32_t dirExist(const char* path) {
  errClear();
  return find(path).entry ? 0 : -1;
}

int32_t dirSize(const char* path) {
  Found hit = find(path);
  if (!hit.entry) return -1;
  std::string full = std::string(hit.pack->folder) + "/" + hit.entry->name;
  // The size is read afresh from the file system, not from the entry recorded at mount time, so a
  // file that has grown since reports its present size.
  plat::FileStat st = plat::statPath(backslashed(full));
  if (st.kind == plat::FileKind::missing || st.size > INT32_MAX) return -1;
  return static_cast<int32_t>(st.size);
}

}  // namespace

bool walkFolder(const std::string& dir, size_t skip,
                const std::function<bool(const std::string& name, int32_t size)>& fn) {
  std::string base;
  auto names = globNames(dir + "\\*", &base);
  // A folder that cannot be read counts as empty and the walk goes on; false is kept for a stop
  // asked for by fn.
  if (!names) return true;
  for (const std::string& leaf : *names) {
    std::string name = base + leaf;
    plat::FileStat st = plat::statPath(name, false);
    // A link is looked at again through its target. One that leads to a regular file is reported
    // under the link's own name.
    if (st.kind == plat::FileKind::other) {
      st = plat::statPath(name, true);
      if (st.kind == plat::FileKind::directory) continue;
    }
    if (st.kind == plat::FileKind::directory) {
      if (!walkFolder(name, skip, fn)) return false;
      continue;
    }
    // Files over INT32_MAX bytes are left out, because sizes are passed on as int32_t.
    if (st.kind != plat::FileKind::regular || st.size > INT32_MAX || name.size() <= skip) continue;
    if (!fn(name.substr(skip), static_cast<int32_t>(st.size))) return false;
  }
  return true;
}

void dirPackReset() {
  for (auto& p : packs().mounts()) freeRecord(p->rec);
  packs().clear();
}

std::vector<std::string> folderFilesIn(std::string_view folder) {
  std::vector<std::string> out;
  walkFolder(backslashed(folder), folder.size() + 1, [&](const std::string& name, int32_t) {
    out.push_back(name);
    return true;
  });
  return out;
}

// The stream functions come from the regular handler because dirOpen leaves f just as regularOpen
// filled it.
const SYS_FileHandler_t dirPackHandler = {
    "Dir pack handler", dirPackOpen, dirOpen, regSeek, regRead, regGets, regPuts,
    regWrite,           regEof,      regTell, regClose, dirExist, dirSize,
};

}  // namespace base::file

std::vector<std::string> base::folderFiles(std::string_view folder) { return base::file::folderFilesIn(folder); }
