// GuardedBlock: the bytes sit at the end of their pages, right before one
// mapped with no access (an empty block: at the start of that page).
#include <sys/mman.h>
#include <unistd.h>

#include <new>
#include <utility>

#include "tests/glcheck/glcheck.h"

namespace glcheck {

namespace {

size_t pageBytes() {
  static const size_t page = size_t(sysconf(_SC_PAGESIZE));
  return page;
}

// One page mapped with no access, for every empty block to end at: an
// empty block (each buffer object the set names before it is given a size)
// maps nothing of its own. It stays mapped for the process.
std::byte* sharedGuard() {
  static std::byte* const guard = [] {
    void* p = mmap(nullptr, pageBytes(), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return static_cast<std::byte*>(p);
  }();
  return guard;
}

}  // namespace

GuardedBlock::GuardedBlock(size_t size) : size_(size) {
  if (!size) {
    data_ = sharedGuard();
    return;
  }
  const size_t page = pageBytes();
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
