// The file layer: one set of file functions over an ordered list of handlers
// (loose files, mounted folders, mounted packed archives), so that a packed
// entry and a loose file read alike; and the path functions (special folders,
// folder creation, wildcard listing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys_str.h"

// Open flags. 0 is binary reading.
enum : int32_t { SYS_FILE_TEXT = 0x08, SYS_FILE_WRITE = 0x10, SYS_FILE_APPEND = 0x20 };

struct SYS_File_t;
using SYS_File_p = SYS_File_t*;

// The operation slots of a handler, in table order.
#define SYS_FILE_SLOTS(X)                                    \
  X(seek, int32_t, (SYS_File_p f, int32_t offset))           \
  X(read, int32_t, (SYS_File_p f, void* buf, int32_t count)) \
  X(gets, char*, (SYS_File_p f, char* buf, int32_t size))    \
  X(puts, int32_t, (SYS_File_p f, const char* text))         \
  X(write, int32_t, (SYS_File_p f, const void* buf, int32_t count)) \
  X(eof, int32_t, (SYS_File_p f))                            \
  X(tell, int32_t, (SYS_File_p f))                           \
  X(close, int32_t, (SYS_File_p f))                          \
  X(exist, int32_t, (const char* path))                      \
  X(size, int32_t, (const char* path))

#define SYS_FILE_SLOT_FIELD(name, ret, args) ret(*name) args;

struct SYS_FileHandler_t {
  const char* name;
  int32_t (*packOpen)(const char* path);
  int32_t (*open)(SYS_File_p f);
  SYS_FILE_SLOTS(SYS_FILE_SLOT_FIELD)
};

// One entry of a mounted packed archive. data and pos belong to the entry,
// so every open handle of the entry shares them.
struct SYS_PackEntry_t {
  uint32_t storedSize;
  uint32_t size;
  uint32_t pos;
  uint32_t offset;
  uint32_t flags;  // bit 0: the entry is a compressed block
  char* name;
  uint8_t* data;
};

struct SYS_File_t {
  char* path;
  int32_t flags;
  void* handle;     // loose file: the FILE*; packed entry: the archive's SYS_File_t
  int32_t fileSize; // -1 when the size of a loose file cannot be read
  const SYS_FileHandler_t* handler;
  SYS_FILE_SLOTS(SYS_FILE_SLOT_FIELD)
  SYS_PackEntry_t* entry;
};

struct SYS_Pack_t {
  char* path;
  SYS_File_p file;  // the archive, open for reading while mounted
  int32_t count;
  SYS_PackEntry_t* entries;
};

struct SYS_DirPackEntry_t {
  char* name;  // the file's path below the folder, "\" between its parts
  int32_t size;
};

struct SYS_DirPack_t {
  char* folder;
  int32_t count;
  SYS_DirPackEntry_t** entries;
};

struct SYS_Glob_t {
  int32_t count;
  char** names;
};
using SYS_Glob_p = SYS_Glob_t*;
using SYS_Glob_pp = SYS_Glob_t**;

// Path kinds of SYS_PathGet.
enum : int32_t {
  SYS_PATH_NONE = 0,
  SYS_PATH_SYSTEM = 1,
  SYS_PATH_HOME = 2,
  SYS_PATH_HOMECFG = 3,
  SYS_PATH_DESKTOP = 4,
  SYS_PATH_TMP = 5,
};

int32_t SYS_FilePackOpen(const char* path);
SYS_Pack_t* SYS_FindPack(const char* name);
SYS_File_p SYS_FileOpen(const char* path, int32_t flags);
int32_t SYS_FileSeek(SYS_File_p f, int32_t offset);
int32_t SYS_FileRead(SYS_File_p f, void* buf, int32_t count);
char* SYS_FileGetStr(SYS_File_p f, char* buf, int32_t size);
int32_t SYS_FilePutStr(SYS_File_p f, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int32_t SYS_FileWrite(SYS_File_p f, const void* buf, int32_t count);
int32_t SYS_FileEof(SYS_File_p f);
int32_t SYS_FileTell(SYS_File_p f);
int32_t SYS_FileClose(SYS_File_p f);
int32_t SYS_FileExist(const char* path);
int32_t SYS_FileSize(const char* path);
int32_t SYS_FileDone();

const char* SYS_PathSetHomeBase(const char* name);
char* SYS_PathGet(int32_t kind, const char* name);
int32_t SYS_MkDir(const char* path);
int32_t SYS_Glob(const char* pattern, SYS_Glob_pp result);
int32_t SYS_GlobFree(SYS_Glob_pp glob);

namespace base {
// The mounted archive whose path equals the given one exactly, newest
// first; null when none (the archive tool lists entries this way).
const SYS_Pack_t* packByPath(std::string_view path);

// The bytes of entry index of a mounted archive, read and inflated from the
// archive file without touching the entry's shared data. 0 or an error code.
int32_t packEntryBytes(const SYS_Pack_t* pack, int32_t index, std::vector<uint8_t>& out);

// The files below a folder as the directory-pack handler maps them: paths
// relative to the folder with "\" between parts, depth first in name order.
std::vector<std::string> folderFiles(std::string_view folder);
}  // namespace base

namespace base::testing {
// Unmounts every folder and archive and forgets the per-user folder name, so
// a test or a fuzzer iteration starts from a clean layer. Files the caller
// still holds open stay open.
void fileReset();

// Makes the special folder of the program (path kind 1) come from this path
// instead of the running executable; null goes back to the executable. An
// empty text stands for an executable whose path the system cannot give.
void programPathOverride(const char* path);
}  // namespace base::testing
