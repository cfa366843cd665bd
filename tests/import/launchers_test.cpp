// The launcher scan over fixture home, data and configuration trees built here.
#include <gtest/gtest.h>

#include <filesystem>

#include "import/launchers.hpp"
#include "support/temp_dir.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;
using test::write_text;

// The three bases share one temporary folder, and bases() hands them over in home, data,
// configuration order. file() writes empty text unless told otherwise.
struct Tree {
  test::TempDir dir;
  fs::path home = dir.path() / "home";
  fs::path roaming = dir.path() / "share";
  fs::path config = dir.path() / "config";
  LauncherBases bases() const { return {home, roaming, config}; }
  void file(const fs::path &path, const std::string &text = "") { write_text(path, text); }
  void folder(const fs::path &path) { fs::create_directories(path); }
};

TEST(LauncherScan, nothing_installed_gives_an_empty_list) {
  Tree t;
  // Bases that do not exist, and even default-constructed empty bases, give an empty list rather
  // than an error.
  EXPECT_TRUE(scan_other_launchers(t.bases()).empty());
  EXPECT_TRUE(scan_other_launchers({}).empty());
}

// Profiles come from ModrinthApp and com.modrinth.theseus under the data base, and from
// com.modrinth.theseus under the configuration base. Only folders become candidates, so the text
// file is skipped.
TEST(LauncherScan, modrinth_profiles_from_both_data_folders_and_the_old_config_folder) {
  Tree t;
  t.file(t.roaming / "ModrinthApp/profiles/Zeta/mods/a.jar");
  t.file(t.roaming / "ModrinthApp/profiles/Zeta/mods/b.JAR");
  t.file(t.roaming / "ModrinthApp/profiles/Zeta/mods/c.jar.disabled");
  t.folder(t.roaming / "ModrinthApp/profiles/Zeta/mods/d.jar");
  t.file(t.roaming / "ModrinthApp/profiles/Zeta/icon.png", "png");
  t.folder(t.roaming / "ModrinthApp/profiles/alpha");
  t.file(t.roaming / "ModrinthApp/profiles/not-a-folder.txt");
  t.folder(t.roaming / "com.modrinth.theseus/profiles/Old");
  t.folder(t.config / "com.modrinth.theseus/profiles/Older");
  auto all = scan_other_launchers(t.bases());
  // Names are sorted in byte order within each profiles folder, and the folders follow one
  // another. "Old" and "Older" therefore come after "alpha", although a single sorted list would
  // put them first.
  ASSERT_EQ(all.size(), 4u);
  // Upper case sorts first.
  EXPECT_EQ(all[0].name, "Zeta");
  // Only regular files ending in ".jar", in any case, are counted. The ".disabled" file and the
  // folder named d.jar are left out, giving 2.
  EXPECT_EQ(all[0].mod_count, 2u);
  EXPECT_EQ(all[0].icon, t.roaming / "ModrinthApp/profiles/Zeta/icon.png");
  EXPECT_EQ(all[0].folder, t.roaming / "ModrinthApp/profiles/Zeta");
  EXPECT_EQ(all[1].name, "alpha");
  EXPECT_EQ(all[1].mod_count, 0u);
  EXPECT_FALSE(all[1].game_version);
  EXPECT_FALSE(all[1].loader);
  EXPECT_FALSE(all[1].icon);
  EXPECT_EQ(all[2].name, "Old");
  EXPECT_EQ(all[3].name, "Older");
}

// Instances are read from curseforge/minecraft/Instances and Documents/Curse/Minecraft/Instances
// under home. Unreadable JSON ("D broken") and a folder without the instance file ("E missing")
// yield no candidate, which leaves four.
TEST(LauncherScan, curseforge_instances_read_their_instance_file) {
  Tree t;
  const fs::path base = t.home / "curseforge/minecraft/Instances";
  t.file(base / "A Forge/minecraftinstance.json",
         R"({"gameVersion":"1.20.1","baseModLoader":{"name":"forge-47.2.0"},"name":"All the Forge",
             "profileImagePath":")" +
             (t.dir.path() / "pic.png").string() + R"("})");
  t.file(t.dir.path() / "pic.png", "png");
  t.file(base / "A Forge/mods/x.jar");
  t.file(base / "B empty version/minecraftinstance.json", R"({"gameVersion":"","name":""})");
  t.file(base / "C no loader/minecraftinstance.json", R"({"gameVersion":"1.21","profileImagePath":"/nowhere/x.png"})");
  t.file(base / "D broken/minecraftinstance.json", "{not json");
  t.folder(base / "E missing");
  t.file(t.home / "Documents/Curse/Minecraft/Instances/F/minecraftinstance.json",
         R"({"gameVersion":"1.20.1","baseModLoader":{"name":"fabric-0.15.11-1.20.1"}})");
  auto all = scan_other_launchers(t.bases());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].name, "All the Forge");
  EXPECT_EQ(all[0].game_version, "1.20.1");
  EXPECT_EQ(all[0].loader, Loader::Forge);
  // The baseModLoader name parses as a CurseForge loader id with the instance's game version, so
  // Forge gets "1.20.1-" in front.
  EXPECT_EQ(all[0].loader_version, "1.20.1-47.2.0");
  EXPECT_EQ(all[0].mod_count, 1u);
  // profileImagePath becomes the icon because that file exists.
  EXPECT_EQ(all[0].icon, t.dir.path() / "pic.png");
  // A present but empty name is taken as it is; an empty version is none.
  EXPECT_EQ(all[1].name, "");
  EXPECT_FALSE(all[1].game_version);
  // A file without a name falls back to the folder name.
  EXPECT_EQ(all[2].name, "C no loader");
  EXPECT_EQ(all[2].loader, Loader::Vanilla);
  EXPECT_EQ(all[2].loader_version, "");
  // With no baseModLoader the loader is Vanilla with an empty version. The image path that does
  // not exist gives no icon.
  EXPECT_FALSE(all[2].icon);
  EXPECT_EQ(all[3].name, "F");
  EXPECT_EQ(all[3].loader, Loader::Fabric);
  // The trailing "-1.20.1" is cut from the Fabric id, leaving "0.15.11".
  EXPECT_EQ(all[3].loader_version, "0.15.11");
}

