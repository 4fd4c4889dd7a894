// What the operating system says about itself: its name and kernel release
// (uname) and the distribution's name (/etc/os-release).
#pragma once

#include <string>
#include <string_view>

namespace plat {

struct OsInfo {
  std::string name;     // "Linux"
  std::string kernel;   // the kernel release, "6.1.0-13-amd64"
  std::string distrib;  // the distribution's pretty name, empty when unknown
};

OsInfo osInfo();

// The distribution's name from the text of an os-release file: PRETTY_NAME,
// else NAME with VERSION, quotes and escapes removed; empty when neither is
// there.
std::string osReleaseName(std::string_view text);

}  // namespace plat
