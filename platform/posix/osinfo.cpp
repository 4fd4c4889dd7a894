// OS facts from uname and os-release. The os-release file is a list of
// KEY=value lines, the value bare or in single or double quotes with
// backslash escapes.
#include "platform/posix/osinfo.h"

#include <sys/utsname.h>

#include <cstdio>

namespace plat {
namespace {

// The value of one assignment line, unquoted; the key through the out
// parameter. False for comments and lines that are no assignment.
bool parseLine(std::string_view line, std::string_view& key, std::string& value) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return false;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  key = line.substr(0, eq);
  std::string_view v = line.substr(eq + 1);
  value.clear();
  char quote = 0;
  if (!v.empty() && (v.front() == '"' || v.front() == '\'')) {
    quote = v.front();
    v.remove_prefix(1);
  }
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (quote && c == quote) break;
    if (c == '\\' && quote != '\'' && i + 1 < v.size()) c = v[++i];
    value += c;
  }
  return true;
}

}  // namespace

std::string osReleaseName(std::string_view text) {
  std::string pretty, name, version;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    std::string_view key;
    std::string value;
    if (!parseLine(line, key, value)) continue;
    if (key == "PRETTY_NAME") pretty = value;
    else if (key == "NAME") name = value;
    else if (key == "VERSION") version = value;
  }
  if (!pretty.empty()) return pretty;
  if (!name.empty() && !version.empty()) return name + " " + version;
  return name;
}

OsInfo osInfo() {
  OsInfo info;
  struct utsname u {};
  if (uname(&u) == 0) {
    info.name = u.sysname;
    info.kernel = u.release;
  }
  // The file is small; anything past 64 KiB is not an os-release file.
  for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
    FILE* f = std::fopen(path, "rb");
    if (!f) continue;
    std::string text;
    char buf[4096];
    size_t n;
    while (text.size() < 65536 && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    info.distrib = osReleaseName(text);
    break;
  }
  return info;
}

}  // namespace plat
