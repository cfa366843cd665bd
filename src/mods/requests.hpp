#pragma once
// Every request to the two catalogues and the reading of their replies. All calls
// block and run on job threads; none retries, caches or reports progress.
//
// CurseForge requests go to the official API with the user's key, or to a public
// proxy of the same API without any key when the key is blank.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json.hpp"
#include "mods/records.hpp"

namespace ke {

inline constexpr std::uint32_t kCurseForgeGameId = 432;
inline constexpr std::uint32_t kCurseForgeFilePageSize = 50;
inline constexpr std::uint64_t kCurseForgeResultCap = 10000;

Result<SearchPage> search_projects(CatalogSource source, ContentKind kind, SortOrder sort, const SearchQuery &query,
                                   std::string_view curseforge_key);
// Sorted by label.
Result<std::vector<Category>> fetch_categories(CatalogSource source, ContentKind kind, std::string_view curseforge_key);
Result<ProjectPage> project_page(CatalogSource source, std::string_view project_id, std::string_view curseforge_key);
// In reply order. Modrinth takes an id or a slug (kept as each version's project
// id); CurseForge the numeric id as text and answers one page of 50 files.
// Vanilla, like no loader, filters nothing.
Result<std::vector<ModVersion>> project_versions(CatalogSource source, std::string_view project_id,
                                                 std::optional<std::string_view> game_version,
                                                 std::optional<Loader> loader, std::string_view curseforge_key);

// GET / POST (JSON body) on an address built on endpoints::curseforge_api_base.
// The key is trimmed; a blank one sends the request to the proxy without a key.
// "x-api-key" only ever goes to the API host, and such a request follows no
// redirect. A status outside 2xx is "CurseForge -> 403 Forbidden".
Result<Json> curseforge_request(std::string_view url, std::string_view key);
Result<Json> curseforge_post(std::string_view url, const Json &body, std::string_view key);

// The value as compact JSON, percent-encoded.
std::string to_url_component(const Json &value);
// A project id or slug as one percent-encoded path segment; empty, "." and ".."
// are refused (a client would fold "/project/../version" into "/version").
Result<std::string> project_path_segment(std::string_view project_id);

// Days from the date at the start of a catalogue date text ("2024-01-15T…") to
// `today` (days since 1970-01-01); negative for a future date; none when the text
// has no such date.
std::optional<std::int64_t> parse_date_prefix(std::string_view date, std::int64_t today);
// Today's day number in UTC; none for a clock before 1970.
std::optional<std::int64_t> today_day_number();

// A CurseForge HTML description reduced to plain text: tags dropped, line breaks
// for breaks and block ends, "- " for list items, six entities decoded.
std::string curseforge_description_text(std::string_view html);

} // namespace ke
