// Text output helpers of the engine (see q3d_text.h).
#include "app/q3d/q3d_text.h"

#include <charconv>
#include <cstdio>

#include "platform/posix/fs.h"

namespace q3d {

std::string real4(float x) {
  char buffer[64];
  // The longest float, sign and decimals included, needs 45 characters, so 64 are enough; 1.5
  // gives 1.5000.
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 4);
  return r.ec == std::errc() ? std::string(buffer, r.ptr) : std::string("0.0000");
}

void line(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

int32_t writeFile(std::string_view path, std::string_view bytes) {
  FILE* f = plat::openStream(path.substr(0, 255), "wb");
  if (!f) return -1;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first in the test so that it runs even after a short write; it also flushes,
  // so its failure counts as a failed write.
  return (std::fclose(f) == 0 && written) ? 0 : -1;
}

}  // namespace q3d
