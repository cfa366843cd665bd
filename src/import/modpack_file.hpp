#pragma once
// A modpack file chosen by the user, or fetched from the catalogue, as a new
// profile: Modrinth packs (.mrpack) through the pack installer, CurseForge modpack
// zips here, with their files resolved through the CurseForge API.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "mods/mrpack.hpp"
#include "net/net.hpp"

namespace ke {

struct ModpackImport {
  Profile profile;
  // Pack files the user must fetch by hand: a file name, or "project P, file F"
  // when the catalogue did not name the file.
  std::vector<std::string> manual;
};

// Makes the profile and fills its game folder; the profile is neither saved nor
// announced. Refused packs (no archive, unknown format, no game version, an
// unknown loader) fail before the game folder exists; any later failure removes it.
Result<ModpackImport> import_modpack_file(const std::filesystem::path &file, std::string_view curseforge_key,
                                          const FractionProgress &progress,
                                          std::uint64_t max_overrides_bytes = kMaxOverridesBytes);

// The notice line naming the files to fetch by hand ("import.manual").
std::string manual_files_line(const std::vector<std::string> &manual);

// The first object of a manifest's "modLoaders" whose "primary" is true, or null.
const Json *primary_mod_loader(const Json &mod_loaders);

} // namespace ke
