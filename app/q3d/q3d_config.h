// The scene configuration text: CR LF lines of "camerafov=0.7854" and
// "material(name).key=value" (also object and light), written from a loaded
// scene and read back into one by item name. Every text is cut at 255.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/q3d/q3d_types.h"

// Writes the scene's text: 0, or -1 when the file cannot be created.
int32_t q3dSaveConfig(const _3DQ_SCENE& scene, std::string_view path);
// Applies every line of the file and recomputes maxPassNo: 0, or -1 when the
// file does not open (logged; the scene untouched).
int32_t q3dReadConfig(_3DQ_SCENE& scene, std::string_view path);

// Store one key of the item with that name (item 0 when no item has it;
// nothing when the scene has no item of the kind).
void q3dConfigMaterialKey(std::string_view value, std::string_view key, _3DQ_SCENE& scene,
                          std::string_view item);
void q3dConfigObjectKey(std::string_view value, std::string_view key, _3DQ_SCENE& scene,
                        std::string_view item);
void q3dConfigLightKey(std::string_view value, std::string_view key, _3DQ_SCENE& scene,
                       std::string_view item);

// The last item whose name equals the text, 0 when none does.
int32_t q3dCfgFindMaterial(const _3DQ_SCENE& scene, std::string_view name);
int32_t q3dCfgFindObject(const _3DQ_SCENE& scene, std::string_view name);
int32_t q3dCfgFindLight(const _3DQ_SCENE& scene, std::string_view name);

// Pieces of a line; the views point into it.
std::string_view q3dCfgHead(std::string_view line);      // before the first of "=", "(", "."
std::string_view q3dCfgItemName(std::string_view line);  // between "(" and ")"
std::string_view q3dCfgSubKey(std::string_view line);    // between "." and "="
std::string_view q3dCfgValue(std::string_view line);     // after "="
std::string_view q3dCfgPart1(std::string_view value);    // comma-separated components
std::string_view q3dCfgPart2(std::string_view value);
std::string_view q3dCfgPart3(std::string_view value);

namespace q3d {
// The text q3dSaveConfig writes.
std::string configText(const _3DQ_SCENE& scene);
// q3dReadConfig's work on text in memory.
void readConfigText(_3DQ_SCENE& scene, std::string_view text);
}  // namespace q3d
