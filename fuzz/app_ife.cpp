// The layer-file reader from memory, with key evaluation of what it read:
// no file layer, no textures, no GL.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ife_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::ife::MemoryLines lines(std::string_view(reinterpret_cast<const char*>(data), size));
  ife_interface iface{};
  if (app::ife::parse(lines, iface, nullptr, nullptr) == 0) fuzzife::evaluateAndFree(iface);
  return 0;
}
