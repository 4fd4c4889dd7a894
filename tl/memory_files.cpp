// A set of files held in memory, served through the loader's callbacks:
// tests, fuzzers and benchmarks load images with txLoad without touching
// the file system.
#include <map>
#include <string>
#include <vector>

#include "tl/internal.h"

namespace tl {
namespace {

std::map<std::string, std::vector<uint8_t>, std::less<>> gFiles;
const std::vector<uint8_t>* gOpen = nullptr;

int32_t memOpen(const char* path) {
  errClear();
  auto it = path ? gFiles.find(std::string_view(path)) : gFiles.end();
  if (it == gFiles.end()) {
    errSetLastError(TX_ERR_OPEN);
    return -1;
  }
  gOpen = &it->second;
  return 0;
}

// The same block as the file layer's callback.
void* memRead() {
  errClear();
  if (!gOpen) {
    errSetLastError(TX_ERR_OPEN);
    return nullptr;
  }
  uint8_t* block = contentsBlock(gOpen->size());
  if (!block) return nullptr;
  if (!gOpen->empty()) std::memcpy(block, gOpen->data(), gOpen->size());
  return block;
}

int32_t memSize() { return gOpen ? int32_t(gOpen->size()) : 0; }
void memClose() { gOpen = nullptr; }
int32_t memExist(const char* path) {
  auto it = path ? gFiles.find(std::string_view(path)) : gFiles.end();
  return it == gFiles.end() ? -1 : int32_t(it->second.size());
}

txFunctions gMemoryFunctions{memOpen, memRead, memSize, memClose, memExist};

}  // namespace

void memoryPut(std::string_view name, std::span<const uint8_t> bytes) {
  gFiles[std::string(name)] = std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void memoryClear() {
  gFiles.clear();
  gOpen = nullptr;
}

pxFunctions memoryFunctions() { return &gMemoryFunctions; }

}  // namespace tl
