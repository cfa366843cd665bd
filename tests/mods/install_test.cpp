/*
 * Installs catalogue versions into a profile and pins the results down: the walk through
 * dependencies, the folder used for each kind, the rules for file names, VulkanMod, and the jobs
 * that post messages to the app. Installing provides a temporary home, a fake server that routing
 * is pointed at, and a Fabric 1.20.1 profile. Each test stocks the catalogue itself. InstallJob
 * adds a channel so that a job's messages can be read back and checked in order with shaped.
 */
#include <gtest/gtest.h>

#include "config/paths.hpp"
#include "core/text.hpp"
#include "i18n/i18n.hpp"
#include "mods/install.hpp"
#include "mods/jobs.hpp"
#include "mods/requests.hpp"
#include "net/endpoints.hpp"
#include "support/fake_catalogue.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// A data folder, a Fabric 1.20.1 profile and an empty fake catalogue.
struct Installing {
  // Members are built in declaration order. The routing and the catalogue take the fake server, so
  // they must follow it.
  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  FakeCatalogue catalogue{fake};
  Profile profile = [] {
    Profile p = Profile::create();
    p.mc_version = "1.20.1";
    p.loader = Loader::Fabric;
    return p;
  }();

  fs::path mods() { return profile_mods_dir(profile.id); }
  // The file names fetched from the catalogues' file hosts, in order.
  Strings downloaded() {
    Strings out;
    for (const auto &r : fake.requests())
      if (r.host == endpoints::modrinth_cdn_host || r.host == endpoints::curseforge_cdn_host)
        out.push_back(text::percent_decode(r.raw_path.substr(r.raw_path.rfind('/') + 1)));
    return out;
  }
  // The error_code form makes a missing folder yield an empty list instead of throwing. Sorting
  // makes the comparison ignore listing order.
  Strings files_in(const fs::path &folder) {
    Strings out;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(folder, ec)) out.push_back(entry.path().filename().string());
    std::ranges::sort(out);
    return out;
  }
  // Takes the first Modrinth version with no game or loader filter and no key. On failure it
  // records a test failure and returns an empty version, so the case can go on.
  ModVersion listed(std::string_view project) {
    auto versions = project_versions(CatalogSource::Modrinth, project, std::nullopt, std::nullopt, "");
    EXPECT_TRUE(versions && !versions->empty()) << project;
    return versions && !versions->empty() ? versions->front() : ModVersion{};
  }
};

