/*
 * Checks the readers that turn single catalogue JSON objects into ProjectHit and ModVersion
 * values, first on small hand-written replies, then on a stored real version list. The readers are
 * lenient: missing or mistyped fields give defaults rather than failing, and only
 * parse_modrinth_version can return nothing, which happens when no file is present. Each case in
 * the table runs under SCOPED_TRACE, so a failure names its case.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/files.hpp"
#include "mods/readers.hpp"

namespace ke::test {
namespace {

// Parses test text and records a failure when it is not JSON, returning a default Json so the
// check can go on.
Json json(const std::string &text) {
  auto value = parse_json(text);
  EXPECT_TRUE(value) << text;
  return value.value_or(Json());
}

using Strings = std::vector<std::string>;

// Each case reads one small reply and checks what the reader made of it.
struct Case {
  const char *name;
  std::function<void()> check;
};

TEST(CatalogueReaders, read_every_field_tolerantly) {
  const Case cases[] = {
      {"modrinth loaders come from categories, shown categories from the display list",
       [] {
         // Loaders come from categories and shown categories from display_categories with loader
         // names removed: fabric goes to loaders and technology stays, while utility, present only
         // in categories, appears in neither. The page address joins kind and slug.
         auto hit = parse_modrinth_hit(json(R"({"slug":"iron","display_categories":["fabric","technology"],
                                                "categories":["fabric","technology","utility"]})"),
                                       ContentKind::Mod);
         EXPECT_EQ(hit.categories, Strings{"technology"});
         EXPECT_EQ(hit.loaders, Strings{"fabric"});
         EXPECT_EQ(hit.website_url, "https://modrinth.com/mod/iron");
       }},
      {"modrinth empty icon is absent, curseforge empty icon present",
       [] {
         // An empty Modrinth icon becomes no icon, but CurseForge keeps the empty string.
         EXPECT_EQ(parse_modrinth_hit(json(R"({"icon_url":""})"), ContentKind::Mod).icon_url, std::nullopt);
         EXPECT_EQ(parse_curseforge_hit(json(R"({"logo":{"thumbnailUrl":""}})")).icon_url,
                   std::optional<std::string>(""));
       }},
      {"curseforge hit without id or links",
       [] {
         // Without an id the hit gets the text 0, and without links it gets the site root as its
         // page.
         auto hit = parse_curseforge_hit(json(R"({"name":"X"})"));
         EXPECT_EQ(hit.id, "0");
         EXPECT_EQ(hit.website_url, "https://www.curseforge.com/minecraft");
         EXPECT_EQ(hit.source, CatalogSource::CurseForge);
       }},
      {"curseforge download counts: any number for hits, integers only for files",
       [] {
         // Hit counts accept any JSON number, truncated toward zero, clamped to zero below and to
         // UINT64_MAX above. File counts accept only integers, so 1234.9 reads as 0.
         EXPECT_EQ(parse_curseforge_hit(json(R"({"downloadCount":1234.9})")).downloads, 1234u);
         EXPECT_EQ(parse_curseforge_hit(json(R"({"downloadCount":1.5e3})")).downloads, 1500u);
         EXPECT_EQ(parse_curseforge_hit(json(R"({"downloadCount":-3})")).downloads, 0u);
         EXPECT_EQ(parse_curseforge_hit(json(R"({"downloadCount":1e30})")).downloads, UINT64_MAX);
         EXPECT_EQ(parse_curseforge_file("1", json(R"({"downloadCount":1234.9})")).downloads, 0u);
         EXPECT_EQ(parse_curseforge_file("1", json(R"({"downloadCount":77})")).downloads, 77u);
       }},
      {"curseforge game versions apart from loaders and labels",
       [] {
         // Version-like entries go to game_versions and everything else, including loader names,
         // side labels and the empty string, goes to loaders, both in reply order. The file keeps
         // the project id it was given.
         auto file = parse_curseforge_file("9", json(R"({"gameVersions":["1.20.1","Fabric","Client","","1.20"]})"));
         EXPECT_EQ(file.game_versions, (Strings{"1.20.1", "1.20"}));
         EXPECT_EQ(file.loaders, (Strings{"Fabric", "Client", ""}));
         EXPECT_EQ(file.project_id, "9");
       }},
      {"modrinth primary file wins, else the first",
       [] {
         // The file marked primary wins even when second; without one the first file is used. A
         // missing url reads as an empty string while a missing sha1 stays absent, and an empty
         // files list gives no version at all.
         auto second = parse_modrinth_version(json(R"({"files":[{"filename":"a.jar","url":"u1"},
             {"filename":"b.jar","url":"u2","primary":true,"hashes":{"sha1":"bb"}}]})"));
         ASSERT_TRUE(second);
         EXPECT_EQ(second->file_name, "b.jar");
         EXPECT_EQ(second->url, std::optional<std::string>("u2"));
         EXPECT_EQ(second->sha1, std::optional<std::string>("bb"));
         auto first = parse_modrinth_version(json(R"({"files":[{"filename":"a.jar"},{"filename":"b.jar"}]})"));
         ASSERT_TRUE(first);
         EXPECT_EQ(first->file_name, "a.jar");
         EXPECT_EQ(first->url, std::optional<std::string>("")); // present but empty
         EXPECT_EQ(first->sha1, std::nullopt);
         EXPECT_FALSE(parse_modrinth_version(json(R"({"files":[]})")));
       }},
      {"curseforge null download address is absent",
       [] { EXPECT_EQ(parse_curseforge_file("1", json(R"({"downloadUrl":null})")).url, std::nullopt); }},
      {"curseforge sha1 is the first algo 1 entry",
       [] {
         // Only hashes with algo 1 count, and only the first of them: when its value is not a
         // string the result is absent, even though a later algo 1 entry holds text.
         auto file = parse_curseforge_file("1", json(R"({"hashes":[{"algo":2,"value":"md5"},{"algo":1,"value":"s1"},
                                                                   {"algo":1,"value":"later"}]})"));
         EXPECT_EQ(file.sha1, std::optional<std::string>("s1"));
         EXPECT_EQ(parse_curseforge_file("1", json(R"({"hashes":[{"algo":1,"value":5},{"algo":1,"value":"s"}]})")).sha1,
                   std::nullopt);
       }},
      {"curseforge required dependencies only, as decimal text",
       [] {
         // A dependency counts only with relationType exactly the integer 3, so 3.0 is dropped,
         // and with a non-negative modId, which is written as decimal text.
         auto file = parse_curseforge_file("1", json(R"({"dependencies":[{"relationType":3,"modId":306},
             {"relationType":2,"modId":7},{"relationType":3.0,"modId":8},{"relationType":3,"modId":-1}]})"));
         EXPECT_EQ(file.dependencies, Strings{"306"});
       }},
      {"modrinth required dependencies with a project only",
       [] {
         // A required dependency needs a project_id string; one with a null project_id and only a
         // version_id is skipped, as is any optional one.
         auto version = parse_modrinth_version(json(R"({"files":[{}],"dependencies":[
             {"dependency_type":"required","project_id":null,"version_id":"v"},
             {"dependency_type":"optional","project_id":"opt"},
             {"dependency_type":"required","project_id":"P7"}]})"));
         ASSERT_TRUE(version);
         EXPECT_EQ(version->dependencies, Strings{"P7"});
       }},
      {"curseforge release types",
       [] {
         // Release type 2 is beta and 3 is alpha; any other number or a missing field reads as
         // release.
         EXPECT_EQ(parse_curseforge_file("1", json(R"({"releaseType":2})")).version_type, "beta");
         EXPECT_EQ(parse_curseforge_file("1", json(R"({"releaseType":3})")).version_type, "alpha");
         EXPECT_EQ(parse_curseforge_file("1", json(R"({"releaseType":9})")).version_type, "release");
         EXPECT_EQ(parse_curseforge_file("1", json(R"({})")).version_type, "release");
       }},
      {"values that are not objects give every default",
       [] {
         // The expected defaults: a Modrinth hit keeps only the kind's page prefix with an empty
         // slug, a CurseForge hit has id 0 and the site root, and a CurseForge file takes the
         // passed project id, release type and its source. A Modrinth version is absent.
         ProjectHit modrinth_hit;
         modrinth_hit.website_url = "https://modrinth.com/shader/";
         ProjectHit curseforge_hit;
         curseforge_hit.id = "0";
         curseforge_hit.website_url = "https://www.curseforge.com/minecraft";
         curseforge_hit.source = CatalogSource::CurseForge;
         ModVersion curseforge_file;
         curseforge_file.project_id = "5";
         curseforge_file.version_type = "release";
         curseforge_file.source = CatalogSource::CurseForge;
         // Null, an array, a string and a number each serve as a reply element that is not an
         // object.
         for (const char *text : {"null", "[1,2]", "\"hit\"", "42"}) {
           const Json value = json(text);
           EXPECT_EQ(parse_modrinth_hit(value, ContentKind::Shader), modrinth_hit) << text;
           EXPECT_EQ(parse_curseforge_hit(value), curseforge_hit) << text;
           EXPECT_FALSE(parse_modrinth_version(value)) << text;
           EXPECT_EQ(parse_curseforge_file("5", value), curseforge_file) << text;
         }
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    c.check();
  }
}

// KE_SOURCE_DIR roots the path at the source tree. The stored reply yields 43 versions; beyond the
// first and last entries, every version must have a file name, a CDN address and a 40-character
// sha1, the length of a hex SHA-1 digest.
TEST(CatalogueReaders, real_modrinth_versions_reply_gives_every_version_with_its_primary_file) {
  auto text = read_file(std::filesystem::path(KE_SOURCE_DIR) / "tests/support/data/modrinth-project-versions.json");
  ASSERT_TRUE(text);
  const Json reply = json(*text);
  std::vector<ModVersion> versions;
  // Elements for which the reader returns nothing are skipped rather than failing the test.
  for (const Json &element : reply)
    if (auto version = parse_modrinth_version(element)) versions.push_back(std::move(*version));
  ASSERT_EQ(versions.size(), 43u);
  EXPECT_EQ(versions.front().project_id, "gvQqBUqZ");
  EXPECT_EQ(versions.front().version_number, "mc1.20.4-0.12.1");
  EXPECT_EQ(versions.front().file_name, "lithium-fabric-mc1.20.4-0.12.1.jar");
  EXPECT_EQ(versions.front().url,
            "https://cdn.modrinth.com/data/gvQqBUqZ/versions/nMhjKWVE/lithium-fabric-mc1.20.4-0.12.1.jar");
  EXPECT_EQ(versions.front().sha1, "4a0744beb2246d93cb475d21a5a53faa556956e0");
  EXPECT_EQ(versions.front().game_versions, Strings{"1.20.4"});
  EXPECT_EQ(versions.front().loaders, (Strings{"fabric", "quilt"}));
  EXPECT_EQ(versions.front().version_type, "release");
  EXPECT_EQ(versions.front().date, "2023-12-20T22:19:35.442632Z");
  EXPECT_EQ(versions.front().downloads, 44087u);
  EXPECT_EQ(versions.back().file_name, "lithium-fabric-mc1.16.4-0.6.0.jar");
  EXPECT_EQ(versions.back().sha1, "6ab1c5adc97ab0c66f9c9afcdb1d143a607db82c");
  for (const ModVersion &v : versions) {
    EXPECT_FALSE(v.file_name.empty());
    EXPECT_TRUE(v.url && v.url->starts_with("https://cdn.modrinth.com/")) << v.file_name;
    EXPECT_TRUE(v.sha1 && v.sha1->size() == 40) << v.file_name;
  }
}

} // namespace
} // namespace ke::test