TEST(LauncherScan, lunar_profiles_and_their_per_version_mod_folders) {
  Tree t;
  const fs::path base = t.home / ".lunarclient/profiles";
  // Jars only in version folders: no candidate for the profile itself.
  t.file(base / "p1/mods/fabric-1.21.4/a.jar");
  t.file(base / "p1/mods/fabric-1.21.4/dependencies/b.jar");
  t.file(base / "p1/mods/fabric-1.21.4/dependencies/c.jar");
  t.file(base / "p1/mods/fabric-latest/a.jar");
  t.file(base / "p1/mods/Fabric-1.21.3/a.jar");
  t.folder(base / "p1/mods/fabric-1.20");
  // Jars directly in mods: the profile itself, its first game version.
  t.file(base / "p2/mods/z.jar");
  t.folder(base / "p2/game-versions/1.21");
  t.folder(base / "p2/game-versions/1.20.4");
  t.file(base / "p2/fabricloader.log");
  t.file(base / "p2/icon.png");
  auto all = scan_other_launchers(t.bases());
  ASSERT_EQ(all.size(), 2u);
  // Only "fabric-1.21.4" makes a candidate; "fabric-latest", the upper-case "Fabric-1.21.3" and
  // the empty "fabric-1.20" give none. Its count takes in the dependencies folder: a, b and c make
  // 3.
  EXPECT_EQ(all[0].name, "Lunar 1.21.4 (Fabric)");
  EXPECT_EQ(all[0].folder, base / "p1");
  EXPECT_EQ(all[0].mods_folder, base / "p1/mods/fabric-1.21.4");
  EXPECT_EQ(all[0].game_version, "1.21.4");
  EXPECT_EQ(all[0].loader, Loader::Fabric);
  EXPECT_EQ(all[0].mod_count, 3u);
  EXPECT_EQ(all[1].name, "p2");
  // Of the game-versions folders "1.21" and "1.20.4", "1.20.4" sorts first in byte order and is
  // taken. With fabricloader.log present the loader is Fabric.
  EXPECT_EQ(all[1].game_version, "1.20.4");
  EXPECT_EQ(all[1].loader, Loader::Fabric);
  EXPECT_EQ(all[1].icon, base / "p2/icon.png");
  EXPECT_FALSE(all[1].mods_folder);
  EXPECT_EQ(all[1].mod_count, 1u);
}

