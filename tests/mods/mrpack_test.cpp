/*
 * Tests reading a Modrinth pack index and installing packs from it. read_mrpack_index turns the
 * index JSON into a game version, a loader with its version, and the client files to fetch.
 * install_mrpack opens an archive, reads that index, downloads the files, copies overrides into a
 * new instance folder and reports progress. download_and_install_modpack first fetches a catalogue
 * version into the cache. The failure cases check that no instance folder remains, and the
 * overlapping-record cases also check that nothing was downloaded.
 */
#include "mods/mrpack.hpp"

#include <gtest/gtest.h>

#include <set>

#include "config/paths.hpp"
#include "core/hash.hpp"
#include "support/fake_modpack.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Wraps dependencies as an index. files is added only when given, so the default leaves the key
// out entirely.
Json index_with(Json dependencies, Json files = nullptr) {
  Json index{{"dependencies", std::move(dependencies)}};
  if (!files.is_null()) index["files"] = std::move(files);
  return index;
}

TEST(MrpackIndex, loader_from_the_dependencies) {
  struct Case {
    Json dependencies;
    Loader loader;
    std::string loader_version;
  };
  // When several loaders are listed, fabric-loader wins over forge, and neoforge wins over forge.
  // Quilt, or a non-string version, yields Vanilla with no loader version. A bare forge version
  // gets the game version prefixed: "47.2.0" with 1.20.1 becomes "1.20.1-47.2.0", while an already
  // prefixed one is kept.
  const Case cases[] = {
      {{{"minecraft", "1.20.2"}, {"fabric-loader", "0.14.24"}, {"forge", "48.0.1"}}, Loader::Fabric, "0.14.24"},
      {{{"minecraft", "1.20.2"}, {"quilt-loader", "0.21.0"}}, Loader::Vanilla, ""},
      {{{"minecraft", "1.20.1"}, {"forge", "47.2.0"}}, Loader::Forge, "1.20.1-47.2.0"},
      {{{"minecraft", "1.20.1"}, {"forge", "1.20.1-47.2.0"}}, Loader::Forge, "1.20.1-47.2.0"},
      {{{"minecraft", "1.21.1"}, {"neoforge", "21.1.77"}, {"forge", "x"}}, Loader::NeoForge, "21.1.77"},
      {{{"minecraft", "1.21.1"}, {"fabric-loader", 17}}, Loader::Vanilla, ""},
  };
  for (const Case &c : cases) {
    auto pack = read_mrpack_index(index_with(c.dependencies));
    ASSERT_TRUE(pack.has_value()) << c.dependencies.dump();
    EXPECT_EQ(pack->mc_version, c.dependencies["minecraft"]);
    EXPECT_EQ(pack->loader, c.loader) << c.dependencies.dump();
    EXPECT_EQ(pack->loader_version, c.loader_version) << c.dependencies.dump();
    EXPECT_TRUE(pack->files.empty());
  }
  // Dependencies that are not an object, lack minecraft, or give it as a number are all refused
  // with the same error.
  for (Json bad : {Json::array(), Json{{"fabric-loader", "1"}}, Json{{"minecraft", 1}}}) {
    auto pack = read_mrpack_index(index_with(bad));
    ASSERT_FALSE(pack.has_value()) << bad.dump();
    EXPECT_EQ(pack.error().to_string(), "pack has no minecraft version");
  }
}

