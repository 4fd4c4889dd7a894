// The effect player's parts as its units share them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/qex/qex.h"

namespace app::qex {

// Where a project's part files are read from, by the file name the project
// gives each part (the last part of its path).
struct PartFiles {
  // The path of a scene file.
  std::string (*scene)(std::string_view name);
  // The path of a layer file, or none to leave that interface empty (a
  // layer file that cannot be read ends the program).
  std::optional<std::string> (*layers)(std::string_view name);
};
// The player's: every part file in the data folder.
extern const PartFiles kDataFolder;

// Loads the scenes and the layer files of a parsed project, in the order
// the file lists them, into scenes and interfaces (one record for each,
// their textures from the textures folder) and points the project at them.
// Each part is loaded after a loading frame; scenes go through the cache.
// qexLoadProject loads its parts this way from the data folder.
void loadParts(ProjectFile& file, std::vector<_3DQ_SCENE>& scenes, std::vector<ife_interface>& interfaces,
               const PartFiles& files = kDataFolder);
// A scene by file name: a copy of the cached record when the name was
// loaded before (sharing its arrays and particle pool), else loaded from
// path and entered into the cache while it has room.
void loadScene(_3DQ_SCENE& scene, const std::string& name, const std::string& path);
// Loads one scene file with its textures and particle pool; a file that
// does not load leaves an empty scene.
void loadSceneFile(_3DQ_SCENE& scene, const std::string& path);
// Empties the cache (its scenes stay where they are).
void resetCache();

}  // namespace app::qex
