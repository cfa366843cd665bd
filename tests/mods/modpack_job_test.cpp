/*
 * Runs modpack_install_job against a fake catalogue holding three packs: a Modrinth pack with one
 * version, a Modrinth pack with none, and a CurseForge pack. The tests check what the job posts
 * and what it leaves on disk. run() gives each install its own channel and drains it after the job
 * returns, so installs on separate threads keep their messages apart. closing() reduces a run to
 * the message kinds after Progress: a good run ends ProfileSaved, MarkInstalled, Done, and a bad
 * one ends with Failed alone. A successful run must leave the cache empty, and a failed one must
 * leave no instance folder.
 */
#include "mods/modpack_job.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "config/paths.hpp"
#include "i18n/i18n.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_modpack.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPack = "MRreal01";
constexpr std::string_view kEmptyPack = "MRnone01";
constexpr std::string_view kCurseForgePack = "4101";
// The icon address has an upper-case extension and a query, and both must be handled when the
// saved picture is named.
const std::string kIcon = FakeServer::url("cdn.modrinth.com", "/data/MRreal01/icon.PNG") + "?size=64";

struct ModpackJob : ::testing::Test {
  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
  FakeVersion version;

  ModpackJob() {
    // Fixes the language so the Done and Failed texts can be compared against English.
    set_language("en");
    auto pack = real_mrpack(fake, {{"overrides/config/a.txt", "a"}});
    catalogue.add_project({.kind = ContentKind::Modpack, .id = std::string(kPack), .slug = "real", .title = "Real"});
    catalogue.add_project({.kind = ContentKind::Modpack, .id = std::string(kEmptyPack), .title = "Empty"});
    catalogue.add_project({.source = CatalogSource::CurseForge,
                           .kind = ContentKind::Modpack,
                           .id = std::string(kCurseForgePack),
                           .title = "CF Pack"});
    // The returned version supplies the url and sha1 that later tests reuse to pick this version
    // by hand.
    version = catalogue.add_version({.project_id = std::string(kPack),
                                     .game_versions = {"1.20.2"},
                                     .loaders = {"fabric"},
                                     .file_name = "real-1.0.mrpack",
                                     .body = pack.archive});
    catalogue.serve_file("cdn.modrinth.com", "/data/MRreal01/icon.PNG", "\x89PNG picture");
  }

  std::vector<AppMsg> run(ModpackInstall input) {
    auto [tx, rx] = make_channel<AppMsg>();
    JobLink link{std::move(tx), [] {}};
    // The job runs to completion on this thread, so try_recv afterwards sees every message it
    // posted.
    modpack_install_job(link, std::move(input));
    std::vector<AppMsg> messages;
    while (auto m = rx.try_recv()) messages.push_back(std::move(*m));
    return messages;
  }
  std::vector<std::string> instances() const {
    std::vector<std::string> ids;
    if (fs::exists(home.path() / "instances"))
      for (const auto &entry : fs::directory_iterator(home.path() / "instances"))
        ids.push_back(entry.path().filename().string());
    return ids;
  }
  // True when the cache folder is absent or empty, meaning a finished install left no download
  // behind.
  bool cache_is_empty() const { return !fs::exists(home.path() / "cache") || fs::is_empty(home.path() / "cache"); }
};

// The kinds of the messages after any Progress.
std::vector<std::string> closing(const std::vector<AppMsg> &messages) {
  std::vector<std::string> kinds;
  for (const AppMsg &m : messages) {
    if (std::holds_alternative<msg::Progress>(m)) {
      EXPECT_TRUE(kinds.empty()) << "Progress after the closing messages";
      continue;
    }
    // Progress messages are skipped rather than listed, and any kind not named here is listed as
    // "other".
    kinds.push_back(std::holds_alternative<msg::ProfileSaved>(m)    ? "ProfileSaved"
                    : std::holds_alternative<msg::MarkInstalled>(m) ? "MarkInstalled"
                    : std::holds_alternative<msg::Done>(m)          ? "Done"
                    : std::holds_alternative<msg::Failed>(m)        ? "Failed"
                                                                    : "other");
  }
  return kinds;
}

