/*
 * Checks the catalogue request layer against a fake server that answers for the Modrinth and
 * CurseForge hosts. Each test calls search_projects, project_versions, project_page,
 * fetch_categories or the raw CurseForge calls, then inspects the recorded requests and the parsed
 * results. Addresses are compared as whole strings, so parameter order and percent-encoding are
 * part of what is checked. The CurseForge cases also pin how the API key is handled: trimmed, sent
 * only to the API host, and swapped for the proxy host when blank. Error tests fix the exact text
 * each kind of failure produces.
 */
#include <gtest/gtest.h>

#include <functional>

#include "mods/requests.hpp"
#include "net/endpoints.hpp"
#include "support/fake_catalogue.hpp"

namespace ke::test {
namespace {

using Strings = std::vector<std::string>;
// The key the fake catalogue accepts; any other key sent to the API host is refused, as the 403
// case shows.
constexpr std::string_view kKey = FakeCatalogue::kApiKey;

// Fixture shared by every TEST_F here. fake is declared first, so it is built before routed and
// catalogue, which are given it, and destroyed after them.
struct OnFakeCatalogue : ::testing::Test {
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
  // Stocks the catalogue before any test body runs, so tests only add the routes they override.
  OnFakeCatalogue() { catalogue.add_defaults(); }
  // Any fault the fake catalogue recorded during the test fails it here.
  void TearDown() override { EXPECT_EQ(catalogue.faults(), Strings{}); }

