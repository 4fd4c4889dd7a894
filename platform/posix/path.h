// Framework paths use the backslash as separator, byte for byte as the
// system's own paths and log lines have it. Just before a system call (open,
// stat, opendir, mkdir, unlink, chdir, dlopen) the path is turned into the
// form of this system: every backslash becomes a slash. Nothing else changes:
// lookups stay exact and case counts.
#pragma once

#include <string>
#include <string_view>

namespace plat {

inline std::string toSystemPath(std::string_view path) {
  std::string out(path);
  for (char& c : out)
    if (c == '\\') c = '/';
  return out;
}

}  // namespace plat
