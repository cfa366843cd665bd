/*
 * Checks rules_allow, which decides from a JSON list of allow and disallow rules whether something
 * applies on a given platform with a given set of enabled features. A table of small rule lists is
 * judged for both kWindowsX64 and kLinuxX64. One call judges the running platform. Last, a stored
 * version document's conditional JVM arguments are filtered per platform.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "game/versions/versions.hpp"

namespace ke {
namespace {

const std::vector<std::string> kNoFeatures;
const std::vector<std::string> kResolution = {"has_custom_resolution"};

TEST(RulesAllow, decides_for_each_system_as_the_last_matching_rule_says) {
  struct Case {
    std::string rules; // empty: no "rules" member
    const std::vector<std::string> &features;
    bool on_windows;
    bool on_linux;
  };
  // Worked cases: a feature value that is not true, such as "yes", matches only while the feature
  // is absent, so it allows with kNoFeatures and not with kResolution. A non-object entry such as
  // 5, an action other than allow, or a missing action leaves the list disallowing. An arch of x86
  // stops the rule on both x64 platforms while arm64 does not, and a non-string os name restricts
  // nothing.
  const Case cases[] = {
      {"", kNoFeatures, true, true},
      {R"({"action":"allow"})", kNoFeatures, true, true}, // not an array: as if absent
      {"[]", kNoFeatures, false, false},
      {R"([{"action":"allow"}])", kNoFeatures, true, true},
      {R"([{"action":"allow","os":{"name":"osx"}}])", kNoFeatures, false, false},
      {R"([{"action":"allow","os":{"name":"windows"}}])", kNoFeatures, true, false},
      {R"([{"action":"allow","os":{"name":"linux"}}])", kNoFeatures, false, true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"windows"}}])", kNoFeatures, false, true},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"linux"}}])", kNoFeatures, true, false},
      {R"([{"action":"allow"},{"action":"disallow","os":{"name":"osx"}}])", kNoFeatures, true, true},
      {R"([{"action":"allow","os":{"arch":"x86"}}])", kNoFeatures, false, false},
      {R"([{"action":"allow","os":{"arch":"arm64"}}])", kNoFeatures, true, true},
      {R"([{"action":"allow","os":{"name":"windows","arch":"x86"}}])", kNoFeatures, false, false},
      {R"([{"action":"allow","os":{"name":"windows","version":"^10\\."}}])", kNoFeatures, true, false},
      {R"([{"action":"allow","os":{"name":7}}])", kNoFeatures, true, true},
      {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", kResolution, true, true},
      {R"([{"action":"allow","features":{"has_custom_resolution":true}}])", kNoFeatures, false, false},
      {R"([{"action":"allow","features":{"is_demo_user":true}}])", kResolution, false, false},
      {R"([{"action":"allow","features":{"has_custom_resolution":"yes"}}])", kNoFeatures, true, true},
      {R"([{"action":"allow","features":{"has_custom_resolution":"yes"}}])", kResolution, false, false},
      {R"([{"action":"allow","features":{"has_custom_resolution":false}}])", kNoFeatures, true, true},
      {R"([{"action":"allow"},5])", kNoFeatures, false, false},
      {R"([{"action":"deny"}])", kNoFeatures, false, false},
      {R"([{"os":{"name":"linux"}}])", kNoFeatures, false, false},
      {R"([{"action":"allow","os":{"name":"linux"}},{"action":"allow","os":{"name":"windows"}}])", kNoFeatures, true,
       true},
  };
  for (const auto &c : cases) {
    // An empty string is passed as a null pointer, for a document with no rules member; otherwise
    // the pointer refers to this local, which stays alive through both calls.
    const Json rules = c.rules.empty() ? Json() : test::json(c.rules);
    const Json *given = c.rules.empty() ? nullptr : &rules;
    EXPECT_EQ(rules_allow(given, c.features, kWindowsX64), c.on_windows) << c.rules;
    EXPECT_EQ(rules_allow(given, c.features, kLinuxX64), c.on_linux) << c.rules;
  }
}

// The one-argument form judges the platform the tests run on, so this expectation holds only when
// the suite runs on Linux.
TEST(RulesAllow, running_platform_is_linux) {
  const Json linux_only = test::json(R"([{"action":"allow","os":{"name":"linux"}}])");
  EXPECT_TRUE(rules_allow(&linux_only));
}

// The conditional JVM arguments of a real document: which ones each system gets.
TEST(RulesAllow, picks_the_conditional_jvm_arguments_of_a_real_document) {
  const Json document = test::fixture_json("1.16.5.json");
  auto allowed_values = [&](const GamePlatform &platform) {
    std::vector<std::string> values;
    // Entries that are not objects are skipped; for an array value only its first string is kept,
    // which is enough to tell the arguments apart.
    for (const Json &argument : document["arguments"]["jvm"]) {
      if (!argument.is_object() || !rules_allow(&argument["rules"], kNoFeatures, platform)) continue;
      const Json &value = argument["value"];
      values.push_back(value.is_array() ? value[0].get<std::string>() : value.get<std::string>());
    }
    return values;
  };
  // None of the document's conditional JVM arguments applies to Linux without features, while
  // Windows gets a heap-dump path and an OS-name property, in document order.
  EXPECT_EQ(allowed_values(kLinuxX64), std::vector<std::string>{});
  const auto windows = allowed_values(kWindowsX64);
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_TRUE(windows[0].starts_with("-XX:HeapDumpPath=")) << windows[0];
  EXPECT_EQ(windows[1], "-Dos.name=Windows 10");
}

} // namespace
} // namespace ke
