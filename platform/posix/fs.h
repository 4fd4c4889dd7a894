// Files and folders of the file system: status, listing, creation, removal
// and buffered streams. Every path given here is a framework path (backslash
// separated); it is turned into the system's form just before the call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

enum class FileKind { missing, regular, directory, other };

struct FileStat {
  FileKind kind = FileKind::missing;
  int64_t size = -1;
};

// Status of a path. With followLinks false a symbolic link is reported as
// FileKind::other, whatever it points to.
FileStat statPath(std::string_view path, bool followLinks = true);

// The names in a folder, without "." and "..", sorted bytewise so that a
// listing is stable. Empty optional when the folder cannot be read.
std::optional<std::vector<std::string>> listDir(std::string_view dir);

// Creates one folder. Returns 0, or the system's error number.
int makeDir(std::string_view path);

// Removes a file. Returns 0, or the system's error number.
int removeFile(std::string_view path);

// Opens a buffered stream. The mode is a runtime-library mode ("rb", "rt",
// "wb+", "at" ...): with "t" the stream reads CR LF as LF and writes LF as
// CR LF; without it bytes pass unchanged. A folder never opens as a stream
// (errno EISDIR). Null on failure with errno set.
FILE* openStream(std::string_view path, const char* mode);

// Reads exactly n bytes at an absolute offset of a binary stream's file,
// without moving or refilling the stream's buffer. False on a short read.
bool readAt(FILE* stream, uint64_t offset, void* buf, size_t n);

}  // namespace plat
