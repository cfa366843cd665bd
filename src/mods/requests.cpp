/*
 * Builds catalogue request addresses, sends the requests and reads the replies into records with
 * the readers. Modrinth requests go through get_json. CurseForge requests go through
 * curseforge_request or curseforge_post, which both feed curseforge_send, where the key decides
 * between the API host and the proxy. The public entry points that take a project id first turn it
 * into a path segment with project_path_segment, then branch on the catalogue source. The
 * remaining helpers do day arithmetic for the age of a date and convert CurseForge's description
 * HTML to text.
 */
#include "mods/requests.hpp"

#include <algorithm>
#include <chrono>

#include "core/text.hpp"
#include "mods/readers.hpp"
#include "net/endpoints.hpp"
#include "net/net.hpp"

namespace ke {
namespace {

std::string modrinth_base() { return std::string(endpoints::modrinth_api_base); }
std::string curseforge_base() { return std::string(endpoints::curseforge_api_base); }

// A missing loader and Vanilla both give the empty word, which callers read as no loader filter.
std::string_view filtering_loader(std::optional<Loader> loader) {
  return loader ? modrinth_loader_word(*loader) : std::string_view();
}

// The host of an https address, lower-cased; empty when it has none.
std::string host_of(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  // The scheme is compared without regard to case. Any other scheme, plain http included, gives no
  // host here, so it never matches the API host.
  if (url.size() < scheme.size() || text::to_lower(url.substr(0, scheme.size())) != scheme) return {};
  url.remove_prefix(scheme.size());
  // The authority ends at the first "/", "?" or "#". Any user info up to the last "@" and any port
  // after ":" are then removed before lowercasing.
  url = url.substr(0, url.find_first_of("/?#"));
  if (auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
  if (auto colon = url.find(':'); colon != std::string_view::npos) url = url.substr(0, colon);
  return text::to_lower(url);
}

// An unsigned decimal number with an optional leading "+".
std::optional<std::uint64_t> read_unsigned(std::string_view text) {
  // "+12" gives 12, while "", "+", "-3" and "1a" give none.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // value * 10 + digit would pass UINT64_MAX exactly when value > (UINT64_MAX - digit) / 10, so
    // overflowing text gives none instead of wrapping.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<std::int64_t> read_signed(std::string_view text) {
  bool negative = false;
  if (text.starts_with('-') || text.starts_with('+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // A date's pieces fit easily; anything longer than the ten bytes cannot occur.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) {
  // Years are counted from March, which puts February last in each year. For the epoch itself: y
  // becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4 × 146097 + 135080 − 719468 = 0.
  y -= m <= 2 ? 1 : 0;
  // Floors the division for negative years, so a year before 0 falls into the era below it instead
  // of being rounded toward zero.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

Result<Json> curseforge_send(HttpRequest request, std::string_view key) {
  // An empty or whitespace-only key sends the request to the proxy base instead of the API base;
  // only the first occurrence of the base in the address is replaced.
  const std::string_view trimmed = text::trim_unicode_space(key);
  if (trimmed.empty()) {
    if (auto at = request.url.find(endpoints::curseforge_api_base); at != std::string::npos)
      request.url.replace(at, endpoints::curseforge_api_base.size(), endpoints::curseforge_proxy_base);
  } else if (host_of(request.url) == endpoints::curseforge_api_host) {
    request.headers.emplace_back("x-api-key", std::string(trimmed));
    request.follow_redirects = false;
  }
  request.headers.emplace_back("Accept", "application/json");

  CappedBody body;
  // on_head accepts only 2xx statuses, and on_chunk passes on whatever body.append returns for
  // each chunk.
  BodySink sink{
      .on_head = [](long status, const HttpHeaders &) { return status >= 200 && status <= 299; },
      .on_chunk = [&](std::string_view chunk) { return body.append(chunk); },
  };
  StreamOutcome outcome = http_client().stream(request, sink);
  // The checks run in this order: cancellation, the size cap, no reply at all, a non-2xx status,
  // then any other error. Because the status is tested before outcome.error, a reply refused in
  // on_head is reported by its status.
  if (outcome.cancelled) return fail(Error::cancelled());
  if (body.too_large) return fail(body_too_large_text(body.max_bytes));
  if (!outcome.got_reply()) return fail(outcome.error ? std::move(*outcome.error) : Error::msg("no reply"));
  if (outcome.status < 200 || outcome.status > 299) return fail("CurseForge -> " + status_text(outcome.status));
  if (outcome.error) return fail(std::move(*outcome.error));
  // When a key appears more than once in the reply, its last value is kept.
  return parse_json(body.bytes, DuplicateKeys::LastWins);
}

std::string modrinth_search_address(ContentKind kind, SortOrder sort, const SearchQuery &query) {
  Json facets = Json::array();
  // Each condition is its own inner array. The project type is always present, followed by the
  // game version, the loader (only for mods and modpacks with a non-Vanilla loader), and one entry
  // per category.
  facets.push_back(Json::array({"project_type:" + std::string(modrinth_project_type(kind))}));
  if (query.game_version) facets.push_back(Json::array({"versions:" + *query.game_version}));
  if (takes_loader_filter(kind) && !modrinth_loader_word(query.loader).empty())
    facets.push_back(Json::array({"categories:" + std::string(modrinth_loader_word(query.loader))}));
  for (const std::string &category : query.categories) facets.push_back(Json::array({"categories:" + category}));
  // Page n starts at offset n × kSearchPageSize, so page 2 starts at 40. The text is
  // percent-encoded, and the facets are sent as percent-encoded compact JSON.
  return modrinth_base() + "/search?limit=" + std::to_string(kSearchPageSize) +
         "&offset=" + std::to_string(query.page * kSearchPageSize) +
         "&index=" + std::string(modrinth_sort_index(sort)) + "&query=" + text::percent_encode(query.text) +
         "&facets=" + to_url_component(facets);
}

// CurseForge also pages by result index (page 2 gives index 40), and this address always asks for
// descending order.
std::string curseforge_search_address(ContentKind kind, SortOrder sort, const SearchQuery &query) {
  std::string url = curseforge_base() + "/mods/search?gameId=" + std::to_string(kCurseForgeGameId) +
                    "&classId=" + std::to_string(curseforge_class_id(kind)) +
                    "&pageSize=" + std::to_string(kSearchPageSize) +
                    "&index=" + std::to_string(query.page * kSearchPageSize) +
                    "&sortField=" + std::to_string(curseforge_sort_field(sort)) +
                    "&sortOrder=desc&searchFilter=" + text::percent_encode(query.text);
  if (query.game_version) url += "&gameVersion=" + text::percent_encode(*query.game_version);
  if (takes_loader_filter(kind) && curseforge_loader_type(query.loader) != 0)
    url += "&modLoaderType=" + std::to_string(curseforge_loader_type(query.loader));
  if (!query.categories.empty()) {
    Json ids = Json::array();
    // Category ids must be plain decimal numbers, and any other id is dropped without error. If
    // every id is dropped, an empty array is still sent.
    for (const std::string &category : query.categories)
      if (auto id = read_unsigned(category)) ids.push_back(*id);
    url += "&categoryIds=" + to_url_component(ids);
  }
  return url;
}

std::vector<std::pair<std::string, std::string>>
links_of(const Json &value, std::string_view prefix,
         std::initializer_list<std::pair<const char *, const char *>> named) {
  std::vector<std::pair<std::string, std::string>> links;
  for (const auto &[member, label] : named) {
    // The pointer is prefix followed by the member name, such as "/data/links/sourceUrl". A
    // missing or empty address adds no link, and links keep the order of named.
    auto address = json_pointer_str(value, std::string(prefix) + member);
    if (address && !address->empty()) links.emplace_back(label, std::move(*address));
  }
  return links;
}

Result<ProjectPage> modrinth_project_page(const std::string &segment) {
  auto reply = get_json(modrinth_base() + "/project/" + segment);
  if (!reply) return fail(std::move(reply.error()));
  ProjectPage page;
  page.links =
      links_of(*reply, "/",
               {{"source_url", "Source"}, {"issues_url", "Issues"}, {"wiki_url", "Wiki"}, {"discord_url", "Discord"}});
  page.body = json_str(*reply, "body");
  if (const Json *gallery = json_array(*reply, "gallery"))
    for (const Json &image : *gallery)
      if (std::string url = json_str(image, "url"); !url.empty()) page.gallery.push_back(std::move(url));
  // A missing license leaves the text empty.
  page.license = json_pointer_str(*reply, "/license/id").value_or("");
  return page;
}

Result<ProjectPage> curseforge_project_page(const std::string &segment, std::string_view key) {
  // The description is fetched first, then the project. A failure of either fails the whole page.
  auto description = curseforge_request(curseforge_base() + "/mods/" + segment + "/description", key);
  if (!description) return fail(std::move(description.error()));
  auto mod = curseforge_request(curseforge_base() + "/mods/" + segment, key);
  if (!mod) return fail(std::move(mod.error()));
  ProjectPage page;
  page.links = links_of(*mod, "/data/links/", {{"sourceUrl", "Source"}, {"issuesUrl", "Issues"}, {"wikiUrl", "Wiki"}});
  // Screenshots are read only under the data object. An entry without a url still adds an empty
  // string here, unlike the Modrinth gallery.
  const Json *data = mod->is_object() && mod->contains("data") ? &mod->at("data") : nullptr;
  if (const Json *shots = data ? json_array(*data, "screenshots") : nullptr)
    for (const Json &shot : *shots) page.gallery.push_back(json_str(shot, "url"));
  // The description reply's data string is HTML and is converted to plain text. No license is set
  // for CurseForge pages.
  page.body = curseforge_description_text(json_str(*description, "data"));
  return page;
}

} // namespace

std::string to_url_component(const Json &value) { return text::percent_encode(to_compact(value)); }

Result<std::string> project_path_segment(std::string_view project_id) {
  // As path segments, "." and ".." would resolve to the current or parent path, so they are
  // refused before encoding, as is the empty id.
  if (project_id.empty() || project_id == "." || project_id == "..") return fail("invalid project id");
  return text::percent_encode(project_id);
}

Result<Json> curseforge_request(std::string_view url, std::string_view key) {
  return curseforge_send(HttpRequest{.method = "GET", .url = std::string(url)}, key);
}

Result<Json> curseforge_post(std::string_view url, const Json &body, std::string_view key) {
  // Every POST to the catalogue only looks things up: safe to send twice.
  return curseforge_send(HttpRequest{.method = "POST",
                                     .url = std::string(url),
                                     .headers = {{"Content-Type", "application/json"}},
                                     .body = to_compact(body),
                                     .repeatable = true},
                         key);
}

Result<SearchPage> search_projects(CatalogSource source, ContentKind kind, SortOrder sort, const SearchQuery &query,
                                   std::string_view curseforge_key) {
  SearchPage page;
  if (source == CatalogSource::Modrinth) {
    auto reply = get_json(modrinth_search_address(kind, sort, query));
    if (!reply) return fail(std::move(reply.error()));
    page.total = json_count(*reply, "total_hits");
    if (const Json *hits = json_array(*reply, "hits"))
      for (const Json &hit : *hits) page.hits.push_back(parse_modrinth_hit(hit, kind));
    return page;
  }
  auto reply = curseforge_request(curseforge_search_address(kind, sort, query), curseforge_key);
  if (!reply) return fail(std::move(reply.error()));
  const Json *pagination = reply->is_object() && reply->contains("pagination") ? &reply->at("pagination") : nullptr;
  // A missing pagination object gives a total of 0, and any other total is capped at
  // kCurseForgeResultCap.
  page.total = std::min(pagination ? json_count(*pagination, "totalCount") : 0, kCurseForgeResultCap);
  if (const Json *hits = json_array(*reply, "data"))
    for (const Json &hit : *hits) page.hits.push_back(parse_curseforge_hit(hit));
  return page;
}

Result<std::vector<Category>> fetch_categories(CatalogSource source, ContentKind kind,
                                               std::string_view curseforge_key) {
  std::vector<Category> categories;
  if (source == CatalogSource::Modrinth) {
    auto reply = get_json(modrinth_base() + "/tag/category");
    if (!reply) return fail(std::move(reply.error()));
    if (reply->is_array()) {
      for (const Json &element : *reply) {
        // Only entries of the searched project type under the "categories" header are kept;
        // entries under other headers are skipped.
        if (json_str(element, "project_type") != modrinth_project_type(kind) ||
            json_str(element, "header") != "categories")
          continue;
        Category category{json_str(element, "name"), json_str(element, "name")};
        // The name serves as both id and label. In the label, hyphens become spaces and a
        // lowercase ASCII first letter is uppercased, so "game-mechanics" becomes "Game
        // mechanics".
        std::ranges::replace(category.label, '-', ' ');
        if (!category.label.empty() && category.label.front() >= 'a' && category.label.front() <= 'z')
          category.label.front() = static_cast<char>(category.label.front() - 'a' + 'A');
        categories.push_back(std::move(category));
      }
    }
  } else {
    const std::uint32_t class_id = curseforge_class_id(kind);
    auto reply = curseforge_request(curseforge_base() + "/categories?gameId=" + std::to_string(kCurseForgeGameId) +
                                        "&classId=" + std::to_string(class_id),
                                    curseforge_key);
    if (!reply) return fail(std::move(reply.error()));
    if (const Json *data = json_array(*reply, "data")) {
      for (const Json &element : *data) {
        // Only direct children of the class are kept; an entry whose parent is another category is
        // skipped.
        if (!json_integer_equals(element, "parentCategoryId", class_id)) continue;
        // A missing id becomes "0".
        categories.push_back({std::to_string(json_uint(element, "id").value_or(0)), json_str(element, "name")});
      }
    }
  }
  // A stable sort on label, so categories with equal labels keep the catalogue's order.
  std::ranges::stable_sort(categories, {}, &Category::label);
  return categories;
}

Result<ProjectPage> project_page(CatalogSource source, std::string_view project_id, std::string_view curseforge_key) {
  auto segment = project_path_segment(project_id);
  if (!segment) return fail(std::move(segment.error()));
  return source == CatalogSource::Modrinth ? modrinth_project_page(*segment)
                                           : curseforge_project_page(*segment, curseforge_key);
}

Result<std::vector<ModVersion>> project_versions(CatalogSource source, std::string_view project_id,
                                                 std::optional<std::string_view> game_version,
                                                 std::optional<Loader> loader, std::string_view curseforge_key) {
  auto segment = project_path_segment(project_id);
  if (!segment) return fail(std::move(segment.error()));
  // The word is non-empty only when loader is set and is not Vanilla, which is why *loader is read
  // without a check further down.
  const std::string_view loader_word = filtering_loader(loader);
  std::vector<ModVersion> versions;
  if (source == CatalogSource::Modrinth) {
    std::string url = modrinth_base() + "/project/" + *segment + "/version?";
    // The "?" or "&" separator is left at the end of the address when the filter after it is
    // absent.
    if (!loader_word.empty()) url += "loaders=" + to_url_component(Json::array({std::string(loader_word)})) + "&";
    if (game_version) url += "game_versions=" + to_url_component(Json::array({std::string(*game_version)}));
    auto reply = get_json(url);
    if (!reply) return fail(std::move(reply.error()));
    if (reply->is_array()) {
      for (const Json &element : *reply) {
        if (auto version = parse_modrinth_version(element)) {
          // The asked-for id replaces whatever the reply held, so every returned version carries
          // it. Versions without files have already been dropped by parse_modrinth_version.
          version->project_id = std::string(project_id);
          versions.push_back(std::move(*version));
        }
      }
    }
    return versions;
  }
  std::string url =
      curseforge_base() + "/mods/" + *segment + "/files?pageSize=" + std::to_string(kCurseForgeFilePageSize);
  if (game_version) url += "&gameVersion=" + text::percent_encode(*game_version);
  if (!loader_word.empty()) url += "&modLoaderType=" + std::to_string(curseforge_loader_type(*loader));
  auto reply = curseforge_request(url, curseforge_key);
  if (!reply) return fail(std::move(reply.error()));
  if (const Json *files = json_array(*reply, "data"))
    for (const Json &file : *files) versions.push_back(parse_curseforge_file(project_id, file));
  return versions;
}

std::optional<std::int64_t> parse_date_prefix(std::string_view date, std::int64_t today) {
  // Only the first ten bytes are read as year-month-day; any time or zone after them is ignored.
  if (date.size() < 10) return std::nullopt;
  // A UTF-8 continuation byte at position 10 means the first ten bytes end partway through a
  // character, so the date is refused.
  if (date.size() > 10 && (static_cast<unsigned char>(date[10]) & 0xC0) == 0x80) return std::nullopt;
  const auto pieces = text::split(date.substr(0, 10), '-');
  if (pieces.size() < 3) return std::nullopt;
  auto year = read_signed(pieces[0]);
  auto month = read_signed(pieces[1]);
  auto day = read_signed(pieces[2]);
  if (!year || !month || !day) return std::nullopt;
  // The result is the date's age in days: today minus the date's day number, negative for a date
  // after today.
  return today - days_from_civil(*year, *month, *day);
}

std::optional<std::int64_t> today_day_number() {
  using namespace std::chrono;
  // Counts whole seconds since the epoch, and the division floors them to whole days. A clock set
  // before the epoch gives none.
  const auto seconds = duration_cast<std::chrono::seconds>(system_clock::now().time_since_epoch()).count();
  if (seconds < 0) return std::nullopt;
  return seconds / 86400;
}

std::string curseforge_description_text(std::string_view html) {
  std::string out;
  std::string tag;
  bool in_tag = false;
  // A single pass: characters between "<" and ">" collect the tag and are dropped, and text
  // outside tags is copied. A ">" that is not inside a tag is kept as text.
  for (char c : html) {
    if (c == '<') {
      in_tag = true;
      tag.clear();
    } else if (c == '>' && in_tag) {
      in_tag = false;
      const std::string lower = text::to_lower(tag);
      // A newline follows br and the closing tags of paragraphs, headings, list items and divs. An
      // opening li tag also starts its item with "- ".
      for (std::string_view breaking : {"br", "/p", "/h", "/li", "/div"}) {
        if (lower.starts_with(breaking)) {
          out += '\n';
          break;
        }
      }
      if (lower.starts_with("li")) out += "- ";
    } else if (in_tag) {
      tag += c;
    } else {
      out += c;
    }
  }
  const std::pair<std::string_view, std::string_view> entities[] = {
      {"&nbsp;", " "}, {"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"},
  };
  // Each entity gets its own pass, in table order. Searching resumes just after each match in out,
  // so text inserted by a pass is not rescanned by that same pass.
  for (const auto &[entity, plain] : entities) {
    std::string replaced;
    std::size_t from = 0;
    for (std::size_t at; (at = out.find(entity, from)) != std::string::npos; from = at + entity.size())
      replaced.append(out, from, at - from).append(plain);
    replaced.append(out, from);
    out = std::move(replaced);
  }
  return out;
}

} // namespace ke
