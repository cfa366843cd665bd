#pragma once
// One instance of another launcher that can become a profile. A plain record: the
// scan makes them, the import window lists them and the import copies one.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "config/profile.hpp"

namespace ke {

// The launcher a candidate comes from; the values order the window's groups.
enum class ImportSource : std::uint8_t { ModrinthApp = 0, CurseForge = 1, LunarClient = 2, PrismMultiMC = 3 };

inline constexpr ImportSource kImportSources[] = {ImportSource::ModrinthApp, ImportSource::CurseForge,
                                                  ImportSource::LunarClient, ImportSource::PrismMultiMC};

// Shown as it stands, untranslated.
constexpr std::string_view import_source_label(ImportSource source) {
  switch (source) {
  case ImportSource::ModrinthApp:
    return "Modrinth App";
  case ImportSource::CurseForge:
    return "CurseForge";
  case ImportSource::LunarClient:
    return "Lunar Client";
  case ImportSource::PrismMultiMC:
    return "Prism / MultiMC";
  }
  return "";
}

struct ImportCandidate {
  // Shown in the list and given to the new profile.
  std::string name;
  ImportSource source = ImportSource::ModrinthApp;
  // Copied into the new game folder (for Prism and MultiMC the instance's game folder).
  std::filesystem::path folder;
  // Lunar Client's per-version mod folder: its jars (and those of its "dependencies")
  // become the mods, and the top-level "mods" of `folder` is left out.
  std::optional<std::filesystem::path> mods_folder;
  // None: detected from the mods on import.
  std::optional<std::string> game_version;
  std::optional<Loader> loader;
  std::string loader_version;
  // Present only when the file existed during the scan.
  std::optional<std::filesystem::path> icon;
  std::uint32_t mod_count = 0;

  bool operator==(const ImportCandidate &) const = default;
};

} // namespace ke
