// Fuzzes the language-file reader: the input, held in a memory file, is read
// as the program's language file and every phrase is looked up by its key.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/base.h"
#include "base_memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzmem::MemFile input(data, size);
  if (!input.ok()) return 0;
  // The language file is named relative to the program's folder.
  const std::string program = input.folder() + "/program";
  base::testing::programPathOverride(program.c_str());
  size_t sink = 0;
  if (SYS_List_p list = SYS_LangSetFile(input.name().c_str())) {
    for (SYS_List_p n = list; n; n = n->next) {
      auto* item = static_cast<const SYS_LangItem_t*>(n->data);
      if (const char* phrase = SYS_LangGetPhrase(list, item->key)) sink += std::strlen(phrase);
    }
    SYS_LangDestroy(list);
  }
  return sink == size_t(-1);
}