// Instances come from PrismLauncher/instances and MultiMC/instances under the data base, and only
// when a ".minecraft" or "minecraft" folder exists. A pack without a net.minecraft component ("c
// no game") and broken JSON give no candidate.
TEST(LauncherScan, prism_and_multimc_instances) {
  Tree t;
  const fs::path prism = t.roaming / "PrismLauncher/instances";
  auto pack = [](const std::string &components) { return R"({"components":[)" + components + "]}"; };
  const std::string game = R"({"uid":"net.minecraft","version":"1.20.1"})";
  t.file(
      prism / "a/mmc-pack.json",
      pack(
          R"({"uid":"net.minecraftforge","version":"47.2.0"},{"uid":"net.fabricmc.fabric-loader","version":"0.15.11"},)" +
          game));
  // The first name= line is taken, with spaces and the carriage return trimmed: "  My Pack \r"
  // becomes "My Pack".
  t.file(prism / "a/instance.cfg", "InstanceType=OneSix\r\nname=  My Pack \r\nname=second\n");
  t.file(prism / "a/.minecraft/mods/m.jar");
  t.folder(prism / "a/minecraft");
  t.file(prism / "b/mmc-pack.json", pack(R"({"uid":"net.minecraftforge","version":"47.2.0"},)" + game));
  t.file(prism / "b/instance.cfg", "name=\n");
  t.folder(prism / "b/minecraft");
  t.file(prism / "c no game/mmc-pack.json", pack(R"({"uid":"net.minecraftforge","version":"47.2.0"})"));
  t.folder(prism / "c no game/minecraft");
  t.file(prism / "d no folder/mmc-pack.json", pack(game));
  t.file(prism / "e broken/mmc-pack.json", "[");
  t.file(t.roaming / "MultiMC/instances/f/mmc-pack.json",
         pack(R"({"uid":"net.minecraft","version":""},{"uid":"net.minecraftforge","version":"47.2.0"},)"
              R"({"uid":"org.quiltmc.quilt-loader","version":"0.26"})"));
  // A name that is not valid UTF-8 is dropped for the folder name, so this instance is listed as
  // "f".
  t.file(t.roaming / "MultiMC/instances/f/instance.cfg", "name=\xff\n");
  t.folder(t.roaming / "MultiMC/instances/f/.minecraft");
  t.file(t.roaming / "MultiMC/instances/g/mmc-pack.json",
         pack(game +
              R"(,{"uid":"org.quiltmc.quilt-loader","version":"0.26"},{"uid":"net.neoforged","version":"20.4.1"})"));
  t.folder(t.roaming / "MultiMC/instances/g/minecraft");
  auto all = scan_other_launchers(t.bases());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[0].name, "My Pack");
  // With both folders present, ".minecraft" is chosen.
  EXPECT_EQ(all[0].folder, prism / "a/.minecraft");
  // With Forge and Fabric both listed, Fabric and its version are taken. In "g", NeoForge is
  // chosen over quilt.
  EXPECT_EQ(all[0].loader, Loader::Fabric);
  EXPECT_EQ(all[0].loader_version, "0.15.11");
  EXPECT_EQ(all[0].mod_count, 1u);
  EXPECT_EQ(all[1].name, "");
  EXPECT_EQ(all[1].folder, prism / "b/minecraft");
  EXPECT_EQ(all[1].loader, Loader::Forge);
  EXPECT_EQ(all[1].loader_version, "1.20.1-47.2.0");
  // An empty game version is none; Forge then waits for the detected version.
  EXPECT_EQ(all[2].name, "f");
  EXPECT_FALSE(all[2].game_version);
  EXPECT_EQ(all[2].loader, Loader::Forge);
  EXPECT_EQ(all[2].loader_version, "-47.2.0");
  // The folder for "d no folder" is missing, so four candidates remain: a, b, f and g.
  EXPECT_EQ(all[3].loader, Loader::NeoForge);
  EXPECT_EQ(all[3].game_version, "1.20.1");
  for (const auto &c : all) EXPECT_FALSE(c.icon);
}

// The linked folder is followed, and its jar is counted. The link back to the profiles folder is
// listed once as a profile named "loop", and the scan ends there. The dangling link is skipped. An
// icon.png linking to a missing file gives no icon.
TEST(LauncherScan, links_cycles_and_dangling_icons_end_and_are_told_apart) {
  Tree t;
  const fs::path base = t.roaming / "ModrinthApp/profiles";
  t.file(t.dir.path() / "elsewhere/mods/a.jar");
  t.folder(base);
  fs::create_directory_symlink(t.dir.path() / "elsewhere", base / "linked");
  fs::create_directory_symlink(base, base / "loop");
  fs::create_symlink(t.dir.path() / "gone", base / "dangling");
  t.folder(base / "p");
  fs::create_symlink(base / "p/missing.png", base / "p/icon.png");
  auto all = scan_other_launchers(t.bases());
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].name, "linked");
  EXPECT_EQ(all[0].mod_count, 1u);
  EXPECT_EQ(all[1].name, "loop");
  EXPECT_EQ(all[2].name, "p");
  EXPECT_FALSE(all[2].icon);
}

TEST(LauncherScan, names_that_are_not_utf8_keep_their_bytes_in_the_path) {
  Tree t;
  const fs::path folder = t.roaming / "ModrinthApp/profiles" / "caf\xe9";
  t.folder(folder);
  auto all = scan_other_launchers(t.bases());
  ASSERT_EQ(all.size(), 1u);
  // The invalid byte shows up in the name as the Unicode replacement character, while the
  // candidate's folder keeps the raw bytes so the path still resolves.
  EXPECT_EQ(all[0].name, "caf\xEF\xBF\xBD");
  EXPECT_EQ(all[0].folder, folder);
  // A path with no file name part gives empty text.
  EXPECT_EQ(file_name_text("/"), "");
}

TEST(LauncherScan, a_settings_file_that_is_a_device_is_not_read) {
  Tree t;
  const fs::path p = t.home / "curseforge/minecraft/Instances/x";
  t.folder(p);
  fs::create_symlink("/dev/zero", p / "minecraftinstance.json");
  // The instance file links to a device rather than a regular file, so it is not read and the
  // folder gives no candidate.
  EXPECT_TRUE(scan_other_launchers(t.bases()).empty());
}

} // namespace
} // namespace ke
