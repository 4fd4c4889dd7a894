// An input of a fuzzer as a file that lives in memory (an anonymous memory
// file reached through /proc/self/fd), so the file layer reads it by path
// with nothing written to disk per input.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzmem {

class MemFile {
 public:
  MemFile(const uint8_t* data, size_t size) : fd_(memfd_create("quell-fuzz", MFD_CLOEXEC)) {
    if (fd_ < 0) return;
    for (size_t done = 0; done < size;) {
      ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) {
        close(fd_);
        fd_ = -1;
        return;
      }
      done += size_t(n);
    }
    folder_ = "/proc/self/fd";
    name_ = std::to_string(fd_);
  }
  ~MemFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  std::string path() const { return folder_ + "/" + name_; }
  const std::string& folder() const { return folder_; }
  const std::string& name() const { return name_; }

 private:
  int fd_;
  std::string folder_, name_;
};

}  // namespace fuzzmem