  // The one request the call made to a catalogue API host.
  RecordedRequest only_request() {
    // Requests to the two CDN hosts are left out, so fetched files or images do not count. Exactly
    // one API request must remain; when none did, a default RecordedRequest is returned so callers
    // compare empty fields instead of crashing.
    std::vector<RecordedRequest> sent;
    for (auto &r : fake.requests())
      if (r.host != endpoints::modrinth_cdn_host && r.host != endpoints::curseforge_cdn_host) sent.push_back(r);
    EXPECT_EQ(sent.size(), 1u);
    return sent.empty() ? RecordedRequest{} : sent.back();
  }
};

// Rebuilds the requested address; the question mark is always added, so a request with no query
// ends in one.
std::string target(const RecordedRequest &r) { return "https://" + r.host + r.raw_path + "?" + r.query; }

TEST_F(OnFakeCatalogue, searches_ask_for_exact_addresses_and_headers) {
  struct Case {
    const char *name;
    CatalogSource source;
    ContentKind kind;
    SortOrder sort;
    SearchQuery query;
    std::string key;
    std::string target;
    std::string api_key; // the "x-api-key" header sent, empty for none
  };
  // Page 2 at 20 results per page gives offset 40 on Modrinth. On CurseForge the index is likewise
  // page times 20, so page 1 gives index 20.
  const SearchQuery iron{
      .text = "iron chest", .categories = {"storage"}, .game_version = "1.20.1", .page = 2, .loader = Loader::Fabric};
  // The space in the text is sent as %20, and the sort chooses the index value.
  const std::string mr = "https://api.modrinth.com/v2/search?limit=20&offset=40&index=downloads&query=iron%20chest";
  const std::string cf = "https://api.curseforge.com/v1/mods/search?gameId=432";
  const std::string proxy = "https://api.curse.tools/v1/cf/mods/search?gameId=432";
  // Modrinth facets are a JSON array of single-item arrays: project type, game version, the loader
  // as a category, then each category, dumped compactly and percent-encoded. Shaders leave the
  // loader out on both sources. CurseForge keeps only categories that parse as numbers, sends an
  // empty list when categories were given but none are numbers, omits categoryIds when none were
  // given, and sends searchFilter even when empty. A key that is blank after trimming sends the
  // request to the proxy with no key; other keys are trimmed of surrounding blanks, including the
  // non-ASCII blank in the last case.
  const Case cases[] = {
      {"modrinth mods with every filter", CatalogSource::Modrinth, ContentKind::Mod, SortOrder::Downloads, iron, "",
       mr + "&facets=" +
           "%5B%5B%22project_type%3Amod%22%5D%2C%5B%22versions%3A1.20.1%22%5D%2C%5B%22categories%3Afabric%22%5D%2C"
           "%5B%22categories%3Astorage%22%5D%5D",
       ""},
      {"modrinth shader packs take no loader facet", CatalogSource::Modrinth, ContentKind::Shader, SortOrder::Downloads,
       iron, "",
       mr + "&facets=" +
           "%5B%5B%22project_type%3Ashader%22%5D%2C%5B%22versions%3A1.20.1%22%5D%2C%5B%22categories%3Astorage%22%5D%5D",
       ""},
      {"curseforge shader packs take no loader type", CatalogSource::CurseForge, ContentKind::Shader,
       SortOrder::Relevance, SearchQuery{.text = "sky", .game_version = "1.20.1", .loader = Loader::Fabric},
       std::string(kKey),
       cf + "&classId=6552&pageSize=20&index=0&sortField=2&sortOrder=desc&searchFilter=sky&gameVersion=1.20.1",
       std::string(kKey)},
      {"curseforge mods with a loader and a category that is no number", CatalogSource::CurseForge, ContentKind::Mod,
       SortOrder::Updated, SearchQuery{.categories = {"5", "x"}, .loader = Loader::NeoForge}, std::string(kKey),
       cf + "&classId=6&pageSize=20&index=0&sortField=3&sortOrder=desc&searchFilter=&modLoaderType=6&categoryIds=%5B5%"
            "5D",
       std::string(kKey)},
      {"curseforge with only categories that are no numbers sends an empty list", CatalogSource::CurseForge,
       ContentKind::Modpack, SortOrder::Newest, SearchQuery{.categories = {"x"}, .page = 1}, std::string(kKey),
       cf + "&classId=4471&pageSize=20&index=20&sortField=11&sortOrder=desc&searchFilter=&categoryIds=%5B%5D",
       std::string(kKey)},
      {"a blank key goes to the proxy without a key", CatalogSource::CurseForge, ContentKind::Mod, SortOrder::Follows,
       SearchQuery{}, " \t ", proxy + "&classId=6&pageSize=20&index=0&sortField=12&sortOrder=desc&searchFilter=", ""},
      {"a key with blanks around it is sent trimmed", CatalogSource::CurseForge, ContentKind::DataPack,
       SortOrder::Downloads, SearchQuery{}, " " + std::string(kKey) + "\u3000",
       cf + "&classId=6945&pageSize=20&index=0&sortField=6&sortOrder=desc&searchFilter=", std::string(kKey)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The log is cleared for each case so only_request sees this search alone.
    fake.clear_log();
    auto page = search_projects(c.source, c.kind, c.sort, c.query, c.key);
    ASSERT_TRUE(page) << page.error().to_string();
    const RecordedRequest sent = only_request();
    EXPECT_EQ(target(sent), c.target);
    EXPECT_EQ(sent.header("x-api-key"), c.api_key);
    // CurseForge requests ask for JSON explicitly; Modrinth ones are not checked for it.
    if (c.source == CatalogSource::CurseForge) {
      EXPECT_EQ(sent.header("Accept"), "application/json");
    }
  }
}

// The game version filter leaves three of the stocked Modrinth mods; hits keep the order the fake
// returns and map slug, title, loaders, categories and page address.
TEST_F(OnFakeCatalogue, searches_read_the_pages_the_catalogues_send) {
  auto mods = search_projects(CatalogSource::Modrinth, ContentKind::Mod, SortOrder::Downloads,
                              SearchQuery{.game_version = "1.20.1"}, "");
  ASSERT_TRUE(mods) << mods.error().to_string();
  EXPECT_EQ(mods->total, 3u); // vulkanmod, kelvane-lib, iron-chests; lithium's versions are not in the stock
  ASSERT_EQ(mods->hits.size(), 3u);
  EXPECT_EQ(mods->hits[0].slug, "vulkanmod");
  EXPECT_EQ(mods->hits[2].title, "Iron Chests");
  EXPECT_EQ(mods->hits[2].loaders, (Strings{"fabric", "forge"}));
  EXPECT_EQ(mods->hits[2].categories, Strings{"storage"});
  EXPECT_EQ(mods->hits[2].website_url, "https://modrinth.com/mod/iron-chests");

  // An empty key sends this CurseForge search to the proxy, which still answers from the stock.
  auto packs = search_projects(CatalogSource::CurseForge, ContentKind::Mod, SortOrder::Relevance,
                               SearchQuery{.text = "furnace", .loader = Loader::Fabric}, "");
  ASSERT_TRUE(packs) << packs.error().to_string();
  ASSERT_EQ(packs->hits.size(), 1u);
  EXPECT_EQ(packs->hits[0].id, "306");
  EXPECT_EQ(packs->hits[0].author, "Kelvane Tests");
  EXPECT_EQ(packs->hits[0].categories, Strings{"Technology"});
  EXPECT_EQ(packs->hits[0].website_url, "https://www.curseforge.com/minecraft/mc-mods/iron-furnaces");

  // Overrides only the API host's search route, so the next call must carry the key to reach it; a
  // reported total of 25000 comes back capped at 10000.
  fake.on(endpoints::curseforge_api_host, "/v1/mods/search", [](const RecordedRequest &) {
    return FakeReply::json(R"({"data":[],"pagination":{"index":0,"pageSize":20,"resultCount":0,"totalCount":25000}})");
  });
  auto capped = search_projects(CatalogSource::CurseForge, ContentKind::Mod, SortOrder::Relevance, {}, kKey);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->total, 10000u);
}

// Modrinth filters go in the query as JSON lists, and a Vanilla loader adds no loader filter;
// CurseForge asks for 50 files with gameVersion and a numeric modLoaderType. Files stay in reply
// order.
TEST_F(OnFakeCatalogue, version_lists_ask_with_their_filters_and_keep_the_asked_id) {
  struct Case {
    CatalogSource source;
    std::string id;
    std::optional<std::string_view> game_version;
    std::optional<Loader> loader;
    std::string target;
    Strings files;
  };
  const Case cases[] = {
      {CatalogSource::Modrinth,
       "iron-chests",
       std::nullopt,
       std::nullopt,
       "https://api.modrinth.com/v2/project/iron-chests/version?",
       {"iron-chests-2.0.0.jar", "iron-chests-forge-2.0.0.jar", "iron-chests-1.9.0.jar"}},
      {CatalogSource::Modrinth,
       "iron-chests",
       std::nullopt,
       Loader::Fabric,
       "https://api.modrinth.com/v2/project/iron-chests/version?loaders=%5B%22fabric%22%5D&",
       {"iron-chests-2.0.0.jar", "iron-chests-1.9.0.jar"}},
      {CatalogSource::Modrinth,
       "MRmod001",
       "1.20.1",
       Loader::Vanilla,
       "https://api.modrinth.com/v2/project/MRmod001/version?game_versions=%5B%221.20.1%22%5D",
       {"iron-chests-2.0.0.jar", "iron-chests-forge-2.0.0.jar"}},
      {CatalogSource::CurseForge,
       "306",
       "1.20.1",
       Loader::Forge,
       "https://api.curseforge.com/v1/mods/306/files?pageSize=50&gameVersion=1.20.1&modLoaderType=1",
       {"iron-furnaces-forge-1.0.jar"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.target);
    fake.clear_log();
    auto versions = project_versions(c.source, c.id, c.game_version, c.loader, kKey);
    ASSERT_TRUE(versions) << versions.error().to_string();
    EXPECT_EQ(target(only_request()), c.target);
    Strings files;
    for (const ModVersion &v : *versions) {
      files.push_back(v.file_name);
      // Each version stores the id the caller asked with, whether that was a slug or an id.
      EXPECT_EQ(v.project_id, c.id);
    }
    EXPECT_EQ(files, c.files);
  }
}

// Ids are percent-encoded as a single path segment, both for the Modrinth versions call and for
// the CurseForge description call.
TEST_F(OnFakeCatalogue, hostile_ids_stay_one_path_segment_or_are_refused) {
  for (const auto &[id, segment] : std::vector<std::pair<std::string, std::string>>{{"a/b", "a%2Fb"},
                                                                                    {"x?y", "x%3Fy"},
                                                                                    {"#", "%23"},
                                                                                    {"gvQqBUqZ", "gvQqBUqZ"},
                                                                                    {"with space", "with%20space"}}) {
    fake.clear_log();
    (void)project_versions(CatalogSource::Modrinth, id, std::nullopt, std::nullopt, "");
    EXPECT_EQ(only_request().raw_path, "/v2/project/" + segment + "/version") << id;
    fake.clear_log();
    (void)project_page(CatalogSource::CurseForge, id, kKey);
    // front() is the description request, the first one project_page sends.
    EXPECT_EQ(fake.requests().front().raw_path, "/v1/mods/" + segment + "/description") << id;
  }
  // An empty id and the dot segments are refused by every call and source before any request is
  // sent, since as a path segment they would change the path rather than name a project.
  for (const std::string id : {"", ".", ".."}) {
    fake.clear_log();
    EXPECT_FALSE(project_versions(CatalogSource::Modrinth, id, "1.20.1", Loader::Fabric, ""));
    EXPECT_FALSE(project_versions(CatalogSource::CurseForge, id, std::nullopt, std::nullopt, kKey));
    EXPECT_FALSE(project_page(CatalogSource::Modrinth, id, ""));
    EXPECT_TRUE(fake.requests().empty()) << id;
  }
}

// Routes a 500, a dropped connection and a non-JSON body on Modrinth, plus a drop on the
// CurseForge proxy, then checks how each failure reads.
TEST_F(OnFakeCatalogue, failures_read_as_the_status_the_transport_or_the_body) {
  fake.on(endpoints::modrinth_api_host, "/v2/project/down/version",
          [](const RecordedRequest &) { return FakeReply::status_only(500); });
  fake.on(endpoints::modrinth_api_host, "/v2/project/cut/version",
          [](const RecordedRequest &) { return FakeReply::dropped(); });
  fake.on(endpoints::modrinth_api_host, "/v2/project/html/version",
          [](const RecordedRequest &) { return FakeReply::bytes("<html>busy</html>"); });
  fake.on(endpoints::curseforge_proxy_host, "/v1/cf/mods/9/files",
          [](const RecordedRequest &) { return FakeReply::dropped(); });

  auto status = project_versions(CatalogSource::Modrinth, "down", std::nullopt, std::nullopt, "");
  ASSERT_FALSE(status);
  // A status failure reads as method, address, an arrow and the status line.
  EXPECT_EQ(status.error().to_string(),
            "GET https://api.modrinth.com/v2/project/down/version? -> 500 Internal Server Error");
  auto transport = project_versions(CatalogSource::Modrinth, "cut", std::nullopt, std::nullopt, "");
  ASSERT_FALSE(transport);
  // A transport failure puts the method and address before a colon and the client's text after it,
  // as two chain entries.
  EXPECT_EQ(transport.error().to_string(),
            "GET https://api.modrinth.com/v2/project/cut/version?: " + std::string(kDroppedText));
  EXPECT_EQ(transport.error().chain.size(), 2u);
  auto body = project_versions(CatalogSource::Modrinth, "html", std::nullopt, std::nullopt, "");
  ASSERT_FALSE(body);
  // A body that is not JSON is reported without the request prefix.
  EXPECT_FALSE(body.error().to_string().starts_with("GET")) << body.error().to_string();

  // CurseForge status failures name only the service and the status, without the address: a wrong
  // key gives 403 and an unknown project page 404.
  auto forbidden = project_versions(CatalogSource::CurseForge, "306", std::nullopt, std::nullopt, "wrong-key");
  ASSERT_FALSE(forbidden);
  EXPECT_EQ(forbidden.error().to_string(), "CurseForge -> 403 Forbidden");
  auto missing = project_page(CatalogSource::CurseForge, "999", kKey);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "CurseForge -> 404 Not Found");
  // With an empty key this goes through the proxy, and its dropped connection leaves the client's
  // error as the whole chain.
  auto dropped = project_versions(CatalogSource::CurseForge, "9", std::nullopt, std::nullopt, "");
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().chain, Strings{std::string(kDroppedText)}); // the client's own error, no context
}

// Covers a failed name lookup, a reset GET sent through the proxy because the key is empty, and a
// reset POST sent with the key; in each case the chain holds only the client's message.
TEST_F(OnFakeCatalogue, a_curseforge_transport_failure_is_the_client_s_error_unchanged) {
  struct Case {
    std::string name;
    std::function<Result<Json>()> request;
    std::string client_error;
  };
  // The proxy route carries the /v1/cf prefix, so the empty-key GET for the API address below
  // lands here.
  fake.on(endpoints::curseforge_proxy_host, "/v1/cf/mods/7",
          [](const RecordedRequest &) { return FakeReply::reset(); });
  fake.on(endpoints::curseforge_api_host, "/v1/fingerprints/432",
          [](const RecordedRequest &) { return FakeReply::reset(); });
  // unresolvable_host supplies a name that cannot be resolved, so the first case fails at the
  // lookup.
  const std::string nowhere = "https://" + unresolvable_host() + "/v1/mods/7";
  const Case cases[] = {
      {"a name that does not resolve", [&] { return curseforge_request(nowhere, kKey); },
       unresolved_text(unresolvable_host())},
      {"a reset GET through the proxy", [] { return curseforge_request("https://api.curseforge.com/v1/mods/7", ""); },
       std::string(kResetText)},
      {"a reset POST with the key",
       [] {
         return curseforge_post("https://api.curseforge.com/v1/fingerprints/432",
                                Json{{"fingerprints", Json::array({1})}}, kKey);
       },
       std::string(kResetText)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = c.request();
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().chain, Strings{c.client_error});
  }
}

// A redirect on a keyed request comes back as a CurseForge 302 error instead of being followed, so
// the other host never receives the request or the key.
TEST_F(OnFakeCatalogue, a_keyed_request_follows_no_redirect_and_never_carries_the_key_away) {
  fake.on(endpoints::curseforge_api_host, "/v1/mods/306",
          [](const RecordedRequest &) { return FakeReply::redirect("https://fake.test/elsewhere"); });
  fake.on("fake.test", "/elsewhere", [](const RecordedRequest &) { return FakeReply::json(R"({"data":{}})"); });
  auto reply = curseforge_request("https://api.curseforge.com/v1/mods/306", " secret-key ");
  ASSERT_FALSE(reply);
  EXPECT_EQ(reply.error().to_string(), "CurseForge -> 302 Found");
  EXPECT_EQ(fake.count("fake.test", "/elsewhere"), 0u);
  // Every recorded request to a host other than the API's must lack the key header.
  for (const auto &r : fake.requests()) {
    if (r.host != endpoints::curseforge_api_host) {
      EXPECT_EQ(r.header("x-api-key"), "") << r.host;
    }
  }
  // A key never goes to a host other than the API's, even when an address names one.
  fake.clear_log();
  (void)curseforge_request("https://fake.test/elsewhere", kKey);
  EXPECT_EQ(only_request().header("x-api-key"), "");
}

// With an empty key the POST goes to the proxy host with a JSON content type and the value dumped
// compactly as the body; the reply comes back parsed.
TEST_F(OnFakeCatalogue, posts_send_the_value_as_json) {
  // The stocked library file supplies a numeric id held as text, which is converted to a number
  // for the JSON body.
  const FakeVersion lib = *catalogue.version_by_file("cloth-lib-1.0.jar");
  auto reply =
      curseforge_post("https://api.curseforge.com/v1/mods/files", Json{{"fileIds", {std::stoull(lib.id)}}}, "");
  ASSERT_TRUE(reply) << reply.error().to_string();
  const RecordedRequest sent = only_request();
  EXPECT_EQ(sent.host, endpoints::curseforge_proxy_host);
  EXPECT_EQ(sent.method, "POST");
  EXPECT_EQ(sent.header("Content-Type"), "application/json");
  EXPECT_EQ(sent.body, R"({"fileIds":[)" + lib.id + "]}");
  EXPECT_EQ((*reply)["data"][0]["fileName"], "cloth-lib-1.0.jar");
}

// Modrinth links keep only non-empty string addresses, in Source then Issues order, and gallery
// entries keep only a non-empty url; the license is read from license.id.
TEST_F(OnFakeCatalogue, project_pages_take_links_gallery_and_body) {
  fake.on(endpoints::modrinth_api_host, "/v2/project/gaps", [](const RecordedRequest &) {
    return FakeReply::json(R"({"body":"# Hi","source_url":"https://s","issues_url":"https://i","wiki_url":"",
                               "discord_url":null,"gallery":[{"url":""},{"url":"https://g"},{"title":"x"}],
                               "license":{"id":"LGPL-3.0-only"}})");
  });
  auto modrinth = project_page(CatalogSource::Modrinth, "gaps", "");
  ASSERT_TRUE(modrinth) << modrinth.error().to_string();
  EXPECT_EQ(modrinth->links,
            (std::vector<std::pair<std::string, std::string>>{{"Source", "https://s"}, {"Issues", "https://i"}}));
  EXPECT_EQ(modrinth->gallery, Strings{"https://g"});
  EXPECT_EQ(modrinth->body, "# Hi");
  EXPECT_EQ(modrinth->license, "LGPL-3.0-only");

