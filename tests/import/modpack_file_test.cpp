// Modpack files as new profiles: CurseForge zips resolved on the fake catalogue,
// Modrinth packs handed on, and hostile or refused archives.
#include "import/modpack_file.hpp"

#include <gtest/gtest.h>

#include <set>

#include "config/paths.hpp"
#include "i18n/i18n.hpp"
#include "support/fake_catalogue.hpp"
#include "support/fake_modpack.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"
#include "support/zip_builder.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

// Builds a minimal CurseForge manifest for Minecraft 1.20.1. Unless the caller gives others, it
// uses one primary Fabric loader, the name "Pack" and the overrides folder "overrides".
Json manifest(Json files, Json loaders = Json::array({{{"id", "fabric-0.15.11"}, {"primary", true}}}),
              std::string name = "Pack") {
  return Json{{"minecraft", {{"version", "1.20.1"}, {"modLoaders", std::move(loaders)}}},
              {"name", std::move(name)},
              {"files", std::move(files)},
              {"overrides", "overrides"}};
}

// IDs are given as strings but stored as JSON numbers, as in a real manifest. std::stoull throws
// on text that is not a number.
Json file_entry(std::string_view project, std::string_view file) {
  return Json{{"projectID", std::stoull(std::string(project))}, {"fileID", std::stoull(std::string(file))}};
}

// The members are built in order. The routing and the catalogue both take the fake server, so they
// must come after it, and TempHome comes first so that every path lands inside the temporary home.
struct CurseForgePack : ::testing::Test {
  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};

  // manifest.json is put first among the archive entries. The zip is written into the temporary
  // home under the given file name, because some cases derive the profile name from that name.
  fs::path write_pack(const Json &doc, std::vector<ZipEntry> extra = {}, std::string file = "modpack.zip") {
    extra.insert(extra.begin(), ZipEntry{"manifest.json", doc.dump()});
    const fs::path path = home.path() / file;
    write_text(path, build_zip(extra));
    return path;
  }
  // Registers a CurseForge project together with one Fabric 1.20.1 version. The returned version's
  // id is the file id that the manifest must name. Passing downloadable false gives a file that
  // the import has to list for the user instead of fetching.
  FakeVersion add(std::string id, ContentKind kind, std::string file_name, bool downloadable = true) {
    catalogue.add_project({.source = CatalogSource::CurseForge, .kind = kind, .id = id, .title = "P" + id});
    return catalogue.add_version({.project_id = id,
                                  .game_versions = {"1.20.1"},
                                  .loaders = {"fabric"},
                                  .file_name = std::move(file_name),
                                  .downloadable = downloadable});
  }
  // No game folder was left behind.
  bool no_instances() const {
    // A missing instances folder counts the same as an empty one.
    const fs::path folder = home.path() / "instances";
    return !fs::exists(folder) || fs::is_empty(folder);
  }
  // Counts requests made to either of the two CurseForge API hosts. Downloads from file hosts are
  // not counted.
  std::size_t api_requests() const {
    std::size_t n = 0;
    for (const auto &r : fake.requests())
      if (r.host == "api.curseforge.com" || r.host == "api.curse.tools") ++n;
    return n;
  }
};

// Three downloadable files each land in the folder for their class, and the overrides are copied
// too. Everything that cannot be fetched goes into result->manual in manifest order: the file that
// is not downloadable, the file whose name is unsafe, project 1006 (which the catalogue does not
// have), and project 1007 (whose fileID is a string instead of a number).
TEST_F(CurseForgePack, files_land_by_class_and_the_rest_is_listed_for_the_user) {
  const FakeVersion mod = add("1001", ContentKind::Mod, "mod.jar");
  const FakeVersion shader = add("1002", ContentKind::Shader, "shader.zip");
  const FakeVersion pack = add("1003", ContentKind::ResourcePack, "textures.zip");
  const FakeVersion hidden = add("1004", ContentKind::Mod, "website-only.jar", false);
  const FakeVersion unsafe = add("1005", ContentKind::Mod, "..evil.jar");
  Json files = Json::array({file_entry("1001", mod.id), file_entry("1002", shader.id), file_entry("1003", pack.id),
                            file_entry("1004", hidden.id), file_entry("1005", unsafe.id), file_entry("1006", "999"),
                            Json{{"projectID", 1007}, {"fileID", "12"}}});
  auto result =
      import_modpack_file(write_pack(manifest(files), {{"overrides/config/a.txt", "a"}}), FakeCatalogue::kApiKey, {});
  ASSERT_TRUE(result) << result.error().to_string();
  const Profile &p = result->profile;
  EXPECT_EQ(p.name, "Pack");
  EXPECT_EQ(p.modpack, "CurseForge: Pack");
  EXPECT_EQ(p.mc_version, "1.20.1");
  EXPECT_EQ(p.loader, Loader::Fabric);
  EXPECT_EQ(p.loader_version, "0.15.11");
  EXPECT_EQ(p.icon, "\U0001F4E6");
  const fs::path game = profile_game_dir(p.id);
  EXPECT_TRUE(fs::exists(game / "mods/mod.jar"));
  EXPECT_TRUE(fs::exists(game / "shaderpacks/shader.zip"));
  EXPECT_TRUE(fs::exists(game / "resourcepacks/textures.zip"));
  EXPECT_EQ(read_text(game / "config/a.txt"), "a");
  // Unresolved entries are written as "project N, file M" because there is no file name to show
  // for them.
  EXPECT_EQ(result->manual, (std::vector<std::string>{"website-only.jar", "..evil.jar", "project 1006, file 999",
                                                      "project 1007, file 12"}));
  EXPECT_TRUE(catalogue.faults().empty());
}