TEST(Installation, follows_required_dependencies_through_the_catalogue) {
  struct Project {
    std::string id;
    Strings dependencies{};
    // An empty file name means "<id>.jar".
    std::string file{};          // default: "<id>.jar"
    std::string game = "1.20.1"; // the one game version of its one version
  };
  struct Case {
    const char *name;
    std::vector<Project> projects; // the first is installed
    Strings present;               // files in the mods folder before; "<id>.jar" with the catalogue's bytes
    Strings installed;
    Strings downloaded;
    std::string error{};
  };
  // In the "present by name" case, B is found on disk, so B's own dependency C is never reached. A
  // file that is present only as ".disabled" does not count as present. If a dependency lookup
  // fails, the files downloaded so far stay, but no list of installed files is returned.
  const Case cases[] = {
      {"two projects requiring each other", {{"A", {"B"}}, {"B", {"A"}}}, {}, {"A.jar", "B.jar"}, {"A.jar", "B.jar"}},
      {"depth first, each once",
       {{"A", {"B", "C"}}, {"B", {"C"}}, {"C"}},
       {},
       {"A.jar", "B.jar", "C.jar"},
       {"A.jar", "B.jar", "C.jar"}},
      {"a dependency present by name is not followed",
       {{"A", {"B"}}, {"B", {"C"}}, {"C"}},
       {"B.jar"},
       {"A.jar"},
       {"A.jar"}},
      {"a dependency present only disabled is fetched again",
       {{"A", {"B"}}, {"B"}},
       {"B.jar.disabled"},
       {"A.jar", "B.jar"},
       {"A.jar", "B.jar"}},
      {"a dependency with nothing for the game is skipped",
       {{"A", {"B", "C"}}, {"B", {}, "", "1.19.4"}, {"C"}},
       {},
       {"A.jar", "C.jar"},
       {"A.jar", "C.jar"}},
      {"the chosen file present with its hash is not fetched but reported", {{"A"}}, {"A.jar"}, {"A.jar"}, {}},
      {"a dependency list the catalogue cannot give ends the installation",
       {{"A", {"Gone", "B"}}, {"B"}},
       {},
       {},
       {"A.jar"},
       "dependency Gone: GET https://api.modrinth.com/v2/project/Gone/version?loaders=%5B%22fabric%22%5D&"
       "game_versions=%5B%221.20.1%22%5D -> 404 Not Found"},
      {"a hostile root file name writes nothing", {{"A", {"B"}, "../A.jar"}, {"B"}}, {}, {}, {}, "invalid file name"},
      {"a hostile dependency file name stops there",
       {{"A", {"B", "C"}}, {"B", {}, "x\\..\\B.jar"}, {"C"}},
       {},
       {},
       {"A.jar"},
       "invalid file name"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Installing t;
    for (const Project &p : c.projects) {
      t.catalogue.add_project({.id = p.id, .slug = "slug-" + p.id, .title = p.id});
      auto version = t.catalogue.add_version({.project_id = p.id,
                                              .game_versions = {p.game},
                                              .loaders = {"fabric"},
                                              .dependencies = p.dependencies,
                                              .file_name = p.file.empty() ? p.id + ".jar" : p.file});
      // Any name starting with the version's file name is written with the catalogue's own bytes,
      // which also covers "B.jar.disabled". Because the bytes match, the stored hash matches.
      for (const std::string &name : c.present)
        if (name.starts_with(version.file_name)) write_text(t.mods() / name, version.body);
    }
    const ModVersion root = t.listed(c.projects.front().id);
    // Clears the listing request from the log, so downloaded() only sees what the installation
    // itself fetched.
    t.fake.clear_log();
    auto installed = install_with_dependencies(t.profile, root, "");
    if (c.error.empty()) {
      ASSERT_TRUE(installed) << installed.error().to_string();
      EXPECT_EQ(*installed, c.installed);
    } else {
      ASSERT_FALSE(installed);
      EXPECT_EQ(installed.error().to_string(), c.error);
    }
    EXPECT_EQ(t.downloaded(), c.downloaded);
    // The mods folder should hold exactly the files that were present plus the files that were
    // downloaded.
    Strings expected_files = c.present;
    for (const auto &name : c.downloaded) expected_files.push_back(name);
    std::ranges::sort(expected_files);
    EXPECT_EQ(t.files_in(t.mods()), expected_files);
    // A name like "../A.jar" must not have been written one level up, in the game folder.
    EXPECT_FALSE(fs::exists(profile_game_dir(t.profile.id) / "A.jar"));
  }
}

// A shader is installed alone into shaderpacks, and its dependency is not followed into mods. A
// data pack needs a world: both no world and an empty world name are refused.
TEST(Installation, other_kinds_are_one_file_in_their_folder) {
  Installing t;
  t.catalogue.add_defaults();
  auto shader = project_versions(CatalogSource::Modrinth, FakeCatalogue::kModrinthShader, "1.20.1", std::nullopt, "");
  ASSERT_TRUE(shader && !shader->empty());
  ModVersion with_dependency = shader->front();
  with_dependency.dependencies = {std::string(FakeCatalogue::kModrinthLib)};
  auto installed = install_project_version(t.profile, with_dependency, ContentKind::Shader, std::nullopt, "");
  ASSERT_TRUE(installed) << installed.error().to_string();
  EXPECT_EQ(*installed, Strings{"soft-shadows-1.0.zip"});
  EXPECT_EQ(t.files_in(profile_game_dir(t.profile.id) / "shaderpacks"), Strings{"soft-shadows-1.0.zip"});
  EXPECT_TRUE(t.files_in(t.mods()).empty());

  auto data = project_versions(CatalogSource::Modrinth, FakeCatalogue::kModrinthDataPack, "1.20.1", std::nullopt, "");
  ASSERT_TRUE(data && data->size() == 2);
  const ModVersion pack = data->back();
  t.fake.clear_log();
  for (std::optional<std::string_view> world :
       {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
    auto refused = install_project_version(t.profile, pack, ContentKind::DataPack, world, "");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().to_string(), "Choose the world for the data pack.");
  }
  ModVersion website_only = pack;
  // A version with no download address is refused before anything is fetched.
  website_only.url.reset();
  auto no_address = install_project_version(t.profile, website_only, ContentKind::DataPack, std::nullopt, "");
  ASSERT_FALSE(no_address);
  EXPECT_EQ(no_address.error().to_string(), tr("error.cf_no_download"));
  EXPECT_TRUE(t.downloaded().empty());

  auto into_world = install_project_version(t.profile, pack, ContentKind::DataPack, "My World", "");
  ASSERT_TRUE(into_world) << into_world.error().to_string();
  EXPECT_EQ(t.files_in(profile_game_dir(t.profile.id) / "saves" / "My World" / "datapacks"),
            Strings{"more-trades-1.0.zip"});
}

TEST(Installation, catalogue_file_names_must_be_plain) {
  // Rejects empty names, both kinds of separator, a drive colon, ".", any ".." sequence even
  // inside a name, and an embedded NUL. The three-byte string_view keeps the NUL in the name.
  for (std::string_view name : std::initializer_list<std::string_view>{"", "a/b.jar", "a\\b.jar", "C:x.jar", "..",
                                                                       "a..b.jar", ".", std::string_view("a\0b", 3)})
    EXPECT_FALSE(is_catalogue_file_name(name)) << name;
  // Spaces, a plus sign and a leading dot are allowed.
  for (std::string_view name : {"a.jar", "Mod Name+1.0.jar", ".hidden.jar"}) EXPECT_TRUE(is_catalogue_file_name(name));
}

// A disabled jar whose name contains VulkanMod counts as present, so no request is made.
TEST(Installation, vulkanmod_counts_when_any_mods_file_names_it) {
  Installing t;
  t.catalogue.add_defaults();
  write_text(t.mods() / "VulkanMod_1.20.1-0.3.jar.disabled", "old");
  ASSERT_TRUE(ensure_vulkanmod(t.profile));
  EXPECT_TRUE(t.fake.requests().empty());
}

// Asks Modrinth for the vulkanmod project's versions without an API key and installs the first
// build. A game version with no build gives an error that names that version.
TEST(Installation, vulkanmod_installs_the_first_build_or_names_the_missing_one) {
  Installing t;
  t.catalogue.add_defaults();
  ASSERT_TRUE(ensure_vulkanmod(t.profile));
  EXPECT_EQ(t.files_in(t.mods()), Strings{"VulkanMod_1.20.1-0.4.1.jar"});
  const RecordedRequest asked = t.fake.requests().front();
  EXPECT_EQ(asked.raw_path, "/v2/project/vulkanmod/version");
  EXPECT_EQ(asked.header("x-api-key"), "");

  Profile old = Profile::create();
  old.mc_version = "1.8.9";
  old.loader = Loader::Fabric;
  auto missing = ensure_vulkanmod(old);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "VulkanMod has no build for 1.8.9");
}

