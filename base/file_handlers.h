// Inside the file layer: the three handler tables and the pieces they share.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/sys_file.h"

namespace base::file {

extern const SYS_FileHandler_t regularHandler;
extern const SYS_FileHandler_t dirPackHandler;
extern const SYS_FileHandler_t packHandler;

// The search order, ended by null.
extern const SYS_FileHandler_t* const handlers[];

// The mounts of one handler (Rec is SYS_DirPack_t or SYS_Pack_t), each with
// an index of its entry names for exact lookups. Kept newest last; lookups
// go newest first, so a newer mount hides the same name in older ones.
template <class Rec>
class MountList {
 public:
  struct Mount {
    Rec* rec = nullptr;
    std::unordered_map<std::string_view, int32_t> byName;  // the first of a name wins
  };
  struct Hit {
    Rec* rec = nullptr;
    int32_t index = -1;
  };

  Hit find(const char* name) const {
    if (!name) return {};
    for (auto it = list_.rbegin(); it != list_.rend(); ++it) {
      auto hit = (*it)->byName.find(name);
      if (hit != (*it)->byName.end()) return {(*it)->rec, hit->second};
    }
    return {};
  }
  // m is left as it was when the list cannot grow (std::bad_alloc).
  void add(std::unique_ptr<Mount>&& m) { list_.push_back(std::move(m)); }
  const std::vector<std::unique_ptr<Mount>>& mounts() const { return list_; }
  void clear() { list_.clear(); }

 private:
  std::vector<std::unique_ptr<Mount>> list_;
};

// The regular handler's open, which the directory-pack handler opens its
// files through.
int32_t regularOpen(SYS_File_p f);
int32_t regSeek(SYS_File_p f, int32_t offset);
int32_t regRead(SYS_File_p f, void* buf, int32_t count);
char* regGets(SYS_File_p f, char* buf, int32_t size);
int32_t regPuts(SYS_File_p f, const char* text);
int32_t regWrite(SYS_File_p f, const void* buf, int32_t count);
int32_t regEof(SYS_File_p f);
int32_t regTell(SYS_File_p f);
int32_t regClose(SYS_File_p f);

// A copy of the path with every "/" turned into "\".
std::string backslashed(std::string_view path);

// The names that a wildcard pattern matches, sorted, from one reading of
// its folder; *base receives the pattern's folder part (up to and including
// its last "\"). Empty optional when the folder cannot be read.
std::optional<std::vector<std::string>> globNames(std::string_view pattern, std::string* base);

// Walks the files below a folder, depth first in name order, calling fn with
// each file's path minus its first skip bytes and its size; stops when fn
// returns false. Symbolic links to folders are not followed, so a link loop
// cannot make the walk endless.
bool walkFolder(const std::string& dir, size_t skip,
                const std::function<bool(const std::string& name, int32_t size)>& fn);

// Drop every mounted folder or archive (test hook).
void dirPackReset();
void packReset();

// True when f is the archive file of a mounted pack: the mount closes it.
bool packArchive(SYS_File_p f);

}  // namespace base::file
