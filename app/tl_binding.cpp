// The production's binding of the texture loader (see tl_binding.h).
#include "app/tl_binding.h"

#include <string>

#include "app/registry.h"

// Null means the load failed; otherwise the caller must release the bitmap with txFree.
pxBitmap txLoadFile(std::string_view name) { return txLoad(PasStr(name).c_str()); }

// Hands back txSave's result, nonzero when the save failed.
int32_t txSaveFile(uint32_t filter, std::string_view name, pxBitmap bitmap) {
  return txSave(filter, PasStr(name).c_str(), bitmap);
}

void tlUnitInit() { txInit(nullptr); }

void tlUnitDone() {}

// Only registers: txInit waits until tlUnitInit is run.
void tlUnitSetup() {
  SYS_AddInitProc("Texture loader ...", 4, tlUnitInit);
  SYS_AddExitProc("Uninit texture loader ...", 4, tlUnitDone);
}
