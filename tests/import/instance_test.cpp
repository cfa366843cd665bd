// Copying an instance into a new profile: the copy list's rules, the per-version
// jars, progress, detection and what a failed copy leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "config/paths.hpp"
#include "import/instance.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Relative path -> content of every regular file below the folder.
std::map<std::string, std::string> snapshot(const fs::path &root) {
  // Links are recorded as "-> target" and their targets are not read. Comparing snapshots before
  // and after an import therefore shows the source tree, links included, was left unchanged. The
  // iterator does not descend into directory links by default, so a loop link cannot make it
  // recurse.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->is_symlink())
      out[fs::relative(it->path(), root).string()] = "-> " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      out[fs::relative(it->path(), root).string()] = read_text(it->path());
  }
  return out;
}

// Sorted, so comparisons do not depend on the order in which the copy list was filled.
std::vector<std::string> destinations(const CopyList &list) {
  std::vector<std::string> out;
  for (const auto &[source, destination] : list) out.push_back(destination.string());
  std::sort(out.begin(), out.end());
  return out;
}

// Fills only the fields an instance scan would find. Everything else, such as source and
// mods_folder, keeps its default.
ImportCandidate candidate(std::string name, fs::path folder, std::optional<std::string> game,
                          std::optional<Loader> loader, std::string loader_version = "") {
  ImportCandidate c;
  c.name = std::move(name);
  c.folder = std::move(folder);
  c.game_version = std::move(game);
  c.loader = loader;
  c.loader_version = std::move(loader_version);
  return c;
}

// Each test gets a fresh temporary home and folder. The instance lives at "instance" inside that
// folder, and file() writes "x" unless given other text.
struct Instance {
  test::TempHome home;
  test::TempDir dir;
  fs::path root = dir.path() / "instance";
  void file(const std::string &relative, const std::string &text = "x") { write_text(root / relative, text); }
};

// The excluded names (logs, crash reports, caches, launcher settings files, backups and the rest)
// are dropped only directly under the root. "Logs" in another case and "logs" or "saves" inside
// config are kept. The shaders folder lands as shaderpacks. With both options false the worlds are
// left out and mods come along; with both true the world is copied and the mods folder is not.
TEST(CopyInstanceTree, top_level_rules_apply_only_at_the_top) {
  Instance in;
  for (const char *name : {"logs/latest.log",
                           ".fabric/x",
                           "crash-reports/c.txt",
                           "jfr/a",
                           "cache/a",
                           "debug/a",
                           ".mixin.out/a",
                           "downloads/a",
                           "mods_backup/a.jar",
                           "modlist.html",
                           "instance.cfg",
                           "profile.json",
                           "minecraftinstance.json",
                           "game-versions/1.21/a",
                           "mmc-pack.json",
                           "fabricloader.log",
                           "base-modpack.mrpack",
                           "optionsLC.txt",
                           "Logs/kept.txt",
                           "config/saves/kept.txt",
                           "config/logs/kept.txt",
                           "saves/world/level.dat",
                           "mods/a.jar",
                           "mods/sub/b.jar",
                           "shaders/s.zip",
                           "options.txt"})
    in.file(name);
  struct Case {
    CopyOptions options;
    std::vector<std::string> expected;
  } cases[] = {
      {{false, false},
       {"Logs/kept.txt", "config/logs/kept.txt", "config/saves/kept.txt", "mods/a.jar", "mods/sub/b.jar", "options.txt",
        "shaderpacks/s.zip"}},
      {{true, true},
       {"Logs/kept.txt", "config/logs/kept.txt", "config/saves/kept.txt", "options.txt", "saves/world/level.dat",
        "shaderpacks/s.zip"}},
  };
  for (const Case &c : cases) {
    CopyList list;
    copy_instance_tree(in.root, {}, c.options, list);
    // Only copy_worlds is printed to tell the two failing cases apart.
    EXPECT_EQ(destinations(list), c.expected) << c.options.copy_worlds;
  }
}

