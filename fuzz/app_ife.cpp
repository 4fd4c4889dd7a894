// The layer-file reader from memory, with key evaluation of what it read:
// no file layer, no textures, no GL.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/ife_layers.h"
#include "app/registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::ife::MemoryLines lines(std::string_view(reinterpret_cast<const char*>(data), size));
  ife_interface iface{};
  if (app::ife::parse(lines, iface, nullptr, nullptr) == 0) {
    app::ife::Values v{};
    for (int32_t i = 0; i < iface.count; ++i)
      for (float t : {-1e9f, -1.f, 0.f, 0.5f, 50.f, 1000.f, 1e9f}) app::ife::evaluate(iface.layers[i], t, v);
    // ifeFree would call the registry; the layers are freed here directly.
    for (int32_t i = 0; i < iface.count; ++i)
      if (iface.layers[i].keys) app::memFree(reinterpret_cast<void**>(&iface.layers[i].keys));
    if (iface.layers) app::memFree(reinterpret_cast<void**>(&iface.layers));
  }
  return 0;
}
