/*
 * Decides which catalogue versions fit a game version and loader, and picks one of them.
 * is_version_compatible checks the exact game version first, then the loader names, and only for
 * CurseForge lets a file with no mod-loader word through. pick_best_version makes one pass and
 * keeps a pointer to the best candidate so far, ranking by stability_rank and then by the date
 * text.
 */
#include "mods/version_choice.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace ke {
namespace {

// Matched by whole lower-cased words, not substrings. Any other CurseForge entry, such as a label,
// does not count as a loader.
constexpr std::array<std::string_view, 4> kModLoaderWords = {"neoforge", "fabric", "forge", "quilt"};

// The catalogues' word for the loader; a Vanilla build is listed as "minecraft".
std::string_view catalogue_loader_name(Loader loader) {
  return loader == Loader::Vanilla ? std::string_view("minecraft") : modrinth_loader_word(loader);
}

} // namespace

int stability_rank(std::string_view version_type) {
  if (version_type == "release" || version_type.empty()) return 0;
  if (version_type == "beta") return 1;
  return 2;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // ranges::equal is false when the lengths differ, so "Fabric" and "fabric " never match.
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

bool is_version_compatible(const ModVersion &version, std::string_view game_version, Loader loader) {
  if (std::ranges::find(version.game_versions, game_version) == version.game_versions.end()) return false;
  const std::string_view wanted = catalogue_loader_name(loader);
  if (std::ranges::any_of(version.loaders, [&](const std::string &l) { return equals_ignoring_ascii_case(l, wanted); }))
    return true;
  // A Modrinth version with no matching loader is always refused.
  if (version.source != CatalogSource::CurseForge) return false;
  // CurseForge lists labels beside loaders: a file naming no mod loader fits any.
  return std::ranges::none_of(version.loaders, [](const std::string &l) {
    // Example: loaders {"Client"} name no mod loader and fit a Fabric profile; loaders {"Forge"}
    // do not.
    return std::ranges::find(kModLoaderWords, text::to_lower(l)) != kModLoaderWords.end();
  });
}

const ModVersion *pick_best_version(std::span<const ModVersion> versions, std::string_view game_version, Loader loader,
                                    std::optional<std::string_view> newer_than) {
  const ModVersion *best = nullptr;
  for (const ModVersion &candidate : versions) {
    if (!candidate.url || candidate.url->empty()) continue;
    // Dates compare as text and the test is strict, so a version dated exactly `newer_than` is
    // skipped.
    if (newer_than && !(std::string_view(candidate.date) > *newer_than)) continue;
    if (!is_version_compatible(candidate, game_version, loader)) continue;
    if (!best) {
      best = &candidate;
      continue;
    }
    const int rank = stability_rank(candidate.version_type), best_rank = stability_rank(best->version_type);
    // Example: a release dated 2024-01-01 beats a beta dated 2024-05-01 because rank 0 < 1. With
    // equal rank and equal date, the strict > keeps the earlier one.
    if (rank < best_rank || (rank == best_rank && candidate.date > best->date)) best = &candidate;
  }
  return best;
}

} // namespace ke
