// Fuzzes archive mounting and entry reading: the input, held in a memory
// file, is mounted, and every entry is opened and read by line and by block.
#include <sys/stat.h>

#include <string>

#include "base/base.h"
#include "base_memfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzmem::MemFile input(data, size);
  if (!input.ok()) return 0;
  const std::string path = input.path();
  if (SYS_FilePackOpen(path.c_str()) == 0) {
    if (const SYS_Pack_t* pack = base::packByPath(path)) {
      char line[64];
      char buf[256];
      for (int32_t i = 0; i < pack->count && i < 64; ++i) {
        // A name that is also a loose path (say "/dev/zero") would be served
        // by the regular handler; only packed entries are under test here.
        std::string sys = pack->entries[i].name;
        for (char& c : sys)
          if (c == '\\') c = '/';
        struct stat st;
        if (stat(sys.c_str(), &st) == 0) continue;
        SYS_File_p f = SYS_FileOpen(pack->entries[i].name, 0);
        if (!f) continue;
        SYS_FileGetStr(f, line, sizeof line);
        SYS_FileSeek(f, 3);
        while (SYS_FileRead(f, buf, sizeof buf) > 0) {
        }
        SYS_FileClose(f);
      }
    }
  }
  base::testing::fileReset();
  return 0;
}