TEST_F(CurseForgePack, files_the_reply_leaves_out_are_named_in_the_users_language) {
  struct Case {
    const char *language;
    const char *named;
  };
  // The text naming a missing file follows the language chosen with set_language.
  for (const Case &c : {Case{"en", "project 1006, file 999"}, Case{"de", "Projekt 1006, Datei 999"}}) {
    SCOPED_TRACE(c.language);
    set_language(c.language);
    auto result = import_modpack_file(write_pack(manifest(Json::array({file_entry("1006", "999")}))), "", {});
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(result->manual, std::vector<std::string>{c.named});
  }
  // Restores English so that later tests, which compare English texts, are not affected by the
  // last case.
  set_language("en");
}

// If the projects lookup fails with status 500, the import still succeeds. Without class
// information, a shader file is placed in mods.
TEST_F(CurseForgePack, a_failed_projects_request_puts_everything_in_mods) {
  const FakeVersion shader = add("1002", ContentKind::Shader, "shader.zip");
  catalogue.on_curseforge("/mods", [](const RecordedRequest &) { return FakeReply::status_only(500); });
  auto result = import_modpack_file(write_pack(manifest(Json::array({file_entry("1002", shader.id)}))), "", {});
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_TRUE(fs::exists(profile_game_dir(result->profile.id) / "mods/shader.zip"));
}

// A failed files lookup cannot be worked around. The error keeps the status 503, and the folder
// that was already started is removed.
TEST_F(CurseForgePack, a_failed_files_request_fails_and_leaves_no_folder) {
  const FakeVersion mod = add("1001", ContentKind::Mod, "mod.jar");
  catalogue.on_curseforge("/mods/files", [](const RecordedRequest &) { return FakeReply::status_only(503); });
  auto result = import_modpack_file(write_pack(manifest(Json::array({file_entry("1001", mod.id)}))), "", {});
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().to_string().find("503"), std::string::npos) << result.error().to_string();
  EXPECT_TRUE(no_instances());
}

// Reads a real manifest from the source tree. Each fileID is rewritten to the id the fake
// catalogue gives the version added for that project, so every entry resolves.
TEST_F(CurseForgePack, the_real_manifest_installs_with_its_forge_loader) {
  Json doc = parse_json(read_text(std::string(KE_SOURCE_DIR) + "/tests/support/data/curseforge-manifest.json"))
                 .value_or(Json());
  ASSERT_TRUE(doc.is_object());
  for (Json &entry : doc["files"]) {
    const std::string project = std::to_string(entry["projectID"].get<std::uint64_t>());
    entry["fileID"] = std::stoull(add(project, ContentKind::Mod, "p" + project + ".jar").id);
  }
  auto result = import_modpack_file(write_pack(doc, {{"overrides/options.txt", "o"}}), "", {});
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(result->profile.name, "My First Adventure Pack");
  EXPECT_EQ(result->profile.loader, Loader::Forge);
  // A Forge version is prefixed with the Minecraft version from the manifest.
  EXPECT_EQ(result->profile.loader_version, "1.16.5-36.2.34");
  EXPECT_TRUE(result->manual.empty());
  std::size_t jars = 0;
  for (const auto &e : fs::directory_iterator(profile_game_dir(result->profile.id) / "mods"))
    jars += e.is_regular_file();
  // One jar per manifest entry proves that nothing was merged or dropped.
  EXPECT_EQ(jars, doc["files"].size());
}