TEST(MrpackIndex, files_for_the_client_with_usable_paths_and_addresses) {
  auto file = [](Json path, Json client, Json downloads) {
    Json f{{"path", std::move(path)}, {"downloads", std::move(downloads)}, {"hashes", {{"sha1", "ab"}}}};
    if (!client.is_null()) f["env"] = {{"client", std::move(client)}};
    return f;
  };
  const Json url = Json::array({"https://cdn.modrinth.com/a.jar", "https://elsewhere/a.jar"});
  // Only required, optional and env-less entries with a relative path and a string first download
  // are kept. Dropped: "unsupported" client entries, parent steps, a drive-like colon, a leading
  // slash or backslash, empty or non-string paths, empty or non-string downloads, and non-object
  // entries.
  Json files =
      Json::array({file("mods/ok.jar", "required", url), file("mods/opt.jar", "optional", url),
                   file("mods/server.jar", "unsupported", url), file("mods/../x.jar", nullptr, url),
                   file("mods/c:x.jar", nullptr, url), file("/abs.jar", nullptr, url), file("\\abs.jar", nullptr, url),
                   file("", nullptr, url), file(7, nullptr, url), file("mods/empty.jar", nullptr, Json::array()),
                   file("mods/num.jar", nullptr, {5}), "not an object", file("mods/plain.jar", nullptr, url)});
  // The last entry loses its hashes, so its sha1 is absent rather than empty.
  files.back().erase("hashes");
  auto pack = read_mrpack_index(index_with({{"minecraft", "1.20.2"}}, files));
  ASSERT_TRUE(pack.has_value());
  std::vector<std::string> paths;
  for (const MrpackFile &f : pack->files) paths.push_back(f.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"mods/ok.jar", "mods/opt.jar", "mods/plain.jar"}));
  // Of the two addresses, the first is used.
  EXPECT_EQ(pack->files[0].url, "https://cdn.modrinth.com/a.jar");
  EXPECT_EQ(pack->files[0].sha1, "ab");
  // plain.jar is at index 2 because only three entries are kept.
  EXPECT_EQ(pack->files[2].sha1, std::nullopt);
}

struct MrpackInstall : ::testing::Test {
  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};

  fs::path write_pack(const std::string &bytes) {
    // Always writes the same pack.mrpack, so each case overwrites the previous bytes.
    const fs::path file = home.path() / "pack.mrpack";
    write_text(file, bytes);
    return file;
  }
  std::set<std::string> instances() const {
    std::set<std::string> ids;
    if (fs::exists(home.path() / "instances"))
      for (const auto &entry : fs::directory_iterator(home.path() / "instances"))
        ids.insert(entry.path().filename().string());
    return ids;
  }
};

TEST_F(MrpackInstall, the_real_index_installs_with_its_overrides) {
  // Besides the real index, the archive carries a client override, an entry outside both override
  // roots, an override that shadows a downloaded mod, a path climbing out of the folder, and a
  // link entry.
  auto pack = real_mrpack(fake, {{"overrides/config/a.txt", "a"},
                                 {"client-overrides/options.txt", "o"},
                                 {"other/b.txt", "b"},
                                 {"overrides/mods/sodium-fabric-mc1.20.2-0.5.3.jar", "override"},
                                 {"overrides/../../escape.txt", "x"},
                                 {"overrides/link", "/etc/passwd", 0120777}});
  std::vector<float> fractions;
  auto profile = install_mrpack(write_pack(pack.archive), "My Pack", [&](float f) { fractions.push_back(f); });
  ASSERT_TRUE(profile.has_value()) << profile.error().to_string();

  EXPECT_EQ(profile->name, "My Pack");
  EXPECT_EQ(profile->mc_version, "1.20.2");
  EXPECT_EQ(profile->loader, Loader::Fabric);
  EXPECT_EQ(profile->loader_version, "0.14.24");
  EXPECT_EQ(profile->modpack, "Modrinth: My Pack");
  // A new profile gets a default icon and no image.
  EXPECT_EQ(profile->icon, "\U0001F4E6");
  EXPECT_EQ(profile->image, std::nullopt);

  const fs::path game = home.path() / "instances" / profile->id;
  std::set<std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(home.path()))
    if (!entry.is_directory()) files.insert(entry.path().lexically_relative(home.path()).generic_string());
  // Nothing may exist under the home folder except the source pack, the downloaded files and the
  // two accepted overrides. The climbing path, the link and other/b.txt must not be written.
  std::set<std::string> expected{"pack.mrpack"};
  for (const std::string &path : pack.paths) expected.insert("instances/" + profile->id + "/" + path);
  expected.insert("instances/" + profile->id + "/config/a.txt");
  expected.insert("instances/" + profile->id + "/options.txt");
  EXPECT_EQ(files, expected);
  EXPECT_EQ(read_text(game / "mods/fabric-api-0.90.7+1.20.2.jar"), "jar:mods/fabric-api-0.90.7+1.20.2.jar");
  // The override wins over the downloaded file at the same path.
  EXPECT_EQ(read_text(game / "mods/sodium-fabric-mc1.20.2-0.5.3.jar"), "override");
  // Progress is reported once per downloaded file and reaches 1.
  EXPECT_EQ(fractions.size(), pack.paths.size());
  EXPECT_FLOAT_EQ(fractions.empty() ? 0.0f : *std::max_element(fractions.begin(), fractions.end()), 1.0f);
}

