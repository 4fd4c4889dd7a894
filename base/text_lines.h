// What the settings files and the language files share: reading whole lines
// through the file layer and splitting a name = "value" line.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys_file.h"

namespace base::text {

// Reads the next line of f into line, without its line end, in pieces of at
// most bufSize - 1 bytes: a line longer than one piece is joined rather than
// read as several lines, so a long value never turns its tail into a line of
// its own. false at the end of the file.
inline bool readLine(SYS_File_p f, size_t bufSize, std::string& line) {
  std::vector<char> buf(bufSize);
  line.clear();
  bool any = false;
  for (;;) {
    buf[0] = '\0';
    if (!SYS_FileGetStr(f, buf.data(), int32_t(bufSize))) return any;
    any = true;
    size_t n = std::strlen(buf.data());
    // A packed entry hands the line end over, a loose file has removed it.
    bool ended = n > 0 && buf[n - 1] == '\n';
    line.append(buf.data(), n);
    if (ended || n < bufSize - 1) break;
  }
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  return true;
}

inline std::string_view cutAt(std::string_view s, char c) {
  size_t at = s.find(c);
  return at == std::string_view::npos ? s : s.substr(0, at);
}

inline std::string_view skipLeadingBlanks(std::string_view s) {
  size_t at = s.find_first_not_of(' ');
  return at == std::string_view::npos ? std::string_view() : s.substr(at);
}

struct Setting {
  std::string_view name;
  std::string_view value;
};

// name = "value": the name is the text before the first "=" (all of it when
// there is none), cut at its first blank; the value stands between the first
// two double quotes after the "=", empty when there are not two.
inline Setting splitSetting(std::string_view line) {
  size_t eq = line.find('=');
  Setting s{cutAt(line.substr(0, eq), ' '), {}};
  if (eq == std::string_view::npos) return s;
  std::string_view rest = line.substr(eq + 1);
  size_t open = rest.find('"');
  size_t close = open == std::string_view::npos ? open : rest.find('"', open + 1);
  if (close != std::string_view::npos) s.value = rest.substr(open + 1, close - open - 1);
  return s;
}

}  // namespace base::text