// The messages of one install job, in order.
struct InstallJob : Installing {
  // The sender goes into the link, and the receiver is kept so that the test can read back what
  // the job posted.
  Receiver<AppMsg> rx;
  JobLink link;
  InstallJob() {
    auto [tx, receiver] = make_channel<AppMsg>();
    rx = std::move(receiver);
    link = JobLink{tx, nullptr};
  }
  // try_recv does not block, so this returns what has already been posted, in order.
  std::vector<AppMsg> posted() {
    std::vector<AppMsg> out;
    while (auto m = rx.try_recv()) out.push_back(std::move(*m));
    return out;
  }
};

// The size check comes first, so the fold never indexes past the end. The && fold is evaluated
// left to right, so i++ pairs the k-th type with messages[k]. For example, shaped<A, B> on {A, B}
// is true, and on {B, A} it is false.
template <class... M> bool shaped(const std::vector<AppMsg> &messages) {
  std::size_t i = 0;
  return messages.size() == sizeof...(M) && (std::holds_alternative<M>(messages[i++]) && ...);
}

// Of the versions 1.20.1, 1.21 and 1.20.4, the profile takes 1.21, which is the highest, not the
// first listed. The messages arrive in this order: the saved profile, the installed mark keyed
// "<profile id>:<project id>", the installed names, and then Done.
TEST(InstallJobs, a_new_profile_follows_the_newest_version) {
  InstallJob t;
  t.catalogue.add_project({.id = "P1", .slug = "tool", .title = "Tool"});
  t.catalogue.add_version({.project_id = "P1",
                           .version_number = "2",
                           .game_versions = {"1.20.1", "1.21", "1.20.4"},
                           .loaders = {"fabric"},
                           .file_name = "tool-2.jar"});
  new_profile_install_job("P1", "Tool", "", std::nullopt, std::nullopt, CatalogSource::Modrinth, ContentKind::Mod,
                          t.link);
  auto messages = t.posted();
  ASSERT_TRUE((shaped<msg::ProfileSaved, msg::MarkInstalled, msg::ModsInstalled, msg::Done>(messages)));
  const Profile made = std::get<msg::ProfileSaved>(messages[0]).profile;
  EXPECT_EQ(made.name, "Tool (1.21)");
  EXPECT_EQ(made.mc_version, "1.21");
  EXPECT_EQ(made.loader, Loader::Fabric);
  EXPECT_EQ(made.icon, "\U0001F527");
  EXPECT_FALSE(std::get<msg::ProfileSaved>(messages[0]).launched_from); // replaces the stored profile whole
  EXPECT_EQ(std::get<msg::MarkInstalled>(messages[1]).key, made.id + ":P1");
  EXPECT_EQ(std::get<msg::ModsInstalled>(messages[2]).profile_id, made.id);
  EXPECT_EQ(std::get<msg::ModsInstalled>(messages[2]).names, Strings{"tool-2.jar"});
  EXPECT_TRUE(fs::exists(profile_mods_dir(made.id) / "tool-2.jar"));
}