TEST_F(MrpackInstall, a_pack_without_files_copies_only_the_overrides) {
  // No files key and no loader dependency: only the overrides are copied, and the profile is
  // Vanilla.
  const std::string bytes = mrpack_archive({{"dependencies", {{"minecraft", "1.20.1"}}}}, {{"overrides/a.txt", "a"}});
  auto profile = install_mrpack(write_pack(bytes), "Bare", [](float) {});
  ASSERT_TRUE(profile.has_value()) << profile.error().to_string();
  EXPECT_EQ(profile->loader, Loader::Vanilla);
  EXPECT_EQ(read_text(home.path() / "instances" / profile->id / "a.txt"), "a");
}

TEST_F(MrpackInstall, bad_archives_fail_before_any_folder_is_made) {
  struct Case {
    std::string bytes;
    std::string error;
  };
  // The malformed-JSON case leaves error empty, so only the refusal and the absent folder are
  // checked.
  const Case cases[] = {
      {"plainly not a zip", "Not a zip archive"},
      {build_zip({{"overrides/a.txt", "a"}}), "No such file: modrinth.index.json"},
      {build_zip({{"modrinth.index.json", "{nope"}}), ""},
      {mrpack_archive({{"dependencies", {{"forge", "1"}}}}, {}), "pack has no minecraft version"},
  };
  for (const Case &c : cases) {
    auto profile = install_mrpack(write_pack(c.bytes), "Bad", [](float) {});
    ASSERT_FALSE(profile.has_value());
    if (!c.error.empty()) {
      EXPECT_EQ(profile.error().root(), c.error);
    }
    EXPECT_TRUE(instances().empty());
  }
}

