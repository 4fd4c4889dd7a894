// Settings files: a table of named variables filled from, or written to, a
// text file of name = "value" lines, "#" starting a comment.
//
// Numbers are read and written in the "C" locale so that reals always use
// "." as the decimal point. The switch is made for the calling thread only
// and the locale in force before is put back afterwards, so neither another
// thread nor a later conversion of this one sees a changed locale.
#include <locale.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/internal.h"
#include "base/sys_cfg.h"
#include "base/sys_err.h"
#include "base/sys_file.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/text_lines.h"

namespace base::cfgfile {
namespace {

constexpr size_t kLineBuffer = 2048;

// The "C" locale for the calling thread while alive.
class CLocale {
 public:
  CLocale() : c_(newlocale(LC_ALL_MASK, "C", locale_t(0))) {
    if (c_) old_ = uselocale(c_);
  }
  ~CLocale() {
    if (!c_) return;
    uselocale(old_);
    freelocale(c_);
  }
  CLocale(const CLocale&) = delete;
  CLocale& operator=(const CLocale&) = delete;

 private:
  locale_t c_;
  locale_t old_ = LC_GLOBAL_LOCALE;
};

int32_t toInt(const std::string& v) { return clampToInt32(std::strtoll(v.c_str(), nullptr, 10)); }

bool toFlag(std::string_view v) { return v == "yes" || v == "true" || v == "1"; }

// The texts one load has copied into text variables, by variable. The text
// a variable held before the load may be a literal default or the caller's
// own, so it is never released; a copy this load made and a later line of
// the same file replaces is the reader's alone, and is released, so one load
// keeps at most one copy per variable.
class LoadCopies {
 public:
  void set(char** variable, const std::string& value) {
    auto it = made_.begin();
    while (it != made_.end() && it->first != variable) ++it;
    if (it == made_.end()) {
      made_.emplace_back(variable, nullptr);
      it = made_.end() - 1;
    } else if (*variable == it->second) {
      SYS_MEM_FREE(*variable);
    }
    *variable = SYS_STRDUP(value.c_str());
    it->second = *variable;
  }

 private:
  std::vector<std::pair<char**, char*>> made_;
};

void assign(const SYS_CFG_t& e, const std::string& value, LoadCopies& copies) {
  if (!e.variable) return;
  switch (e.type) {
    case SYS_CFG_T_BOOL:
      *static_cast<int32_t*>(e.variable) = toFlag(value) ? 1 : 0;
      break;
    case SYS_CFG_T_TEXT:
      copies.set(static_cast<char**>(e.variable), value);
      break;
    case SYS_CFG_T_INT:
      *static_cast<int32_t*>(e.variable) = toInt(value);
      break;
    case SYS_CFG_T_REAL:
      *static_cast<float*>(e.variable) = std::strtof(value.c_str(), nullptr);
      break;
    case SYS_CFG_T_FUNC:
      reinterpret_cast<SYS_CfgFunc_t>(e.variable)(value.c_str());
      break;
    default:
      break;
  }
}

// One line of the file, without its line end, applied to the table. false
// for a line that is skipped (empty, or a comment alone).
bool applyLine(std::string_view line, SYS_PCFG_t table, LoadCopies& copies) {
  if (line.empty()) return false;
  line = text::cutAt(line, '#');
  if (line.empty()) return false;
  std::string work(line);
  for (char& c : work)
    if (c == '\t') c = ' ';
  text::Setting s = text::splitSetting(text::skipLeadingBlanks(work));
  std::string value(s.value);
  for (SYS_PCFG_t e = table; e->name; ++e)
    if (s.name == e->name) assign(*e, value, copies);
  return true;
}

// The line an entry writes, with its line end (the text stream stores it as
// CR LF); empty when it writes none.
std::string lineFor(const SYS_CFG_t& e) {
  if (!e.variable) return {};
  char number[64];
  const char* value = nullptr;
  switch (e.type) {
    case SYS_CFG_T_BOOL:
      value = *static_cast<const int32_t*>(e.variable) ? "true" : "false";
      break;
    case SYS_CFG_T_TEXT:
      value = *static_cast<char* const*>(e.variable);
      break;
    case SYS_CFG_T_INT:
      std::snprintf(number, sizeof number, "%d", *static_cast<const int32_t*>(e.variable));
      value = number;
      break;
    case SYS_CFG_T_REAL:
      std::snprintf(number, sizeof number, "%f", double(*static_cast<const float*>(e.variable)));
      value = number;
      break;
    default:
      break;
  }
  if (!value) return {};
  return std::string(e.name) + " = \"" + value + "\"\n";
}

// Checks the table and opens the file; null with the error set. The file
// layer leaves code 0 for a loose file that exists but cannot be opened; a
// failed load or save still says why then, with failCode.
SYS_File_p openFile(const char* path, const SYS_CFG_t* table, int32_t flags, int32_t failCode) {
  if (!table) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  SYS_File_p f = SYS_FileOpen(path, flags);
  if (!f && errPeekLastError() == SYS_ERR_NONE) errSetLastError(failCode);
  return f;
}

}  // namespace
}  // namespace base::cfgfile

int32_t SYS_CfgLoad(const char* path, SYS_PCFG_t table) {
  using namespace base::cfgfile;
  errClear();
  CLocale c;
  SYS_File_p f = openFile(path, table, SYS_FILE_TEXT, SYS_ERR_OPEN);
  if (!f) return -1;
  SYS_DbgMessage(2, "[cfg][%s:%d:%s()] load config file: %s...\n", SYS_POS, path);
  int32_t lines = 0;
  const bool read = base::completes([&] {
    std::string line;
    LoadCopies copies;
    while (base::text::readLine(f, kLineBuffer, line))
      if (applyLine(line, table, copies)) ++lines;
  });
  SYS_FileClose(f);
  if (!read) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  SYS_DbgMessage(2, "[cfg][%s:%d:%s()] ...%d variables loaded.\n", SYS_POS, lines);
  return 0;
}

int32_t SYS_CfgSave(const char* path, SYS_PCFG_t table) {
  using namespace base::cfgfile;
  errClear();
  CLocale c;
  SYS_File_p f = openFile(path, table, SYS_FILE_TEXT | SYS_FILE_WRITE, SYS_ERR_CREATE);
  if (!f) return -1;
  SYS_DbgMessage(2, "[cfg][%s:%d:%s()] save config file: %s...\n", SYS_POS, path);
  int32_t count = 0;
  bool written = true;
  const bool made = base::completes([&] {
    for (SYS_PCFG_t e = table; e->name && written; ++e) {
      if (e->condition && !*e->condition) continue;
      ++count;
      std::string line = lineFor(*e);
      if (!line.empty()) written = SYS_FileWrite(f, line.data(), int32_t(line.size())) == 0;
    }
  });
  // The close writes out what the stream still buffers, so its result
  // counts as much as every write's.
  if (SYS_FileClose(f) != 0) written = false;
  if (!made) {
    errSetLastError(SYS_ERR_NOMEM);
    return -1;
  }
  if (!written) {
    // A setting that did not reach the disk is not reported as saved.
    errSetLastError(SYS_ERR_CREATE);
    return -1;
  }
  SYS_DbgMessage(2, "[cfg][%s:%d:%s()] ... saved %d variable.\n", SYS_POS, count);
  return 0;
}