TEST(InstallJobs, the_new_profiles_loader_comes_from_the_first_version) {
  struct Case {
    Strings loaders;
    Loader loader;
  };
  // Loader names are compared without regard to case, and an exact match is required, so
  // "neoforged" falls back to Fabric. NeoForge wins over Forge, and Fabric wins over Forge. Quilt,
  // an empty list and unknown names all give Fabric.
  const Case cases[] = {{{"Forge", "NEOFORGE"}, Loader::NeoForge},
                        {{"forge"}, Loader::Forge},
                        {{"forge", "fabric"}, Loader::Fabric},
                        {{"quilt"}, Loader::Fabric},
                        {{}, Loader::Fabric},
                        {{"neoforged"}, Loader::Fabric}};
  for (const Case &c : cases) {
    ModVersion v;
    v.game_versions = {"1.20.1", "1.20.1"};
    v.loaders = c.loaders;
    auto made = profile_for_version(v, "X");
    ASSERT_TRUE(made);
    EXPECT_EQ(made->loader, c.loader) << (c.loaders.empty() ? "" : c.loaders.front());
  }
  ModVersion snapshots;
  // A version that lists only snapshots and pre-releases makes no profile.
  snapshots.game_versions = {"24w10a", "1.21-pre1", "1"};
  EXPECT_FALSE(profile_for_version(snapshots, "X"));
}

// With only a snapshot version, the job fails before any profile is saved. When no version exists
// for the loader the profile got, the profile has already been saved when the failure is posted.
TEST(InstallJobs, new_profile_failures_keep_their_order) {
  InstallJob t;
  t.catalogue.add_project({.id = "SNAP", .slug = "snap", .title = "Snap"});
  t.catalogue.add_version(
      {.project_id = "SNAP", .game_versions = {"24w10a"}, .loaders = {"fabric"}, .file_name = "s.jar"});
  new_profile_install_job("SNAP", "Snap", "", std::nullopt, std::nullopt, CatalogSource::Modrinth, ContentKind::Mod,
                          t.link);
  auto snapshot = t.posted();
  ASSERT_TRUE(shaped<msg::Failed>(snapshot));
  EXPECT_EQ(std::get<msg::Failed>(snapshot[0]).text, "No compatible version found.");

  // The newest version names a loader no version is published for: the made profile stays.
  t.catalogue.add_project({.id = "ODD", .slug = "odd", .title = "Odd"});
  t.catalogue.add_version(
      {.project_id = "ODD", .game_versions = {"1.20.1"}, .loaders = {"quilt"}, .file_name = "o.jar"});
  new_profile_install_job("ODD", "Odd", "", std::nullopt, std::nullopt, CatalogSource::Modrinth, ContentKind::Mod,
                          t.link);
  auto no_version = t.posted();
  ASSERT_TRUE((shaped<msg::ProfileSaved, msg::Failed>(no_version)));
  EXPECT_EQ(std::get<msg::Failed>(no_version[1]).text, "No version for Minecraft 1.20.1 / Fabric.");
}