// A loader that is not recognised is refused while the manifest is being read, so the CurseForge
// API is never called and no folder is made.
TEST_F(CurseForgePack, an_unknown_loader_is_refused_before_any_request_or_folder) {
  const FakeVersion mod = add("1001", ContentKind::Mod, "mod.jar");
  auto result = import_modpack_file(
      write_pack(manifest(Json::array({file_entry("1001", mod.id)}), Json::array({{{"id", "liteloader-1.12"}}}))), "",
      {});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "unsupported mod loader: liteloader-1.12");
  EXPECT_EQ(api_requests(), 0u);
  EXPECT_TRUE(no_instances());
}

// Each archive from local_header_faults has a local header that disagrees with the zip's
// directory. Every one is refused with the reason in its message, before any request and before
// any folder exists.
TEST_F(CurseForgePack, a_pack_whose_local_headers_disagree_is_refused_before_any_request_or_folder) {
  const FakeVersion mod = add("1001", ContentKind::Mod, "mod.jar");
  const std::string doc = manifest(Json::array({file_entry("1001", mod.id)})).dump();
  for (const HostileArchive &c : local_header_faults({"manifest.json", doc})) {
    SCOPED_TRACE(c.what);
    write_text(home.path() / "hostile.zip", c.bytes);
    auto result = import_modpack_file(home.path() / "hostile.zip", "", {});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "not a zip / mrpack file: " + c.error);
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_TRUE(no_instances());
  }
}

// Checks which loader is chosen, how the name falls back, and which override folder is copied;
// every file found in the game folder is compared with the expected set.
TEST_F(CurseForgePack, loaders_names_and_override_folders) {
  struct Case {
    Json doc;
    std::vector<ZipEntry> entries;
    std::string file;
    Loader loader;
    std::string loader_version;
    std::string name;
    std::set<std::string> files;
  };
  const Json forge_then_neo =
      Json::array({{{"id", "forge-47.2.0"}, {"primary", false}}, {{"id", "neoforge-20.4.1"}, {"primary", true}}});
  // Without any primary flag, the first loader is used. Forge gets the Minecraft prefix
  // ("1.20.1-47.2.0") and NeoForge does not.
  const Json forge_first = Json::array({{{"id", "forge-47.2.0"}}, {{"id", "neoforge-20.4.1"}}});
  // An empty loader list gives Vanilla. An empty name falls back to the archive's file name with
  // only its last extension removed, so "my.pack.v2.zip" becomes "my.pack.v2".
  Json custom = manifest(Json::array(), Json::array(), "");
  custom["overrides"] = "overrides2";
  Json whole = manifest(Json::array());
  whole["overrides"] = "";
  Json dot = manifest(Json::array());
  dot["overrides"] = ".";
  Json no_loaders = manifest(Json::array());
  // A manifest with no modLoaders key at all also gives Vanilla.
  no_loaders["minecraft"].erase("modLoaders");
  Case cases[] = {
      {manifest(Json::array(), forge_then_neo), {}, "a.zip", Loader::NeoForge, "20.4.1", "Pack", {}},
      {manifest(Json::array(), forge_first), {}, "a.zip", Loader::Forge, "1.20.1-47.2.0", "Pack", {}},
      {no_loaders, {}, "a.zip", Loader::Vanilla, "", "Pack", {}},
      {custom,
       {{"overrides/a.txt", "a"}, {"overrides2/b.txt", "b"}},
       "my.pack.v2.zip",
       Loader::Vanilla,
       "",
       "my.pack.v2",
       {"b.txt"}},
      // "" selects the whole archive, the manifest included; "." names no folder of it.
      {whole,
       {{"x/c.txt", "c"}, {"overrides/d.txt", "d"}},
       "a.zip",
       Loader::Fabric,
       "0.15.11",
       "Pack",
       {"manifest.json", "x/c.txt", "overrides/d.txt"}},
      {dot, {{"x/c.txt", "c"}, {"overrides/d.txt", "d"}}, "a.zip", Loader::Fabric, "0.15.11", "Pack", {}},
  };
  for (const Case &c : cases) {
    auto result = import_modpack_file(write_pack(c.doc, c.entries, c.file), "", {});
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(result->profile.loader, c.loader) << c.doc.dump();
    EXPECT_EQ(result->profile.loader_version, c.loader_version) << c.doc.dump();
    EXPECT_EQ(result->profile.name, c.name);
    std::set<std::string> found;
    const fs::path game = profile_game_dir(result->profile.id);
    // Paths are made relative and generic, so they compare the same on every platform.
    for (auto it = fs::recursive_directory_iterator(game); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_regular_file()) found.insert(it->path().lexically_relative(game).generic_string());
    EXPECT_EQ(found, c.files) << c.doc.dump();
  }
}