  // The CurseForge body is the description HTML reduced to text as curseforge_description_text
  // does, and this project has no license text.
  auto curseforge = project_page(CatalogSource::CurseForge, "306", kKey);
  ASSERT_TRUE(curseforge) << curseforge.error().to_string();
  EXPECT_EQ(curseforge->body, "Hi&bye\n- One\n");
  EXPECT_EQ(curseforge->links,
            (std::vector<std::pair<std::string, std::string>>{{"Source", "https://example.org/furnaces"},
                                                              {"Wiki", "https://example.org/furnaces/wiki"}}));
  EXPECT_EQ(curseforge->gallery, Strings{"https://media.forgecdn.net/attachments/1/1/shot.png"});
  EXPECT_EQ(curseforge->license, "");

  // When the description request fails, project_page fails and never asks for the project itself,
  // which shows the description is fetched first.
  fake.on(endpoints::curseforge_api_host, "/v1/mods/306/description",
          [](const RecordedRequest &) { return FakeReply::status_only(500); });
  fake.clear_log();
  EXPECT_FALSE(project_page(CatalogSource::CurseForge, "306", kKey));
  EXPECT_EQ(fake.count(endpoints::curseforge_api_host, "/v1/mods/306"), 0u);
}

// Categories are the requested kind's own, sorted by label; for resource packs the resolutions
// header entry is excluded. CurseForge ids come back as decimal text.
TEST_F(OnFakeCatalogue, categories_are_the_kinds_own_sorted_by_label) {
  auto modrinth = fetch_categories(CatalogSource::Modrinth, ContentKind::Mod, "");
  ASSERT_TRUE(modrinth);
  Strings labels, ids;
  for (const Category &c : *modrinth) labels.push_back(c.label), ids.push_back(c.id);
  EXPECT_EQ(labels, (Strings{"Game mechanics", "Library", "Optimization", "Storage", "Technology"}));
  EXPECT_EQ(ids.front(), "game-mechanics");
  auto resolutions = fetch_categories(CatalogSource::Modrinth, ContentKind::ResourcePack, "");
  ASSERT_TRUE(resolutions);
  EXPECT_EQ(*resolutions, (std::vector<Category>{{"decoration", "Decoration"}})); // not the "resolutions" header

  auto curseforge = fetch_categories(CatalogSource::CurseForge, ContentKind::Mod, kKey);
  ASSERT_TRUE(curseforge);
  EXPECT_EQ(*curseforge,
            (std::vector<Category>{{"421", "API and Library"}, {"420", "Storage"}, {"412", "Technology"}}));
}