// Returns the text of a trailing Failed message, or empty; it serves only as failure detail in
// assertions.
std::string failure(const std::vector<AppMsg> &messages) {
  return messages.empty() || !std::holds_alternative<msg::Failed>(messages.back())
             ? std::string()
             : std::get<msg::Failed>(messages.back()).text;
}

TEST_F(ModpackJob, a_modrinth_pack_without_a_chosen_version_becomes_a_profile_with_its_icon) {
  // No version is chosen, so the job picks one from the catalogue itself.
  auto messages = run({.project_id = std::string(kPack), .title = "Real", .icon_url = kIcon});
  ASSERT_EQ(closing(messages), (std::vector<std::string>{"ProfileSaved", "MarkInstalled", "Done"}))
      << failure(messages);
  // More than the three closing messages means at least one Progress came first.
  EXPECT_GT(messages.size(), 3u);

  // With the closing kinds confirmed, ProfileSaved sits three from the end.
  const Profile &profile = std::get<msg::ProfileSaved>(messages[messages.size() - 3]).profile;
  EXPECT_EQ(profile.name, "Real");
  EXPECT_EQ(profile.modpack, "Modrinth: Real");
  ASSERT_TRUE(profile.image.has_value());
  // The stored picture takes "png" from the icon's "icon.PNG?size=64" address.
  EXPECT_TRUE(profile.image->ends_with(".png")) << *profile.image;
  EXPECT_EQ(read_text(home.path() / "profile_images" / *profile.image), "\x89PNG picture");
  EXPECT_EQ(read_text(home.path() / "instances" / profile.id / "config/a.txt"), "a");
  // The installed mark is "pack:" followed by the project id.
  EXPECT_EQ(std::get<msg::MarkInstalled>(messages[messages.size() - 2]).key, "pack:MRreal01");
  EXPECT_EQ(std::get<msg::Done>(messages.back()).text, "Modpack Real installed. You can find it under Profiles.");
  EXPECT_TRUE(cache_is_empty());
}

TEST_F(ModpackJob, two_installs_of_one_pack_at_once_both_succeed) {
  ModVersion chosen;
  chosen.file_name = version.file_name;
  chosen.url = version.url;
  chosen.sha1 = version.sha1;
  std::vector<AppMsg> first, second;
  // Both threads install the same version at once. Each must end with Done and its own instance
  // folder, and no download may be left in the cache.
  std::thread a([&] { first = run({.project_id = std::string(kPack), .title = "A", .version = chosen}); });
  std::thread b([&] { second = run({.project_id = std::string(kPack), .title = "B", .version = chosen}); });
  a.join();
  b.join();
  EXPECT_EQ(closing(first).back(), "Done") << failure(first);
  EXPECT_EQ(closing(second).back(), "Done") << failure(second);
  EXPECT_EQ(instances().size(), 2u);
  EXPECT_TRUE(cache_is_empty());
}

TEST_F(ModpackJob, failures_end_with_failed_and_leave_no_game_folder) {
  ModVersion broken;
  broken.file_name = "broken.mrpack";
  broken.url = version.url;
  broken.sha1 = std::string(40, '0');
  ModVersion cf;
  cf.file_name = "cf-pack.zip";
  cf.url = catalogue.versions().front().url;
  ModVersion cf_slash = cf;
  cf_slash.file_name = "a/b.zip";
  ModVersion cf_website_only = cf;
  cf_website_only.url.reset();
  ModVersion cf_not_zip = cf;
  cf_not_zip.url = FakeServer::url("edge.forgecdn.net", "/files/1/2/cf-pack.zip");
  // The sha1 comes from what is actually served, so this version passes the hash check and fails
  // only when read as an archive.
  cf_not_zip.sha1 = catalogue.serve_file("edge.forgecdn.net", "/files/1/2/cf-pack.zip", "no archive");

  struct Case {
    ModpackInstall input;
    std::string error;
  };
  // In order: a pack with no versions, a hash mismatch, a file name containing a separator, a
  // CurseForge file with no download url, and a download that is not an archive. Each must post
  // only Failed with text containing the expected error, and must create no instance folder.
  const Case cases[] = {
      {{.project_id = std::string(kEmptyPack), .title = "Empty"}, "No compatible version found."},
      {{.project_id = std::string(kPack), .title = "Broken", .version = broken}, "hash mismatch for"},
      {{.project_id = "4101", .title = "CF", .version = cf_slash, .source = CatalogSource::CurseForge},
       "invalid file name"},
      {{.project_id = "4101", .title = "CF", .version = cf_website_only, .source = CatalogSource::CurseForge},
       "The author does not allow downloading this file through other apps."},
      {{.project_id = "4101", .title = "CF", .version = cf_not_zip, .source = CatalogSource::CurseForge},
       "not a zip / mrpack file"},
  };
  for (const Case &c : cases) {
    auto messages = run(c.input);
    EXPECT_EQ(closing(messages), std::vector<std::string>{"Failed"}) << c.error;
    EXPECT_NE(failure(messages).find(c.error), std::string::npos) << failure(messages);
    EXPECT_TRUE(instances().empty()) << c.error;
  }
}

