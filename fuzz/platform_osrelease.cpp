// The os-release reader takes the text of a file the system provides; any
// bytes must give a name (possibly empty) without reading past them.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/posix/osinfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = plat::osReleaseName(std::string_view(reinterpret_cast<const char*>(data), size));
  return name.size() <= size ? 0 : 1;
}
