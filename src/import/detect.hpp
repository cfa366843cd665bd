#pragma once
// Which game version and loader an instance's mods point to, when its folder does
// not say: the jars' own loader marks and what the catalogues know of them.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "config/profile.hpp"

namespace ke {

// Hashes the folder's jars, lets both catalogues identify them and decides from
// the evidence. Only reads; never fails: nothing found is none.
std::optional<std::pair<std::string, Loader>> detect_version_and_loader(const std::filesystem::path &mods_dir,
                                                                        std::string_view curseforge_key);

struct DetectionTally {
  std::map<Loader, std::uint32_t> loaders;
  std::map<std::string, std::uint32_t> game_versions;
};

// One identified catalogue version: 1 for each game version it lists and at most 1
// for each of Fabric, Forge and NeoForge among its loaders (ASCII case folded).
void count_identified_version(DetectionTally &tally, const std::vector<std::string> &game_versions,
                              const std::vector<std::string> &loaders);

// The most counted release number (ties: the higher version, then the first text
// in byte order) and the most counted loader (ties: Fabric, Forge, NeoForge;
// Fabric when nothing was counted). None without any release number.
std::optional<std::pair<std::string, Loader>> decide_version_and_loader(const DetectionTally &tally);

} // namespace ke
