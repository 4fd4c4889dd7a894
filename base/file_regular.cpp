// The regular file handler: loose files of the file system through buffered
// runtime-library streams.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/file_handlers.h"
#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_log.h"
#include "platform/posix/fs.h"

namespace base::file {
namespace {

// Serves loose files by wrapping C streams. regularOpen turns the path and flags into an
// openStream call and keeps the resulting stream in f->handle, which the seek, read, write and
// close functions then use, so they need a successful open first. The directory-pack handler
// shares these functions. regExist and regSize work from a path alone and need no open file.
FILE* stream(SYS_File_p f) { return static_cast<FILE*>(f->handle); }

bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

}  // namespace

int32_t regSeek(SYS_File_p f, int32_t offset) { return fseek(stream(f), offset, SEEK_SET); }

// A short count can mean the end of the file or a read error; the result does not tell them apart.
int32_t regRead(SYS_File_p f, void* buf, int32_t count) {
  if (!buf || count <= 0) return 0;
  return static_cast<int32_t>(fread(buf, 1, size_t(count), stream(f)));
}

// A blank line gives an empty string, not null, so callers can tell it from the end of the file.
char* regGets(SYS_File_p f, char* buf, int32_t size) {
  if (!buf || size <= 0) return nullptr;
  if (!fgets(buf, size, stream(f))) return nullptr;
  // One trailing CR or LF goes; a CR or LF just before the last character
  // ends the text there, so "a\r\n" and "a\rb" both read as "a".
  size_t n = std::strlen(buf);
  if (n >= 1 && isLineEnd(buf[n - 1])) buf[n - 1] = '\0';
  // n is still the length before the first cut: for "a\r\n" it is 3, so this looks at index 1, the
  // CR.
  if (n >= 2 && isLineEnd(buf[n - 2])) buf[n - 2] = '\0';
  return buf;
}

int32_t regPuts(SYS_File_p f, const char* text) {
  return fputs(text, stream(f)) < 0 ? -1 : 0;
}

// Returns 0 for success, not the number of bytes; a partial write counts as failure.
int32_t regWrite(SYS_File_p f, const void* buf, int32_t count) {
  if (count < 0 || (!buf && count > 0)) return -1;
  if (count == 0) return 0;
  return fwrite(buf, 1, size_t(count), stream(f)) == size_t(count) ? 0 : -1;
}

// Turns nonzero only once a read has tried to go past the end, not when the last byte has just
// been read.
int32_t regEof(SYS_File_p f) { return feof(stream(f)); }

int32_t regTell(SYS_File_p f) { return static_cast<int32_t>(ftell(stream(f))); }

int32_t regClose(SYS_File_p f) {
  int rc = f->handle ? fclose(stream(f)) : 0;
  // fclose ends the stream even when it fails, so the handle is dropped either way and a second
  // close does nothing.
  f->handle = nullptr;
  if (rc == 0) return 0;
  // The stream's last buffered bytes did not reach the file.
  errSetLastError(SYS_ERR_CREATE);
  return -1;
}

int32_t regExist(const char* path) {
  if (!path) return -1;
  // A folder counts as existing too.
  return plat::statPath(path).kind == plat::FileKind::missing ? -1 : 0;
}

int32_t regSize(const char* path) {
  if (!path) return -1;
  plat::FileStat st = plat::statPath(path);
  if (st.kind == plat::FileKind::missing || st.size > INT32_MAX) return -1;
  return static_cast<int32_t>(st.size);
}

std::string backslashed(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

int32_t regularOpen(SYS_File_p f) {
  errClear();
  const std::string converted = backslashed(f->path);
  SYS_DbgMessage(2 * sysDbg.file, "[file-regularfile][%s:%d:%s()] [SYS_FileOpen_reg] open : %s -> %s\n",
                 SYS_POS, f->path, converted.c_str());

  char mode[4] = {};
  int m = 0;
  // Write wins over append when both flags are set. Write with text gives "wt+", the longest mode,
  // which still leaves room for the terminator.
  mode[m++] = (f->flags & SYS_FILE_WRITE) ? 'w' : (f->flags & SYS_FILE_APPEND) ? 'a' : 'r';
  mode[m++] = (f->flags & SYS_FILE_TEXT) ? 't' : 'b';
  if (f->flags & SYS_FILE_WRITE) mode[m++] = '+';

  FILE* s = plat::openStream(converted, mode);
  if (!s) {
    // errno is saved first because the calls that follow may change it.
    int err = errno;
    SYS_DbgMessage(2 * sysDbg.file, "[file-regularfile][%s:%d:%s()] file open error: %s (%s) -> %s (%d)\n",
                   SYS_POS, f->path, mode, std::strerror(err), err);
    return -1;
  }
  plat::FileStat st;
  // The size is taken after opening, since write mode creates or empties the file. f is filled in
  // only once nothing more can fail.
  if (!completes([&] { st = plat::statPath(converted); })) {
    fclose(s);
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  f->handle = s;
  // An unknown or too large size is stored as -1, and the open still succeeds.
  f->fileSize = (st.kind == plat::FileKind::missing || st.size > INT32_MAX) ? -1 : int32_t(st.size);
  return 0;
}

// The null slot is the mount function, as loose files need no mounting.
const SYS_FileHandler_t regularHandler = {
    "Regular file handler", nullptr, regularOpen, regSeek, regRead, regGets, regPuts,
    regWrite,               regEof,  regTell,     regClose, regExist, regSize,
};

}  // namespace base::file
