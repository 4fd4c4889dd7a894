// The effect-project parser from memory. A project it accepts keeps its
// bounds, and every key it read gives a finite value at its ends, its middle
// and just outside it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/qex/qex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  app::qex::ProjectFile f;
  if (app::qex::parseProject(std::span<const uint8_t>(data, size), f, nullptr) != 0) {
    if (f.project.operatorCount != 0 || !f.operators.empty()) std::abort();
    return 0;
  }
  const QEX_Project& p = f.project;
  if (p.sceneCount < 0 || p.sceneCount > QEX_MAX_SCENES || p.interfaceCount < 0 ||
      p.interfaceCount > QEX_MAX_INTERFACES || p.operatorCount < 0 || p.operatorCount > QEX_MAX_OPERATORS)
    std::abort();
  if (f.scenePaths.size() != size_t(p.sceneCount) || f.interfacePaths.size() != size_t(p.interfaceCount) ||
      f.operators.size() != size_t(p.operatorCount))
    std::abort();
  for (int32_t i = 0; i < p.operatorCount; ++i) {
    const QEX_Operator& o = p.operators[i];
    if (o.keyCount < 0 || o.keyCount > QEX_MAX_KEYS || (o.keyCount > 0 && !o.keys)) std::abort();
    for (int32_t k = 0; k < o.keyCount; ++k) {
      const QEX_Key& key = o.keys[k];
      const double mid = (double(key.start) + double(key.end)) / 2;
      for (double t : {double(key.start) - 1, double(key.start), mid, double(key.end), double(key.end) + 0.5}) {
        const float v = qexEnvelope(key.easing, float(key.start), float(key.end), float(key.startValue),
                                    float(key.middleValue), float(key.endValue), float(t));
        if (!std::isfinite(v)) std::abort();
        (void)app::qex::keyActive(key, float(t));
      }
    }
  }
  return 0;
}
