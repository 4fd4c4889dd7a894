// File-system calls behind the file layer: stat, folder listing, mkdir,
// unlink and stdio streams, with the text-mode line-end translation that the
// framework's runtime library gave it and Linux's stdio does not.
#include "platform/posix/fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/posix/path.h"

namespace plat {
namespace {

// A text-mode stream is a cookie stream over a binary one: reading drops the
// CR of every CR LF pair, writing puts a CR before every LF. Positions are
// those of the file underneath. The cookie stream itself keeps no buffer
// (the binary stream below buffers): a buffer of translated bytes would make
// a told position count the dropped CRs wrongly, and a seek to it would not
// come back to where the reading stood.
struct TextStream {
  FILE* raw;
};

ssize_t textRead(void* cookie, char* buf, size_t size) {
  FILE* raw = static_cast<TextStream*>(cookie)->raw;
  if (size == 0) return 0;
  size_t got = fread(buf, 1, size, raw);
  if (got == 0) return ferror(raw) ? -1 : 0;
  size_t out = 0;
  for (size_t i = 0; i < got; ++i) {
    if (buf[i] == '\r') {
      if (i + 1 < got) {
        if (buf[i + 1] == '\n') continue;
      } else {
        // A CR at the end of this chunk: look at the next byte of the file
        // so that a pair split across two reads is still one line end.
        int next = fgetc(raw);
        if (next == '\n') {
          buf[out++] = '\n';
          continue;
        }
        if (next != EOF) ungetc(next, raw);
      }
    }
    buf[out++] = buf[i];
  }
  return static_cast<ssize_t>(out);
}

ssize_t textWrite(void* cookie, const char* buf, size_t size) {
  FILE* raw = static_cast<TextStream*>(cookie)->raw;
  size_t start = 0;
  for (size_t i = 0; i < size; ++i) {
    if (buf[i] != '\n') continue;
    if (i > start && fwrite(buf + start, 1, i - start, raw) != i - start) return -1;
    if (fwrite("\r\n", 1, 2, raw) != 2) return -1;
    start = i + 1;
  }
  if (size > start && fwrite(buf + start, 1, size - start, raw) != size - start) return -1;
  return static_cast<ssize_t>(size);
}

int textSeek(void* cookie, off64_t* pos, int whence) {
  FILE* raw = static_cast<TextStream*>(cookie)->raw;
  if (fseeko(raw, *pos, whence) != 0) return -1;
  *pos = ftello(raw);
  return *pos < 0 ? -1 : 0;
}

int textClose(void* cookie) {
  std::unique_ptr<TextStream> stream(static_cast<TextStream*>(cookie));
  return fclose(stream->raw);
}

}  // namespace

FileStat statPath(std::string_view path, bool followLinks) {
  std::string sys = toSystemPath(path);
  struct stat st {};
  int rc = followLinks ? stat(sys.c_str(), &st) : lstat(sys.c_str(), &st);
  FileStat out;
  if (rc != 0) return out;
  out.size = static_cast<int64_t>(st.st_size);
  if (S_ISREG(st.st_mode))
    out.kind = FileKind::regular;
  else if (S_ISDIR(st.st_mode))
    out.kind = FileKind::directory;
  else
    out.kind = FileKind::other;
  return out;
}

std::optional<std::vector<std::string>> listDir(std::string_view dir) {
  std::string sys = toSystemPath(dir);
  if (sys.empty()) sys.push_back('.');
  std::unique_ptr<DIR, int (*)(DIR*)> d(opendir(sys.c_str()), closedir);
  if (!d) return std::nullopt;
  std::vector<std::string> names;
  while (dirent* e = readdir(d.get())) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int makeDir(std::string_view path) {
  std::string sys = toSystemPath(path);
  return mkdir(sys.c_str(), 0777) == 0 ? 0 : errno;
}

int removeFile(std::string_view path) {
  std::string sys = toSystemPath(path);
  return unlink(sys.c_str()) == 0 ? 0 : errno;
}

FILE* openStream(std::string_view path, const char* mode) {
  std::string sys = toSystemPath(path);
  std::string rawMode;
  bool text = false;
  for (const char* m = mode; *m; ++m) {
    if (*m == 't')
      text = true;
    else if (*m != 'b')
      rawMode += *m;
  }
  FILE* raw = fopen(sys.c_str(), rawMode.c_str());
  if (!raw) return nullptr;
  struct stat st {};
  if (fstat(fileno(raw), &st) == 0 && S_ISDIR(st.st_mode)) {
    fclose(raw);
    errno = EISDIR;
    return nullptr;
  }
  if (!text) return raw;
  auto cookie = std::make_unique<TextStream>(TextStream{raw});
  cookie_io_functions_t io{textRead, textWrite, textSeek, textClose};
  FILE* f = fopencookie(cookie.get(), rawMode.c_str(), io);
  if (!f) {
    int err = errno;
    fclose(raw);
    errno = err;
    return nullptr;
  }
  cookie.release();
  setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

bool readAt(FILE* stream, uint64_t offset, void* buf, size_t n) {
  int fd = fileno(stream);
  if (fd < 0) return false;
  auto* out = static_cast<char*>(buf);
  while (n > 0) {
    ssize_t got = pread(fd, out, n, off_t(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    offset += uint64_t(got);
    n -= size_t(got);
  }
  return true;
}

}  // namespace plat
