// The production's binding of the texture loader: loading and saving by
// length-prefixed names, and the loader's start in registry slot 4.
#pragma once

#include <cstdint>
#include <string_view>

#include "tl/tl.h"

// txLoad of the name, made null-terminated through the text bridge.
pxBitmap txLoadFile(std::string_view name);
// txSave of the name through the text bridge.
int32_t txSaveFile(uint32_t filter, std::string_view name, pxBitmap bitmap);
// Start procedure of slot 4 ("Texture loader ..."): txInit with the default
// callbacks over the file layer.
void tlUnitInit();
// Stop procedure of slot 4 ("Uninit texture loader ..."): nothing to stop.
void tlUnitDone();
// The unit's part of the process start: registers slot 4.
void tlUnitSetup();
