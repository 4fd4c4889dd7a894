// GuardedBlock: the bytes sit at the end of their pages, right before one
// mapped with no access.
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

#include "tests/glcheck/glcheck.h"

namespace glcheck {

GuardedBlock::GuardedBlock(size_t size) : size_(size) {
  const size_t page = size_t(sysconf(_SC_PAGESIZE));
  const size_t dataPages = (size + page - 1) / page;
  mapBytes_ = (dataPages + 1) * page;
  map_ = mmap(nullptr, mapBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (map_ == MAP_FAILED) throw std::bad_alloc();
  std::byte* guard = static_cast<std::byte*>(map_) + dataPages * page;
  if (mprotect(guard, page, PROT_NONE) != 0) {
    munmap(map_, mapBytes_);
    throw std::bad_alloc();
  }
  data_ = guard - size;
}

GuardedBlock::GuardedBlock(GuardedBlock&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      mapBytes_(std::exchange(other.mapBytes_, 0)),
      data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)) {}

GuardedBlock& GuardedBlock::operator=(GuardedBlock&& other) noexcept {
  if (this != &other) {
    if (map_) munmap(map_, mapBytes_);
    map_ = std::exchange(other.map_, nullptr);
    mapBytes_ = std::exchange(other.mapBytes_, 0);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

GuardedBlock::~GuardedBlock() {
  if (map_) munmap(map_, mapBytes_);
}

}  // namespace glcheck
