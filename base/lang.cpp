// Language files: key = "phrase" lines from the program's folder, kept in a
// list in file order and looked up by the CRC-32 of the key.
#include <cstring>
#include <string>
#include <string_view>

#include "base/internal.h"
#include "base/sys_err.h"
#include "base/sys_file.h"
#include "base/sys_lang.h"
#include "base/sys_log.h"
#include "base/sys_mem.h"
#include "base/sys_str.h"
#include "base/sys_z.h"
#include "base/text_lines.h"

namespace base::lang {
namespace {

// Loads a phrase file completely or not at all, then answers lookups by walking the list.
// SYS_LangSetFile turns each useful line into an item owning copies of its key and phrase, and
// SYS_LangGetPhrase compares only the stored checksums. The caller owns the list and returns it
// through SYS_LangDestroy, after which phrases obtained from it are no longer valid.
constexpr size_t kLineBuffer = 4096;

// Loading and lookup must both use this function, or no key would match; letter case counts.
uint32_t keyCrc(std::string_view key) {
  return SYS_ZCrc32(key.data(), static_cast<uint32_t>(key.size()));
}

// The block arrives zeroed, so the extra byte already ends the text. It also keeps an empty text
// from asking for size 0, which the memory manager refuses.
char* copyOf(std::string_view s) {
  auto* out = static_cast<char*>(SYS_MEM_GET(s.size() + 1, "SYS_LangSetFile: text"));
  if (out && !s.empty()) std::memcpy(out, s.data(), s.size());
  return out;
}

void freeItem(SYS_LangItem_t* item) {
  if (!item) return;
  SYS_MEM_FREE(item->key);
  SYS_MEM_FREE(item->phrase);
  SYS_MEM_FREE(item);
}

// Items go before nodes, since SYS_ListRemove frees only the nodes and the items would be lost
// with them.
void freeList(SYS_List_p list) {
  for (SYS_List_p n = list; n; n = n->next) freeItem(static_cast<SYS_LangItem_t*>(n->data));
  if (list) SYS_ListRemove(list);
}

// A new item for a phrase line, or null when memory ran out.
SYS_LangItem_t* makeItem(std::string_view line) {
  text::Setting s = text::splitSetting(line);
  auto* item = static_cast<SYS_LangItem_t*>(SYS_MEM_GET(sizeof(SYS_LangItem_t), "SYS_LangSetFile: new item"));
  if (!item) return nullptr;
  item->crc = keyCrc(s.name);
  item->key = copyOf(s.name);
  item->phrase = copyOf(s.value);
  // One copy may have succeeded; the zeroed item leaves the other pointer null, which freeItem
  // tolerates.
  if (!item->key || !item->phrase) {
    freeItem(item);
    return nullptr;
  }
  return item;
}

}  // namespace
}  // namespace base::lang

// Null is also the result for a file without a phrase line, so null alone does not prove a
// failure.
SYS_List_p SYS_LangSetFile(const char* name) {
  using namespace base::lang;
  errClear();
  if (!name) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  char* path = SYS_PathGet(SYS_PATH_SYSTEM, name);
  if (!path) return nullptr;
  // Starts the checks below with an empty error word, so an out-of-memory code found there is kept
  // instead of being replaced by "not found" or "open error".
  errClear();
  SYS_DbgMessage(2, "[lang][%s:%d:%s()] language file: %s...\n", SYS_POS, path);
  if (SYS_FileExist(path) != 0) {
    SYS_DbgMessage(2, "[lang][%s:%d:%s()] ...not found.\n", SYS_POS);
    SYS_MEM_FREE(path);
    if (errPeekLastError() != SYS_ERR_NOMEM) errSetLastError(SYS_ERR_NOTFOUND);
    return nullptr;
  }
  SYS_File_p f = SYS_FileOpen(path, SYS_FILE_TEXT);
  SYS_MEM_FREE(path);
  if (!f) {
    SYS_DbgMessage(2, "[lang][%s:%d:%s()] ...open error.\n", SYS_POS);
    if (errPeekLastError() != SYS_ERR_NOMEM) errSetLastError(SYS_ERR_OPEN);
    return nullptr;
  }

  SYS_List_p list = nullptr;
  int32_t count = 0;
  bool ok = true;
  // The list and its state live outside the body, so they can still be released when a growing
  // string runs out of memory.
  const bool read = base::completes([&] {
  std::string line;
  while (ok && base::text::readLine(f, kLineBuffer, line)) {
    if (line.empty()) continue;
    std::string_view l = base::text::cutAt(base::text::skipLeadingBlanks(line), '#');
    if (l.empty()) continue;
    SYS_LangItem_t* item = makeItem(l);
    // The list call keeps the old head when it cannot make a node; the
    // error word tells.
    SYS_List_p head = item ? SYS_ListAddLast(list, item) : nullptr;
    // SYS_ListAddLast clears the error word first, so an error here is its own. The item is not in
    // the list yet, and freeList would miss it.
    if (!head || errPeekLastError() != SYS_ERR_NONE) {
      freeItem(item);
      ok = false;
      break;
    }
    list = head;
    ++count;
  }
  });
  if (!read || !ok) {
    // Half a phrase list is no use to the caller: all of it goes.
    SYS_FileClose(f);
    freeList(list);
    // Set last, because SYS_ListRemove inside freeList clears the error word.
    errSetLastError(SYS_ERR_NOMEM);
    return nullptr;
  }
  SYS_DbgMessage(2, "[lang][%s:%d:%s()] ...added %d items.\n", SYS_POS, count);
  SYS_FileClose(f);
  return list;
}

const char* SYS_LangGetPhrase(SYS_List_p list, const char* key) {
  using namespace base::lang;
  errClear();
  if (!list || !key) {
    errSetLastError(SYS_ERR_ARG);
    return nullptr;
  }
  uint32_t crc = keyCrc(key);
  for (SYS_List_p n = list; n; n = n->next) {
    auto* item = static_cast<const SYS_LangItem_t*>(n->data);
    // The first match ends the walk, so for a repeated key the earlier line in the file wins.
    if (item && item->crc == crc) return item->phrase;
  }
  SYS_DbgMessage(2, "[lang][%s:%d:%s()] unknown phrase: '%s'\n", SYS_POS, key);
  // An unknown key comes back as the caller's own pointer with no error set, so it lives only as
  // long as the caller's text.
  return key;
}

int32_t SYS_LangDestroy(SYS_List_p list) {
  errClear();
  if (!list) {
    errSetLastError(SYS_ERR_ARG);
    return -1;
  }
  base::lang::freeList(list);
  return 0;
}
