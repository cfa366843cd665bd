/*
 * Turns a CurseForge loader identifier into a Loader and the version text used elsewhere, dropping
 * a trailing "-<game version>" that some identifiers carry.
 */
#include "import/curseforge_loader.hpp"

#include "core/text.hpp"

namespace ke {

std::string strip_game_version_suffix(std::string_view loader_version, std::string_view game_version) {
  const std::string suffix = "-" + std::string(game_version);
  if (loader_version.ends_with(suffix)) loader_version.remove_suffix(suffix.size());
  return std::string(loader_version);
}

LoaderChoice parse_curseforge_loader_id(std::string_view id, std::string_view game_version) {
  // The identifier is lowered first, so the returned version text is lower case too.
  const std::string lower = text::to_lower(id);
  const std::string_view text = lower;
  auto rest_after = [&](std::string_view word) {
    // The substr is valid because the prefix check just before the call has matched `word`.
    return strip_game_version_suffix(text.substr(word.size()), game_version);
  };
  // "neoforge-" first: it ends in "forge-" too.
  if (text.starts_with("neoforge-")) return {Loader::NeoForge, rest_after("neoforge-")};
  // Only Forge gets the game version prepended: "forge-47.2.0" with "1.20.1" gives
  // "1.20.1-47.2.0".
  if (text.starts_with("forge-")) return {Loader::Forge, std::string(game_version) + "-" + rest_after("forge-")};
  if (text.starts_with("fabric-")) return {Loader::Fabric, rest_after("fabric-")};
  if (text.starts_with("quilt-")) return {Loader::Fabric, ""};
  return {};
}

} // namespace ke
