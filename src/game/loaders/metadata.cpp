/*
 * Lists the loader versions available for a game version. Fabric versions come from a JSON answer.
 * Forge and NeoForge versions come from a Maven metadata document, filtered by a version prefix
 * and sorted newest first. The text and document readers make no requests; only
 * parse_maven_versions and the Fabric branch of list_loader_versions fetch anything.
 */
#include "game/loaders/loaders.hpp"
#include "game/versions/versions.hpp"
#include "net/net.hpp"

namespace ke {
namespace {

// An all-whitespace text gives an empty view.
std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(space);
  return text.substr(first, last - first + 1);
}

std::vector<std::string> keep_prefixed(std::vector<std::string> versions, std::string_view prefix) {
  std::erase_if(versions, [&](const std::string &v) { return !v.starts_with(prefix); });
  return versions;
}

} // namespace

// The trailing dot keeps "20.4." from matching "20.40." versions.
std::optional<std::string> neoforge_version_prefix(std::string_view game_version) {
  auto v = parse_game_version(game_version);
  if (!v) return std::nullopt;
  if (v->major == 1) return std::to_string(v->minor) + "." + std::to_string(v->patch) + ".";
  return std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch) + ".";
}

std::vector<std::string> maven_versions_from_text(std::string_view xml) {
  constexpr std::string_view open = "<version>";
  constexpr std::string_view close = "</version>";
  std::vector<std::string> versions;
  // Each piece runs from one opening tag to the next and is then cut at its first closing tag, so
  // an unclosed element still yields its trimmed text.
  auto at = xml.find(open);
  while (at != std::string_view::npos) {
    auto start = at + open.size();
    auto next = xml.find(open, start);
    auto piece = xml.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    piece = piece.substr(0, piece.find(close));
    versions.emplace_back(trim_ascii_space(piece));
    at = next;
  }
  return versions;
}

std::vector<std::string> fabric_versions_from_json(const Json &answer) {
  std::vector<std::string> versions;
  if (!answer.is_array()) return versions;
  // Elements without a string at /loader/version are skipped silently.
  static const Json::json_pointer version_at("/loader/version");
  for (const auto &element : answer) {
    if (!element.contains(version_at)) continue;
    const auto &v = element.at(version_at);
    if (v.is_string()) versions.push_back(v.get<std::string>());
  }
  return versions;
}

Result<std::vector<std::string>> parse_maven_versions(const std::string &url) {
  auto body = get_bytes(url);
  if (!body) return fail(std::move(body.error()));
  return maven_versions_from_text(*body);
}

Result<std::vector<std::string>> list_loader_versions(Loader loader, std::string_view game_version) {
  switch (loader) {
  case Loader::Vanilla:
    return std::vector<std::string>{};
  case Loader::Fabric: {
    auto answer = get_json(fabric_versions_url(game_version));
    if (!answer) return fail(std::move(answer.error()));
    return fabric_versions_from_json(*answer);
  }
  case Loader::Forge: {
    auto all = parse_maven_versions(maven_metadata_url(Loader::Forge));
    if (!all) return all;
    // Forge versions start with the game version and a dash, as in "1.20.1-47.2.0". The dash keeps
    // a "1.20" request from taking "1.20.1" versions.
    auto kept = keep_prefixed(std::move(*all), std::string(game_version) + "-");
    sort_newest_first(kept);
    return kept;
  }
  case Loader::NeoForge: {
    auto prefix = neoforge_version_prefix(game_version);
    // An id that does not parse gives an empty list, with no request and no error.
    if (!prefix) return std::vector<std::string>{};
    auto all = parse_maven_versions(maven_metadata_url(Loader::NeoForge));
    if (!all) return all;
    auto kept = keep_prefixed(std::move(*all), *prefix);
    sort_newest_first(kept);
    return kept;
  }
  }
  return std::vector<std::string>{};
}

std::vector<std::string> loader_versions_or_empty(Loader loader, std::string_view game_version) {
  // The job never fails: the editor shows an empty list for both causes.
  auto listed = list_loader_versions(loader, game_version);
  return listed ? std::move(*listed) : std::vector<std::string>{};
}

} // namespace ke
