/*
 * Decides which loaders a game version supports from its parsed version number, and builds the
 * version chooser's ids and labels from the manifest entries.
 */
#include "profiles/choice.hpp"

#include <algorithm>

namespace ke {

bool loader_available(Loader loader, std::string_view game_version) {
  auto v = parse_game_version(game_version);
  switch (loader) {
  case Loader::Vanilla:
    return true;
  case Loader::Forge:
    // For example "1.0" is refused and "1.1" or "2.0" accepted; an id that does not parse gives no
    // Forge.
    return v && (v->major >= 2 || (v->major == 1 && v->minor >= 1));
  case Loader::Fabric:
    // Fabric is the only loader besides Vanilla offered for an id that does not parse.
    return !v || v->major >= 2 || (v->major == 1 && v->minor >= 3);
  case Loader::NeoForge:
    // "1.20.1" and "1.21" pass, while "1.19.4" and "1.20.0" do not.
    return v && (v->major >= 2 || (v->major == 1 && (v->minor > 20 || (v->minor == 20 && v->patch >= 1))));
  }
  // Reached only for a value outside the listed loaders.
  return false;
}

std::vector<std::string> release_version_ids(const std::vector<VersionEntry> &versions, bool show_snapshots) {
  std::vector<std::string> ids;
  for (const VersionEntry &entry : versions)
    if (entry.type == "release" || (show_snapshots && entry.type == "snapshot")) ids.push_back(entry.id);
  return ids;
}

std::vector<std::string> version_choices(const std::vector<VersionEntry> &versions, bool show_snapshots) {
  std::vector<std::string> ids = release_version_ids(versions, show_snapshots);
  for (std::string_view always : {"1.8.9", "26.3"})
    if (std::ranges::find(ids, always) == ids.end()) ids.emplace_back(always);
  return ids;
}

std::string version_label(std::string_view id) {
  if (id == "1.8.9") return std::string(id) + "  \u2694 PvP";
  if (id == "26.3") return std::string(id) + "  \u2605";
  return std::string(id);
}

} // namespace ke