TEST_F(MrpackInstall, overrides_past_the_pack_limits_fail_and_leave_no_folder) {
  struct Case {
    const char *what;
    std::string zeros;
    std::uint64_t max_overrides_bytes;
    std::string error;
  };
  // A 5 MiB run of zeros expands over 1000 times its stored size, which trips the ratio check
  // under the default cap. 1 MiB of zeros against a 64 KiB (1 << 16) cap trips the total-size
  // check instead.
  const Case cases[] = {
      {"a bomb", std::string(5u << 20, '\0'), kMaxOverridesBytes,
       "archive entry expands more than 1000 times: overrides/zeros.bin"},
      {"more than the cap in all", std::string(1u << 20, '\0'), 1u << 16, "archive too large"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string bytes = mrpack_archive({{"dependencies", {{"minecraft", "1.20.1"}}}},
                                             {{"overrides/a.txt", "a"}, {"overrides/zeros.bin", c.zeros}});
    auto profile = install_mrpack(
        write_pack(bytes), "Bomb", [](float) {}, c.max_overrides_bytes);
    ASSERT_FALSE(profile.has_value());
    EXPECT_EQ(profile.error().to_string(), c.error);
    EXPECT_TRUE(instances().empty());
  }
}

TEST_F(MrpackInstall, a_pack_whose_records_overlap_or_disagree_is_refused_before_any_download_or_folder) {
  const std::string index = to_compact(real_mrpack_index(fake));
  // Entries of zeros that all point at one deflated record, each small enough
  // for the expansion check.
  std::vector<std::string> many_names, one_name;
  for (int i = 0; i < 16; ++i) {
    many_names.push_back("overrides/world/region-" + std::to_string(i) + ".bin");
    one_name.push_back("overrides/world/region.bin");
  }
  const std::string zeros(1u << 20, '\0');
  // Only the local headers show the first ones.
  std::vector<HostileArchive> cases = local_header_faults({"modrinth.index.json", index});
  // Sixteen names share one deflated record of 1 MiB of zeros. The error names region-1, the
  // second entry, as overlapping; with one name repeated, the same check fires on the repeat.
  cases.push_back(
      {"one record under many names", zip_sharing_one_record({{"modrinth.index.json", index}}, zeros, many_names),
       "cannot read archive entry overrides/world/region-1.bin: its content overlaps another entry's (possible zip "
       "bomb)"});
  cases.push_back(
      {"one record under one name", zip_sharing_one_record({{"modrinth.index.json", index}}, zeros, one_name),
       "cannot read archive entry overrides/world/region.bin: its content overlaps another entry's (possible zip "
       "bomb)"});
  for (const HostileArchive &c : cases) {
    SCOPED_TRACE(c.what);
    auto profile = install_mrpack(write_pack(c.bytes), "Bomb", [](float) {});
    ASSERT_FALSE(profile.has_value());
    EXPECT_EQ(profile.error().root(), c.error);
    EXPECT_TRUE(instances().empty());
    // No request reaches the fake server, so each archive is refused before any file is fetched.
    EXPECT_TRUE(fake.requests().empty());
  }
}

TEST_F(MrpackInstall, a_failed_download_removes_the_new_game_folder) {
  Json index = real_mrpack_index(fake);
  // Replacing the fourth file's expected sha1 makes that one download fail verification, and the
  // install then removes the folder it had made.
  index["files"][3]["hashes"]["sha1"] = std::string(40, '0');
  auto profile = install_mrpack(write_pack(mrpack_archive(index, {{"overrides/a.txt", "a"}})), "Broken", [](float) {});
  ASSERT_FALSE(profile.has_value());
  EXPECT_NE(profile.error().to_string().find("1 downloads failed"), std::string::npos) << profile.error().to_string();
  EXPECT_TRUE(instances().empty());
}

TEST_F(MrpackInstall, a_catalogue_version_is_fetched_installed_and_its_download_deleted) {
  auto pack = real_mrpack(fake, {{"overrides/a.txt", "a"}});
  fake.file("cdn.modrinth.com", "/data/pack/versions/1/pack.mrpack", pack.archive);
  ModVersion version;
  version.file_name = "pack.mrpack";
  version.url = FakeServer::url("cdn.modrinth.com", "/data/pack/versions/1/pack.mrpack");
  version.sha1 = sha1_hex(pack.archive);
  // A good version is downloaded to the cache and installed, and then the download is deleted.
  auto profile = download_and_install_modpack(version, "Catalogue Pack", [](float) {});
  ASSERT_TRUE(profile.has_value()) << profile.error().to_string();
  EXPECT_EQ(profile->modpack, "Modrinth: Catalogue Pack");
  EXPECT_TRUE(fs::is_empty(home.path() / "cache"));

  struct Case {
    std::optional<std::string> url;
    std::string file_name;
    std::string error;
  };
  // Refused: missing or empty urls, and file names with separators, "..", a drive prefix or
  // nothing at all. "a..b.mrpack" is refused too, even though ".." is not a whole segment there.
  const Case cases[] = {{std::nullopt, "pack.mrpack", "no download url"},
                        {"", "pack.mrpack", "no download url"},
                        {version.url, "../pack.mrpack", "invalid file name"},
                        {version.url, "a/b.mrpack", "invalid file name"},
                        {version.url, "a..b.mrpack", "invalid file name"},
                        {version.url, "C:pack.mrpack", "invalid file name"},
                        {version.url, "", "invalid file name"}};
  for (const Case &c : cases) {
    ModVersion bad = version;
    bad.url = c.url;
    bad.file_name = c.file_name;
    auto refused = download_and_install_modpack(bad, "X", [](float) {});
    ASSERT_FALSE(refused.has_value()) << c.file_name;
    EXPECT_EQ(refused.error().to_string(), c.error);
  }
  // One request in all, so every bad version was refused before any download.
  EXPECT_EQ(fake.count("cdn.modrinth.com", "/data/pack/versions/1/pack.mrpack"), 1u);
}

TEST_F(MrpackInstall, a_failed_install_keeps_the_download_in_the_cache) {
  // A zip with no index downloads fine but fails to install; the download stays in the cache and
  // no folder is made.
  const std::string bytes = build_zip({{"overrides/a.txt", "a"}});
  fake.file("cdn.modrinth.com", "/p.mrpack", bytes);
  ModVersion version;
  version.file_name = "p.mrpack";
  version.url = FakeServer::url("cdn.modrinth.com", "/p.mrpack");
  ASSERT_FALSE(download_and_install_modpack(version, "X", [](float) {}).has_value());
  EXPECT_FALSE(fs::is_empty(home.path() / "cache"));
  EXPECT_TRUE(instances().empty());
}

} // namespace
} // namespace ke::test