// When an existing profile is given, no new profile is saved. The data pack goes into that world's
// datapacks folder.
TEST(InstallJobs, a_data_pack_into_a_profile_installs_only_a_data_pack_build) {
  InstallJob t;
  t.catalogue.add_defaults();
  new_profile_install_job(std::string(FakeCatalogue::kModrinthDataPack), "More Trades", "", t.profile, "World",
                          CatalogSource::Modrinth, ContentKind::DataPack, t.link);
  auto messages = t.posted();
  ASSERT_TRUE((shaped<msg::MarkInstalled, msg::ModsInstalled, msg::Done>(messages)));
  EXPECT_EQ(std::get<msg::ModsInstalled>(messages[1]).names, Strings{"more-trades-1.0.zip"});
  EXPECT_TRUE(fs::exists(profile_game_dir(t.profile.id) / "saves" / "World" / "datapacks" / "more-trades-1.0.zip"));
}

// Installing a version the user chose posts no installed mark, but its dependency is still
// installed after it. A CurseForge file that can only be fetched from the website makes the job
// post Failed.
TEST(InstallJobs, installing_a_chosen_version_marks_nothing) {
  InstallJob t;
  t.catalogue.add_defaults();
  const ModVersion chosen = t.listed(FakeCatalogue::kModrinthMod);
  install_job(t.profile, chosen, "", std::nullopt, ContentKind::Mod, t.link);
  auto messages = t.posted();
  ASSERT_TRUE((shaped<msg::ModsInstalled, msg::Done>(messages)));
  EXPECT_EQ(std::get<msg::ModsInstalled>(messages[0]).names, (Strings{"iron-chests-2.0.0.jar", "kelvane-lib-1.0.jar"}));

  auto curseforge = project_versions(CatalogSource::CurseForge, FakeCatalogue::kCurseForgeWebsiteOnly, std::nullopt,
                                     std::nullopt, "");
  ASSERT_TRUE(curseforge && !curseforge->empty());
  install_job(t.profile, curseforge->front(), "", std::nullopt, ContentKind::Mod, t.link);
  auto refused = t.posted();
  ASSERT_TRUE(shaped<msg::Failed>(refused));
  EXPECT_EQ(std::get<msg::Failed>(refused[0]).text, tr("error.cf_no_download"));
}

// The dependency of a CurseForge file is resolved on CurseForge with the given key. The fake
// catalogue records no faults.
TEST(InstallJobs, curseforge_dependencies_come_from_curseforge) {
  InstallJob t;
  t.catalogue.add_defaults();
  auto files = project_versions(CatalogSource::CurseForge, FakeCatalogue::kCurseForgeMod, "1.20.1", Loader::Fabric,
                                FakeCatalogue::kApiKey);
  ASSERT_TRUE(files && !files->empty());
  install_job(t.profile, files->front(), std::string(FakeCatalogue::kApiKey), std::nullopt, ContentKind::Mod, t.link);
  auto messages = t.posted();
  ASSERT_TRUE((shaped<msg::ModsInstalled, msg::Done>(messages)));
  EXPECT_EQ(std::get<msg::ModsInstalled>(messages[0]).names,
            (Strings{"iron-furnaces-fabric-1.0.jar", "cloth-lib-1.0.jar"}));
  EXPECT_EQ(t.catalogue.faults(), Strings{});
}

} // namespace
} // namespace ke::test