TEST_F(ModpackJob, a_curseforge_pack_is_imported_and_names_the_files_to_fetch_by_hand) {
  // The manifest names game version 1.20.1 and primary loader forge-47.2.0, which the profile
  // records as "1.20.1-47.2.0". Its single files entry, project 77 file 88, must appear in the
  // Done text.
  const Json manifest{
      {"minecraft", {{"version", "1.20.1"}, {"modLoaders", {{{"id", "forge-47.2.0"}, {"primary", true}}}}}},
      {"name", "From CF"},
      {"files", Json::array({{{"projectID", 77}, {"fileID", 88}}})}};
  ModVersion cf;
  cf.file_name = "cf-pack.zip";
  cf.url = FakeServer::url("edge.forgecdn.net", "/files/3/4/cf-pack.zip");
  cf.sha1 = catalogue.serve_file("edge.forgecdn.net", "/files/3/4/cf-pack.zip",
                                 build_zip({{"manifest.json", manifest.dump()}, {"overrides/options.txt", "o"}}));
  auto messages = run({.project_id = std::string(kCurseForgePack),
                       .title = "CF Pack",
                       .version = cf,
                       .source = CatalogSource::CurseForge});
  ASSERT_EQ(closing(messages), (std::vector<std::string>{"ProfileSaved", "MarkInstalled", "Done"}))
      << failure(messages);
  const Profile &profile = std::get<msg::ProfileSaved>(messages[messages.size() - 3]).profile;
  EXPECT_EQ(profile.loader_version, "1.20.1-47.2.0");
  EXPECT_EQ(profile.modpack, "CurseForge: From CF");
  EXPECT_NE(std::get<msg::Done>(messages.back()).text->find("project 77, file 88"), std::string::npos);
  // overrides/options.txt ends up at the top of the profile's game folder.
  EXPECT_TRUE(fs::exists(profile_game_dir(profile.id) / "options.txt"));
  EXPECT_TRUE(cache_is_empty());
}

TEST(ModpackIcon, the_picture_extension_comes_from_the_last_path_segment) {
  struct Case {
    const char *address;
    const char *extension;
  };
  // The extension comes from the last path segment, after dropping any query and fragment, and is
  // lower-cased. "png" is used when that segment has no dot, for svg, and when the only dot is in
  // an earlier segment. "b.jpg" in the query does not count.
  const Case cases[] = {{"https://cdn.modrinth.com/data/x/icon.PNG?size=64", "png"},
                        {"https://cdn.modrinth.com/data/x/icon.webp", "webp"},
                        {"https://cdn.modrinth.com/data/x/icon.JPEG#top", "jpeg"},
                        {"https://cdn.modrinth.com/data/x/icon", "png"},
                        {"https://media.forgecdn.net/avatars/thumbnails/1/icon", "png"},
                        {"https://cdn.modrinth.com/data/x.y/icon", "png"},
                        {"https://cdn.modrinth.com/icon.svg", "png"},
                        {"https://cdn.modrinth.com/icon.gif?a=b.jpg", "gif"}};
  for (const Case &c : cases) EXPECT_EQ(icon_picture_extension(c.address), c.extension) << c.address;
}

} // namespace
} // namespace ke::test