// The entries try to leave the game folder by several routes: parent steps, an absolute path,
// drive prefixes, backslash parent steps, a symlink and a NUL inside a name. Only the two plain
// files should be written.
TEST_F(CurseForgePack, hostile_entries_stay_inside_and_the_rest_installs) {
  fs::path path = write_pack(manifest(Json::array()), {{"overrides/../../x", "x"},
                                                       {"../x", "x"},
                                                       {"/abs", "x"},
                                                       {"C:x", "x"},
                                                       {"overrides/C:x", "x"},
                                                       {"overrides/a\\..\\..\\x", "x"},
                                                       {"overrides/nXul", "x"},
                                                       {"overrides/link", "/etc/passwd", 0120777},
                                                       {"overrides/ok.txt", "ok"},
                                                       {"overrides\\win\\w.txt", "w"}});
  // A NUL inside a name, written straight into the archive's bytes.
  std::string bytes = read_text(path);
  // Replaces the 'X' of "nXul" with a NUL at each place the name appears, both the local header
  // and the directory entry, so the two copies still agree.
  for (std::size_t at = bytes.find("nXul"); at != std::string::npos; at = bytes.find("nXul", at)) bytes[at + 1] = '\0';
  write_text(path, bytes);
  auto result = import_modpack_file(path, "", {});
  ASSERT_TRUE(result) << result.error().to_string();
  std::set<std::string> everywhere;
  // Walks the whole temporary home, not only the game folder, so that a file written outside it
  // would also show up.
  for (auto it = fs::recursive_directory_iterator(home.path()); it != fs::recursive_directory_iterator(); ++it)
    if (!it->is_directory()) everywhere.insert(it->path().lexically_relative(home.path()).generic_string());
  const std::string game = "instances/" + result->profile.id + "/";
  // A name with a NUL inside is skipped like the other unsafe names.
  EXPECT_EQ(everywhere, (std::set<std::string>{"modpack.zip", game + "ok.txt", game + "win/w.txt"}));
}

// A 1 MiB entry is tested against a 64 KiB cap passed as the fourth argument. The import fails,
// and what it had already written is removed.
TEST_F(CurseForgePack, overrides_over_the_cap_fail_and_leave_no_folder) {
  const fs::path path = write_pack(manifest(Json::array()), {{"overrides/zeros.bin", std::string(1u << 20, '\0')}});
  auto result = import_modpack_file(path, "", {}, 1u << 16);
  ASSERT_FALSE(result);
  EXPECT_TRUE(no_instances());
}

// Plain text is rejected as not being a zip. A zip without a manifest gives the "unknown file"
// text, and a manifest without a version gets its own error. Broken JSON only has to fail, so its
// case leaves the text unchecked.
TEST_F(CurseForgePack, files_that_are_no_pack) {
  write_text(home.path() / "text.zip", "just text");
  write_text(home.path() / "other.zip", build_zip({{"readme.txt", "hi"}}));
  write_text(home.path() / "noversion.zip", build_zip({{"manifest.json", R"({"minecraft":{}})"}}));
  write_text(home.path() / "notjson.zip", build_zip({{"manifest.json", "{"}}));
  struct Case {
    const char *file;
    std::string error;
  } cases[] = {{"text.zip", "not a zip / mrpack file: Not a zip archive"},
               {"other.zip", tr("import.unknown_file")},
               {"noversion.zip", "manifest has no minecraft version"},
               {"notjson.zip", ""}};
  for (const Case &c : cases) {
    auto result = import_modpack_file(home.path() / c.file, "", {});
    ASSERT_FALSE(result) << c.file;
    if (!c.error.empty()) {
      EXPECT_EQ(result.error().to_string(), c.error);
    }
  }
  // A path that does not exist fails as well.
  EXPECT_FALSE(import_modpack_file(home.path() / "missing.zip", "", {}));
  EXPECT_TRUE(no_instances());
}

// When a zip holds both a Modrinth index and a CurseForge manifest, the Modrinth index wins.
TEST_F(CurseForgePack, a_zip_with_both_index_files_is_a_modrinth_pack) {
  auto served = real_mrpack(fake, {{"manifest.json", manifest(Json::array()).dump()}});
  write_text(home.path() / "both.zip", served.archive);
  auto result = import_modpack_file(home.path() / "both.zip", "", {});
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(result->profile.name, "both");
  EXPECT_EQ(result->profile.modpack, "Modrinth: both");
  EXPECT_TRUE(result->manual.empty());
}

} // namespace
} // namespace ke::test
