// The layer-file reader from memory, then the layers drawn as the show draws
// them (fuzz/ife_fuzz.h): textures resolved as ifeLoad resolves them, ifeDraw
// at a spread of layer times through the checking GL set, ifeFree.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ife_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzife::startInput();
  app::ife::MemoryLines lines(std::string_view(reinterpret_cast<const char*>(data), size));
  ife_interface iface{};
  const int32_t rc = app::ife::parse(lines, iface, fuzzife::resolver(), nullptr);
  fuzzife::drawAndFree(rc, iface);
  return 0;
}
