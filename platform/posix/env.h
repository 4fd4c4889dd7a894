// The process environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat {

// The value of an environment variable, or nothing when it is not set.
std::optional<std::string> getEnv(std::string_view name);

// Sets (or with a null value removes) a variable. Returns 0, or errno.
int setEnv(std::string_view name, const char* value);

}  // namespace plat
