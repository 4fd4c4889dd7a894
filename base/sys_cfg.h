// The option store (the words of the command line) and the settings files
// (tables of named variables read from and written to name = "value" text).
//
// Who owns what:
// - SYS_CfgAdd and SYS_CfgAddArgs store copies of the words; the caller's
//   own words stay the caller's.
// - A text option (SYS_CfgGet with SYS_CFG_TEXT, SYS_CfgText) is the store's
//   own word: the caller never releases it, and it is valid until
//   SYS_CfgDone releases every word.
// - SYS_CfgLoad gives a text variable (SYS_CFG_T_TEXT) a new tracked copy of
//   the value for each line that sets it. It never releases the text the
//   variable held before the load (a literal default, or the caller's own
//   block). A copy that a later line of the same load replaces is released
//   by that line (when the variable still holds it), so one load leaves one
//   copy per variable, the last line's, which is the caller's to release
//   with SYS_MEM_FREE.
// - A SYS_CFG_T_FUNC callback is called with the load's own text of the
//   value, valid during the call only. A pointer it keeps until a later line
//   (its argument, or a text variable's copy) may be released by then: a
//   callback copies what it keeps.
// - SYS_CfgSave only reads the variables.
#pragma once

#include <cstdint>

// Query types of SYS_CfgGet.
enum : int32_t { SYS_CFG_FLAG = 0, SYS_CFG_TEXT = 1, SYS_CFG_INT = 2, SYS_CFG_REAL = 3 };

int32_t SYS_CfgAdd(const char* word);
int32_t SYS_CfgAddArgs(int32_t count, const char* const* words);
// Pointer-sized, so that a text option (type 1) survives as a pointer.
intptr_t SYS_CfgGet(const char* name, int32_t type);
int32_t SYS_CfgDone();

// Typed conveniences over SYS_CfgGet.
inline bool SYS_CfgFlag(const char* name) { return SYS_CfgGet(name, SYS_CFG_FLAG) == 1; }
inline const char* SYS_CfgText(const char* name) {
  return reinterpret_cast<const char*>(SYS_CfgGet(name, SYS_CFG_TEXT));
}

// Settings-file variable types.
enum : int32_t { SYS_CFG_T_BOOL = 0, SYS_CFG_T_TEXT = 1, SYS_CFG_T_INT = 2, SYS_CFG_T_REAL = 3, SYS_CFG_T_FUNC = 4 };

struct SYS_CFG_t {
  const char* name;
  void* variable;     // the variable, or a void(*)(const char*) for type 4
  int32_t type;
  int32_t* condition; // must point to nonzero for the entry to be written; null: always
};
using SYS_PCFG_t = SYS_CFG_t*;
using SYS_CfgFunc_t = void (*)(const char* value);

int32_t SYS_CfgLoad(const char* path, SYS_PCFG_t table);
int32_t SYS_CfgSave(const char* path, SYS_PCFG_t table);
