// Puts the set together: the main pack's entries, the movie pack, the files
// left out and the loose overrides beside the packs.
#include <algorithm>
#include <filesystem>
#include <thread>

#include "base/base.h"
#include "tl/tl.h"
#include "tools/dataset/internal.h"
#include "tools/pack/packwriter.h"

namespace dataset {
namespace {

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

constexpr std::string_view kMoviePack = "vendix.dat", kMainPack = "tiravo.dat", kMusic = "demo.ogg";

// Every entry of the main pack except the music, which is made on a thread
// of its own.
int32_t mainEntriesBesidesMusic(std::vector<std::pair<std::string, Bytes>>& out) {
  auto layers = layerFiles();
  // The loading bar first, then the timeline layers, as the show loads them.
  out.emplace_back("loadbar.ife", bytesOf(layers.at("loadbar.ife")));
  for (auto& [name, text] : layers)
    if (name != "loadbar.ife") out.emplace_back(name, bytesOf(text));
  for (auto& [name, image] : textures()) {
    Bytes tga;
    if (int32_t rc = encodeImage(image, TX_FILTER_TGA, tga); rc != 0) return rc;
    out.emplace_back(name, std::move(tga));
  }
  out.emplace_back("export.dat", exportDat());
  Tunnel tunnel = tunnelData();
  out.emplace_back("tunnel.dat", std::move(tunnel.tunnel));
  out.emplace_back("elements.dat", std::move(tunnel.elements));
  out.emplace_back("vonal.dat", std::move(tunnel.vonal));
  for (auto& [name, text] : dialogFiles()) out.emplace_back(name, bytesOf(text));
  Bytes font;
  if (int32_t rc = packwriter::readFile(fontPath(), font); rc != 0) return rc;
  out.emplace_back(std::string(kFontEntry), std::move(font));
  return 0;
}

int32_t music(Bytes& ogg) { return encodeOgg(musicPcm(), ogg); }

std::string join(const std::string& folder, std::string_view name) { return folder + "/" + std::string(name); }

// A loose file stays in the folder: a plain name, no separator, not "." or
// "..".
bool plainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string_view::npos;
}

}  // namespace

int32_t mainPackEntries(std::vector<std::pair<std::string, Bytes>>& out) {
  out.clear();
  if (int32_t rc = mainEntriesBesidesMusic(out); rc != 0) return rc;
  Bytes ogg;
  if (int32_t rc = music(ogg); rc != 0) return rc;
  out.emplace_back(std::string(kMusic), std::move(ogg));
  return 0;
}

int32_t buildSet(const std::string& folder, const Options& options) {
  for (auto& [name, source] : options.loose)
    if (!plainName(name)) return SYS_ERR_ARG;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return SYS_ERR_CREATE;
  auto wanted = [&](std::string_view name) { return !options.omit.count(std::string(name)); };
  auto looseGenerated = [&](std::string_view name) {
    auto it = options.loose.find(std::string(name));
    return it != options.loose.end() && it->second.empty();
  };
  bool mainPack = wanted(kMainPack);

  // The music takes the longest of the main pack's entries; it is made
  // while the rest of the set is.
  Bytes ogg;
  int32_t musicRc = 0;
  bool needMusic = (mainPack && wanted(kMusic)) || looseGenerated(kMusic);
  std::thread musicThread;
  if (needMusic) musicThread = std::thread([&] { musicRc = music(ogg); });

  std::vector<std::pair<std::string, Bytes>> entries;
  int32_t rc = mainEntriesBesidesMusic(entries);
  Bytes movie;
  if (rc == 0 && wanted(kMoviePack)) rc = buildMovie(movie);
  if (musicThread.joinable()) musicThread.join();
  if (rc == 0) rc = musicRc;
  if (rc != 0) return rc;
  if (needMusic) entries.emplace_back(std::string(kMusic), std::move(ogg));

  // A pack left out must not linger from an earlier build.
  for (std::string_view pack : {kMoviePack, kMainPack})
    if (!wanted(pack)) std::filesystem::remove(join(folder, pack), ec);
  if (wanted(kMoviePack) && (rc = packwriter::writeFile(join(folder, kMoviePack), movie)) != 0) return rc;
  if (mainPack) {
    packwriter::Archive pack;
    for (auto& [name, bytes] : entries)
      if (wanted(name)) pack.add(name, bytes);
    if ((rc = pack.write(join(folder, kMainPack))) != 0) return rc;
  }

  for (auto& [name, source] : options.loose) {
    Bytes bytes;
    if (!source.empty()) {
      if ((rc = packwriter::readFile(source, bytes)) != 0) return rc;
    } else {
      auto it = std::find_if(entries.begin(), entries.end(), [&name = name](auto& e) { return e.first == name; });
      if (it == entries.end()) return SYS_ERR_NOTFOUND;
      bytes = it->second;
    }
    if ((rc = packwriter::writeFile(join(folder, name), bytes)) != 0) return rc;
  }
  return 0;
}

}  // namespace dataset
