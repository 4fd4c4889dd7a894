// Fuzzes the settings-file reader: the input, held in a memory file, is
// loaded into a table with one variable of every kind.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/base.h"
#include "base_memfile.h"

namespace {
size_t gSink = 0;
void onValue(const char* value) { gSink += std::strlen(value); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzmem::MemFile input(data, size);
  if (!input.ok()) return 0;
  int32_t flag = 0, number = 0;
  float real = 0;
  char* text = nullptr;
  SYS_CFG_t table[] = {
      {"flag", &flag, SYS_CFG_T_BOOL, nullptr},
      {"number", &number, SYS_CFG_T_INT, nullptr},
      {"real", &real, SYS_CFG_T_REAL, nullptr},
      {"text", &text, SYS_CFG_T_TEXT, nullptr},
      {"call", reinterpret_cast<void*>(&onValue), SYS_CFG_T_FUNC, nullptr},
      {nullptr, nullptr, 0, nullptr},
  };
  // A load keeps one copy of a text variable, the last line's: it releases
  // the copies of earlier lines itself, but never the value the variable
  // held before the load (it may be a literal default), so that last copy
  // is released here.
  SYS_CfgLoad(input.path().c_str(), table);
  if (text) gSink += std::strlen(text);
  SYS_MEM_FREE(text);
  return 0;
}
