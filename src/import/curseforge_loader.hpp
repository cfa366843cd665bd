#pragma once
// The CurseForge app's loader identifiers ("forge-47.2.0", "fabric-0.15.11-1.20.1"),
// as its modpack manifests and its instances write them.

#include <string>
#include <string_view>

#include "config/profile.hpp"

namespace ke {

// The loader version without one trailing "-<game version>"; unchanged otherwise.
// With an empty game version a single trailing "-" goes.
std::string strip_game_version_suffix(std::string_view loader_version, std::string_view game_version);

struct LoaderChoice {
  Loader loader = Loader::Vanilla;
  std::string version;
  bool operator==(const LoaderChoice &) const = default;
};

// NeoForge, Forge (its version prefixed with "<game version>-") or Fabric by the
// identifier's leading word in any letter case; Quilt counts as Fabric without a
// version; anything else (also an empty identifier) is Vanilla with no version.
LoaderChoice parse_curseforge_loader_id(std::string_view id, std::string_view game_version);

} // namespace ke
