#include "import/detect.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "game/versions/versions.hpp"

namespace ke {
namespace {

struct CatalogueLoader {
  Loader loader;
  std::string_view name;
};
// Also the order in which equal counts are decided.
constexpr std::array<CatalogueLoader, 3> kDetectedLoaders = {
    {{Loader::Fabric, "fabric"}, {Loader::Forge, "forge"}, {Loader::NeoForge, "neoforge"}}};

bool equals_ascii_folded(std::string_view text, std::string_view lower) {
  return std::equal(text.begin(), text.end(), lower.begin(), lower.end(),
                    [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

} // namespace

void count_identified_version(DetectionTally &tally, const std::vector<std::string> &game_versions,
                              const std::vector<std::string> &loaders) {
  for (const std::string &v : game_versions) ++tally.game_versions[v];
  for (const CatalogueLoader &l : kDetectedLoaders) {
    if (std::any_of(loaders.begin(), loaders.end(),
                    [&](const std::string &s) { return equals_ascii_folded(s, l.name); }))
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
    if (!best || count > best_count || (count == best_count && *parsed > best_version)) {
      best = &text;
      best_count = count;
      best_version = *parsed;
    }
  }
  if (!best) return std::nullopt;

  Loader loader = Loader::Fabric;
  std::uint32_t loader_count = 0;
  for (const CatalogueLoader &l : kDetectedLoaders) {
    auto it = tally.loaders.find(l.loader);
    if (it != tally.loaders.end() && it->second > loader_count) {
      loader = l.loader;
      loader_count = it->second;
    }
  }
  return std::pair{*best, loader};
}

} // namespace ke
