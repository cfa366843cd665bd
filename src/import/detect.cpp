/*
 * Guesses a game version and a loader for a mods folder by tallying votes. Each hashed jar that
 * carries a loader adds one vote for it. Each version that identify_mods returns votes for every
 * game version it lists and for each of the three detected loaders it names.
 * decide_version_and_loader then picks the most-voted parseable game version and the most-voted
 * loader.
 */
#include "import/detect.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "autofix/identify.hpp"
#include "autofix/jars.hpp"
#include "game/versions/versions.hpp"
#include "mods/version_choice.hpp"
#include "profiles/content.hpp"

namespace ke {
namespace {

struct CatalogueLoader {
  Loader loader;
  std::string_view name;
};
// Also the order in which equal counts are decided.
constexpr std::array<CatalogueLoader, 3> kDetectedLoaders = {
    {{Loader::Fabric, "fabric"}, {Loader::Forge, "forge"}, {Loader::NeoForge, "neoforge"}}};

} // namespace

std::optional<std::pair<std::string, Loader>> detect_version_and_loader(const std::filesystem::path &mods_dir,
                                                                        std::string_view curseforge_key) {
  std::error_code ec;
  std::filesystem::directory_iterator listing(mods_dir, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  while (auto name = next_jar_in_dir(listing)) names.push_back(std::move(*name));
  // An unreadable folder or one with no jars returns before any hashing.
  if (names.empty()) return std::nullopt;

  DetectionTally tally;
  const std::vector<JarHash> jars = hash_mods_parallel(mods_dir, names);
  for (const JarHash &jar : jars)
    if (jar.loader) ++tally.loaders[*jar.loader];
  for (const auto &[name, version] : identify_mods(jars, curseforge_key))
    count_identified_version(tally, version.game_versions, version.loaders);
  return decide_version_and_loader(tally);
}

void count_identified_version(DetectionTally &tally, const std::vector<std::string> &game_versions,
                              const std::vector<std::string> &loaders) {
  for (const std::string &v : game_versions) ++tally.game_versions[v];
  for (const CatalogueLoader &l : kDetectedLoaders) {
    // A version that lists both "Fabric" and "fabric" counts once; names outside the three, such
    // as "quilt", add nothing.
    if (std::any_of(loaders.begin(), loaders.end(),
                    [&](const std::string &s) { return equals_ignoring_ascii_case(s, l.name); }))
      ++tally.loaders[l.loader];
  }
}

std::optional<std::pair<std::string, Loader>> decide_version_and_loader(const DetectionTally &tally) {
  const std::string *best = nullptr;
  std::uint32_t best_count = 0;
  GameVersion best_version;
  // Texts come in byte order: a later text wins only with more, or a higher version.
  for (const auto &[text, count] : tally.game_versions) {
    auto parsed = parse_game_version(text);
    if (!parsed) continue;
    // The first parseable text is always taken. Ties go to the higher version: "1.19.4" and
    // "1.20.1" with 3 votes each give "1.20.1".
    if (!best || count > best_count || (count == best_count && *parsed > best_version)) {
      best = &text;
      best_count = count;
      best_version = *parsed;
    }
  }
  // Loader votes alone never decide: without a parseable version the result is none.
  if (!best) return std::nullopt;

  Loader loader = Loader::Fabric;
  std::uint32_t loader_count = 0;
  for (const CatalogueLoader &l : kDetectedLoaders) {
    auto it = tally.loaders.find(l.loader);
    // The strict comparison keeps the earlier entry of kDetectedLoaders on ties, so Forge 2 and
    // NeoForge 2 give Forge. With no loader votes at all, Fabric is kept.
    if (it != tally.loaders.end() && it->second > loader_count) {
      loader = l.loader;
      loader_count = it->second;
    }
  }
  return std::pair{*best, loader};
}

} // namespace ke