// Tags are dropped in either letter case; closing paragraph, list item, heading and div tags and
// line breaks end a line, and list items start with a dash. An unclosed tag drops the rest of the
// text. Entities decode so that &amp;lt; ends as a bare <, and a lone > outside a tag stays.
TEST(CatalogueText, descriptions_reduce_to_text) {
  struct Case {
    std::string html;
    std::string text;
  };
  const Case cases[] = {
      {"<p>Hi&amp;bye</p><ul><li>One</li></ul>", "Hi&bye\n- One\n"},
      {"a > b", "a > b"},
      {"keep <b>bold</b> and <BR/>break", "keep bold and \nbreak"},
      {"cut <a href='x' rest", "cut "},
      {"&amp;lt; &nbsp;&quot;&#39;&gt;", "<  \"'>"},
      {"<H2>Title</H2><DIV>x</DIV>", "Title\nx\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(curseforge_description_text(c.html), c.text) << c.html;
}

TEST(CatalogueText, date_prefixes_count_days_to_today) {
  // 2024-01-16 counted in days from 1970-01-01, as the 1970 case confirms.
  const std::int64_t jan16_2024 = 19738;
  struct Case {
    std::string date;
    std::optional<std::int64_t> days;
  };
  // The result is today minus the date, so a future date is negative. Only the first ten bytes are
  // read and must be digits and dashes in YYYY-MM-DD places; bytes after them are ignored, while a
  // date cut short fails even when a multi-byte character follows.
  const Case cases[] = {
      {"2024-01-15T10:00:00Z", 1},  {"2024-01-16", 0},
      {"2024-01-20T00:00:00Z", -4}, {"1970-01-01", 19738},
      {"2024-01-1", std::nullopt},  {"2024/01/15T", std::nullopt},
      {"2024-01-15\xC3\xA9", 1},    {"2024-01-1\xC3\xA9", std::nullopt}, // the 11th byte inside a character
      {"2024-0x-15", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(parse_date_prefix(c.date, jan16_2024), c.days) << c.date;
  // The real clock is only checked to give a value.
  EXPECT_TRUE(today_day_number());
}

// Values are dumped as compact JSON, with no space after commas, then percent-encoded whole.
TEST(CatalogueText, url_components_are_compact_json_percent_encoded) {
  EXPECT_EQ(to_url_component(Json::array({"fabric"})), "%5B%22fabric%22%5D");
  EXPECT_EQ(to_url_component(Json::array({5, 7})), "%5B5%2C7%5D");
}

} // namespace
} // namespace ke::test