// Following the link lets the outside folder's file show up as config/linked/b.txt. The links back
// to the root and to config itself end without repeating files. The dangling link and the link to
// a device add nothing.
TEST(CopyInstanceTree, links_are_followed_and_cycles_end) {
  Instance in;
  in.file("config/a.txt");
  write_text(in.dir.path() / "outside/b.txt", "b");
  fs::create_directory_symlink(in.dir.path() / "outside", in.root / "config/linked");
  fs::create_directory_symlink(in.root, in.root / "config/up");
  fs::create_directory_symlink(in.root / "config", in.root / "config/self");
  fs::create_symlink(in.dir.path() / "gone", in.root / "dangling");
  fs::create_symlink("/dev/null", in.root / "device");
  CopyList list;
  copy_instance_tree(in.root, {}, {}, list);
  EXPECT_EQ(destinations(list), (std::vector<std::string>{"config/a.txt", "config/linked/b.txt"}));
}

// Game version and loader are both given, so the detection callback is never called. The profile
// takes the fixed import icon and is not a modpack. The logs folder stays behind, and the source,
// with its loop link, matches its earlier snapshot.
TEST(ImportInstance, copies_into_a_new_game_folder_and_leaves_the_source_alone) {
  Instance in;
  in.file("options.txt", "fov:90");
  in.file("mods/a.jar", "jar");
  in.file("logs/latest.log");
  fs::create_directory_symlink(in.root, in.root / "loop");
  const auto before = snapshot(in.root);
  ImportCandidate c = candidate("Pack", in.root, "1.20.1", Loader::Fabric, "0.15.11");
  int detections = 0;
  // The comma expression counts the call and then returns nullopt.
  auto profile = import_instance(c, false, [&](const fs::path &) { return ++detections, std::nullopt; }, {});
  ASSERT_TRUE(profile) << profile.error().to_string();
  EXPECT_EQ(detections, 0);
  EXPECT_EQ(profile->name, "Pack");
  EXPECT_EQ(profile->mc_version, "1.20.1");
  EXPECT_EQ(profile->loader, Loader::Fabric);
  EXPECT_EQ(profile->loader_version, "0.15.11");
  EXPECT_EQ(profile->icon, "\U0001F4E5");
  EXPECT_FALSE(profile->modpack);
  const fs::path game = profile_game_dir(profile->id);
  EXPECT_EQ(read_text(game / "options.txt"), "fov:90");
  EXPECT_EQ(read_text(game / "mods/a.jar"), "jar");
  EXPECT_FALSE(fs::exists(game / "logs"));
  EXPECT_EQ(snapshot(in.root), before);
}

TEST(ImportInstance, lunar_version_folders_give_the_mods) {
  Instance in;
  in.file("mods/top.jar");
  in.file("mods/fabric-1.21.4/a.jar", "a");
  in.file("mods/fabric-1.21.4/readme.txt");
  in.file("mods/fabric-1.21.4/dependencies/b.jar", "b");
  in.file("options.txt");
  // With mods_folder set to the version folder, only that folder's jars become the profile's mods.
  // The jar in its dependencies folder is flattened into mods as well. The readme and the
  // top-level mods/top.jar are not copied, while options.txt still is.
  ImportCandidate c = candidate("Lunar 1.21.4 (Fabric)", in.root, "1.21.4", Loader::Fabric);
  c.source = ImportSource::LunarClient;
  c.mods_folder = in.root / "mods/fabric-1.21.4";
  auto profile = import_instance(c, false, {}, {});
  ASSERT_TRUE(profile);
  const fs::path game = profile_game_dir(profile->id);
  EXPECT_EQ(snapshot(game),
            (std::map<std::string, std::string>{{"mods/a.jar", "a"}, {"mods/b.jar", "b"}, {"options.txt", "x"}}));
}

