// What both layer-file fuzzers do with a file the reader accepted: evaluate
// every layer's keys at a spread of layer times, then free the layers (ifeFree
// would call the texture registry, which the fuzzers leave out).
#pragma once

#include <cstdint>

#include "app/ife_layers.h"
#include "app/registry.h"

namespace fuzzife {

inline void evaluateAndFree(ife_interface& iface) {
  app::ife::Values v{};
  for (int32_t i = 0; i < iface.count; ++i)
    for (float t : {-1e9f, -1.f, 0.f, 0.5f, 50.f, 1000.f, 1e9f}) app::ife::evaluate(iface.layers[i], t, v);
  for (int32_t i = 0; i < iface.count; ++i)
    if (iface.layers[i].keys) app::memFree(reinterpret_cast<void**>(&iface.layers[i].keys));
  if (iface.layers) app::memFree(reinterpret_cast<void**>(&iface.layers));
}

}  // namespace fuzzife
