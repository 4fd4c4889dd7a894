// The effect player's parts as its units share them.
#pragma once

#include <string>

#include "app/qex/qex.h"

namespace app::qex {

// A scene by file name: a copy of the cached record when the name was
// loaded before (sharing its arrays and particle pool), else loaded from the
// data folder and entered into the cache while it has room.
void loadScene(_3DQ_SCENE& scene, const std::string& name);
// Loads one scene file with its textures and particle pool; a file that
// does not load leaves an empty scene.
void loadSceneFile(_3DQ_SCENE& scene, const std::string& path);
// Empties the cache (its scenes stay where they are).
void resetCache();

}  // namespace app::qex