// With 45 files, progress is reported before files 0, 20 and 40 as the count done over the total:
// 0, 20/45 and 40/45. An empty folder reports nothing at all.
TEST(ImportInstance, progress_every_twenty_files) {
  Instance in;
  for (int i = 0; i < 45; ++i) in.file("config/f" + std::to_string(i));
  ImportCandidate c = candidate("Many", in.root, "1.21", Loader::Vanilla);
  std::vector<float> seen;
  ASSERT_TRUE(import_instance(c, false, {}, [&](float f) { seen.push_back(f); }));
  EXPECT_EQ(seen, (std::vector<float>{0.0f, 20.0f / 45, 40.0f / 45}));

  seen.clear();
  fs::create_directories(in.dir.path() / "empty");
  c.folder = in.dir.path() / "empty";
  EXPECT_TRUE(import_instance(c, false, {}, [&](float f) { seen.push_back(f); }));
  EXPECT_TRUE(seen.empty());
}

// Detection runs on the new profile's mods folder once the copy is done, so a.jar is already
// there. It fills only the game version and loader the scan left empty: Fabric found by the scan
// stays, even when Forge is detected. When nothing is found, a new profile's default game version
// is used and the loader stays Vanilla. A Forge version beginning with "-" gets the detected or
// default game version put in front.
TEST(ImportInstance, detection_fills_only_what_the_scan_did_not_find) {
  Instance in;
  in.file("mods/a.jar");
  struct Case {
    std::optional<std::string> game;
    std::optional<Loader> loader;
    std::string loader_version;
    std::optional<std::pair<std::string, Loader>> detected;
    std::string expected_game;
    Loader expected_loader;
    std::string expected_loader_version;
  } cases[] = {
      {std::nullopt, std::nullopt, "", std::pair{std::string("1.20.1"), Loader::Forge}, "1.20.1", Loader::Forge, ""},
      {"1.19.2", std::nullopt, "", std::pair{std::string("1.20.1"), Loader::NeoForge}, "1.19.2", Loader::NeoForge, ""},
      {std::nullopt, Loader::Fabric, "0.15", std::pair{std::string("1.21"), Loader::Forge}, "1.21", Loader::Fabric,
       "0.15"},
      // Nothing found: a new profile's game version, the loader stays.
      {std::nullopt, std::nullopt, "", std::nullopt, Profile{}.mc_version, Loader::Vanilla, ""},
      // Forge read without a game version gets the one found in front.
      {std::nullopt, Loader::Forge, "-47.2.0", std::pair{std::string("1.20.1"), Loader::Forge}, "1.20.1", Loader::Forge,
       "1.20.1-47.2.0"},
      {std::nullopt, Loader::Forge, "-47.2.0", std::nullopt, Profile{}.mc_version, Loader::Forge,
       Profile{}.mc_version + "-47.2.0"},
  };
  for (const Case &c : cases) {
    ImportCandidate imported = candidate("d", in.root, c.game, c.loader, c.loader_version);
    fs::path scanned;
    // The scanned path is recorded to check which folder detection was given.
    auto profile = import_instance(imported, false,
                                   [&](const fs::path &mods) {
                                     scanned = mods;
                                     return c.detected;
                                   },
                                   {});
    ASSERT_TRUE(profile);
    EXPECT_EQ(scanned, profile_mods_dir(profile->id));
    EXPECT_TRUE(fs::exists(scanned / "a.jar"));
    EXPECT_EQ(profile->mc_version, c.expected_game);
    EXPECT_EQ(profile->loader, c.expected_loader);
    EXPECT_EQ(profile->loader_version, c.expected_loader_version);
  }
}

// Import fails, and the error text holds the source's mods path followed by ": ".
TEST(ImportInstance, a_failed_copy_leaves_no_game_folder) {
  Instance in;
  in.file("a.txt");
  // A file where the new game folder has its mods folder cannot be copied.
  in.file("mods", "not a folder");
  ImportCandidate c = candidate("Broken", in.root, "1.21", Loader::Vanilla);
  auto profile = import_instance(c, false, {}, {});
  ASSERT_FALSE(profile);
  EXPECT_NE(profile.error().to_string().find((in.root / "mods").string() + ": "), std::string::npos);
  const fs::path instances = in.home.path() / "instances";
  // The instances folder may never have been made, but if it exists it must be empty, so no
  // partial game folder is left behind.
  EXPECT_TRUE(!fs::exists(instances) || fs::is_empty(instances));
}

} // namespace
} // namespace ke
