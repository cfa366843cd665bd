/*
 * Checks the version rules in profiles/choice.hpp against tables of version strings. Each loader's
 * availability is probed for every version. version_choices is fed a small manifest, with and
 * without snapshots. version_label is compared with the marked strings expected for the two pinned
 * versions.
 */
#include "profiles/choice.hpp"

#include <gtest/gtest.h>

namespace ke::test {
namespace {

TEST(LoaderAvailable, FollowsTheVersionBoundsOfEachLoader) {
  struct Case {
    const char *version;
    bool forge, fabric, neoforge;
  };
  const Case cases[] = {
      {"1.8.9", true, true, false},     {"1.1", true, false, false},         {"1.2", true, false, false},
      {"1.3", true, true, false},       {"1.0", false, false, false},        {"1.20", true, true, false},
      {"1.20.0", true, true, false},    {"1.20.1", true, true, true},        {"1.21", true, true, true},
      {"26.3", true, true, true},       {"2.0", true, true, true},           {"0.30", false, false, false},
      {"24w14a", false, true, false},   {"1.21.4-pre1", false, true, false}, {"", false, true, false},
      {"1.20.1.1", false, true, false}, {"26", false, true, false},
  };
  for (const Case &c : cases) {
    // All cases share the same expectation lines, so the trace prints the version on any failure
    // inside the loop.
    SCOPED_TRACE(c.version);
    EXPECT_TRUE(loader_available(Loader::Vanilla, c.version));
    EXPECT_EQ(loader_available(Loader::Forge, c.version), c.forge);
    EXPECT_EQ(loader_available(Loader::Fabric, c.version), c.fabric);
    EXPECT_EQ(loader_available(Loader::NeoForge, c.version), c.neoforge);
  }
}

TEST(VersionChoices, KeepReleasesAndOfferThePinnedVersions) {
  const std::vector<VersionEntry> manifest = {
      {"1.21", "release", "", ""},    {"24w14a", "snapshot", "", ""}, {"1.8.9", "release", "", ""},
      {"b1.7.3", "old_beta", "", ""}, {"a1.0", "old_alpha", "", ""},  {"1.7.10", "release", "", ""},
  };
  struct Case {
    std::vector<VersionEntry> versions;
    bool snapshots;
    std::vector<std::string> expected;
  };
  // Old beta and alpha entries are dropped, and snapshots are kept only when the flag is set.
  // Manifest order is kept, and 1.8.9 then 26.3 are appended only when missing. The last case
  // already has 26.3, so only 1.8.9 is added after "1.0".
  const Case cases[] = {
      {{}, false, {"1.8.9", "26.3"}},
      {manifest, false, {"1.21", "1.8.9", "1.7.10", "26.3"}},
      {manifest, true, {"1.21", "24w14a", "1.8.9", "1.7.10", "26.3"}},
      {{{"26.3", "release", "", ""}, {"1.0", "release", "", ""}}, false, {"26.3", "1.0", "1.8.9"}},
  };
  for (const Case &c : cases) EXPECT_EQ(version_choices(c.versions, c.snapshots), c.expected);
}

// Only 1.8.9 and 26.3 get a mark, after two spaces. Other versions, including "", come back
// unchanged.
TEST(VersionChoices, MarkOnlyThePinnedVersionsInTheirLabels) {
  EXPECT_EQ(version_label("1.8.9"), "1.8.9  \u2694 PvP");
  EXPECT_EQ(version_label("26.3"), "26.3  \u2605");
  EXPECT_EQ(version_label("1.21"), "1.21");
  EXPECT_EQ(version_label(""), "");
}

} // namespace
} // namespace ke::test
