// The process environment over getenv/setenv.
#include "platform/posix/env.h"

#include <cerrno>
#include <cstdlib>

namespace plat {

std::optional<std::string> getEnv(std::string_view name) {
  // getenv needs a terminated name, which a view does not promise.
  std::string key(name);
  const char* v = std::getenv(key.c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

int setEnv(std::string_view name, const char* value) {
  std::string key(name);
  // The 1 replaces an existing value; an empty string sets the variable empty, and only null
  // removes it.
  int rc = value ? ::setenv(key.c_str(), value, 1) : ::unsetenv(key.c_str());
  return rc == 0 ? 0 : errno;
}

}  // namespace plat
