/*
 * Checks the profile editing rules: choosing a game version for a new or an existing profile,
 * choosing a loader version, and deciding whether a profile counts as edited. The helper profile
 * carries a loader version and an installed version id, so each test can see which of them a
 * choice clears.
 */
#include "profiles/edit.hpp"

#include <gtest/gtest.h>

namespace ke::test {
namespace {

Profile profile_with(Loader loader, std::string version) {
  Profile p;
  p.id = "abc";
  p.loader = loader;
  p.mc_version = std::move(version);
  p.loader_version = "0.15.0";
  p.installed_version_id = "fabric-loader-0.15.0-1.21";
  return p;
}

// NeoForge does not exist for 1.8.9, so the new profile falls back to Vanilla and its loader
// version is cleared.
TEST(NewProfileVersion, FallsBackToVanillaWhereTheLoaderDoesNotExist) {
  Profile draft = profile_with(Loader::NeoForge, "1.21");
  choose_new_profile_version(draft, "1.8.9");
  EXPECT_EQ(draft.loader, Loader::Vanilla);
  EXPECT_EQ(draft.mc_version, "1.8.9");
  EXPECT_EQ(draft.loader_version, "");

  Profile same = profile_with(Loader::Fabric, "26.3");
  choose_new_profile_version(same, "26.3");
  EXPECT_EQ(same.loader, Loader::Fabric);
  EXPECT_EQ(same.loader_version, "") << "picking the same version again resets the loader version";
}

// An existing profile keeps its loader, so a version that loader lacks is refused and the profile
// must still equal its copy. For Fabric the same version is accepted, and both the loader version
// and the installed id are cleared.
TEST(EditorVersion, IsRefusedWhenTheFixedLoaderDoesNotExistForIt) {
  Profile neo = profile_with(Loader::NeoForge, "1.21");
  Profile before = neo;
  EXPECT_FALSE(choose_profile_version(neo, "1.8.9"));
  EXPECT_EQ(neo, before);

  Profile fabric = profile_with(Loader::Fabric, "1.21");
  EXPECT_TRUE(choose_profile_version(fabric, "1.8.9"));
  EXPECT_EQ(fabric.mc_version, "1.8.9");
  EXPECT_EQ(fabric.loader_version, "");
  EXPECT_FALSE(fabric.installed_version_id);
}

// Any loader version choice, even an empty one, drops the installed version id.
TEST(EditorLoaderVersion, ClearsTheInstalledVersion) {
  Profile p = profile_with(Loader::Forge, "1.20.1");
  choose_profile_loader_version(p, "");
  EXPECT_EQ(p.loader_version, "");
  EXPECT_FALSE(p.installed_version_id);
}

// Each case changes one field of a copy. Only name, icon, image, version, loader, loader version,
// memory and client mods count. The installed id, modpack and companion flag do not.
TEST(ProfileEdited, ComparesOnlyTheFieldsThePagesEdit) {
  struct Case {
    const char *what;
    void (*change)(Profile &);
    bool edited;
  };
  const Case cases[] = {
      {"nothing", [](Profile &) {}, false},
      {"name", [](Profile &p) { p.name += "x"; }, true},
      {"icon", [](Profile &p) { p.icon = "A"; }, true},
      {"image", [](Profile &p) { p.image = "x.png"; }, true},
      {"version", [](Profile &p) { p.mc_version = "1.21"; }, true},
      {"loader", [](Profile &p) { p.loader = Loader::Forge; }, true},
      {"loader version", [](Profile &p) { p.loader_version = "1"; }, true},
      {"memory set", [](Profile &p) { p.ram_override_mb = 4096; }, true},
      {"client mods", [](Profile &p) { p.client_mods = true; }, true},
      {"installed id", [](Profile &p) { p.installed_version_id.reset(); }, false},
      {"modpack", [](Profile &p) { p.modpack = "pack"; }, false},
      {"companion flag", [](Profile &p) { p.tamsor = true; }, false},
  };
  for (const Case &c : cases) {
    Profile before = profile_with(Loader::Fabric, "26.3");
    Profile after = before;
    c.change(after);
    EXPECT_EQ(profile_edited(before, after), c.edited) << c.what;
  }
  Profile a = profile_with(Loader::Fabric, "26.3"), b = a;
  a.ram_override_mb = 2048;
  b.ram_override_mb = 4096;
  EXPECT_TRUE(profile_edited(a, b)) << "the memory value counts, not only whether it is set";
}

} // namespace
} // namespace ke::test
