// Language files: key = "phrase" lines loaded from the program's folder into
// a list of phrases, looked up by the CRC-32 of their key.
#pragma once

#include <cstdint>

#include "base/sys_str.h"

// One phrase of a language file; the list's node data points to it.
struct SYS_LangItem_t {
  uint32_t crc;  // CRC-32 of the key
  char* key;
  char* phrase;
};

// A new list of the file's phrases in file order (the caller owns it), or
// null: error 1 when the file is missing, 2 when it cannot be opened, 5 out of
// memory; null with no error for a file without phrase lines.
SYS_List_p SYS_LangSetFile(const char* name);
// The phrase of the first item whose key has the CRC-32 of key; the key itself
// when none has. Null with error 10 for a null list or key.
const char* SYS_LangGetPhrase(SYS_List_p list, const char* key);
int32_t SYS_LangDestroy(SYS_List_p list);
