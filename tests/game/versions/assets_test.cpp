/*
 * Tests asset planning and resource copying. asset_downloads reads a version's assetIndex
 * reference and loads the index from assets/indexes/<id>.json. It turns the index's objects into
 * downloads under assets/objects/<first two hex digits>/<hash>, plus name-to-hash copies when the
 * index asks for them. copy_asset_resources then copies those objects into the game's resources
 * folder. AssetInstall runs the whole path against the fake mirror.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

class AssetPlanning : public ::testing::Test {
protected:
  test::TempHome home;
  // Declared after `home` because it is built from home.path(), and members are initialized in
  // declaration order.
  fs::path assets = home.path() / "assets";

  // The index is placed first (no SHA-1 in the document), so no request is made.
  Result<AssetPlan> plan(const std::string &index, const std::string &asset_index = R"({"id":"t"})") {
    const Json reference = test::json(asset_index);
    // A reference that is not an object, or that has no id, is stored as "legacy", the id
    // asset_downloads is expected to use in that case.
    const std::string id =
        reference.is_object() && reference.contains("id") ? reference["id"].get<std::string>() : "legacy";
    test::write_text(assets / "indexes" / (id + ".json"), index);
    // The version document holds only the assetIndex key, so nothing else can affect the plan.
    return asset_downloads(Json{{"assetIndex", reference}});
  }
};

TEST_F(AssetPlanning, needs_an_asset_index) {
  auto result = asset_downloads(test::json(R"({"id":"x"})"));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().to_string(), "version has no assetIndex");
}

TEST_F(AssetPlanning, an_index_given_as_text_is_the_legacy_index) {
  auto result = plan(R"({"objects":{}})", R"("1.8")");
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_EQ(result->index_id, "legacy");
}

TEST_F(AssetPlanning, copies_only_for_indexes_that_ask_for_them) {
  struct Case {
    std::string flags;
    bool copies;
  };
  // Only a JSON true in "virtual" or "map_to_resources" turns copying on; the string "true" and
  // the number 1 do not.
  const Case cases[] = {
      {R"("virtual":true)", true},    {R"("map_to_resources":true)", true},
      {R"("virtual":"true")", false}, {R"("virtual":false,"map_to_resources":1)", false},
      {R"("other":true)", false},
  };
  for (const auto &c : cases) {
    auto result = plan("{" + c.flags + R"(,"objects":{"b/two.ogg":{"hash":"bb22"},"a/one.ogg":{"hash":"aa11"}}})");
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(result->copy_to_resources, c.copies) << c.flags;
    ASSERT_EQ(result->objects.size(), 2u);
    EXPECT_EQ(result->copies.size(), c.copies ? 2u : 0u) << c.flags;
    // Key order: a/one.ogg first.
    EXPECT_EQ(result->objects[0].url, game_hosts::asset_object_base() + "aa/aa11");
    EXPECT_EQ(result->objects[0].dest, assets / "objects" / "aa" / "aa11");
    EXPECT_EQ(result->objects[0].sha1, "aa11");
    if (c.copies) EXPECT_EQ(result->copies[0].name, "a/one.ogg");
  }
}

TEST_F(AssetPlanning, skips_entries_that_name_no_usable_object) {
  // Dropped entries are those with no hash, those that are not objects, a one-character hash that
  // cannot form a two-character folder, non-hex text, and hex containing a slash. The two names
  // sharing "cafe" both survive.
  auto result = plan(R"({"virtual":true,"objects":{
      "no-hash":{"size":1},
      "not-an-object":"ab12",
      "short":{"hash":"a"},
      "not-hex":{"hash":"../../../etc/passwd"},
      "hex-but-slash":{"hash":"ab/cd"},
      "same-1":{"hash":"cafe"},
      "same-2":{"hash":"cafe"}}})");
  ASSERT_TRUE(result) << result.error().to_string();
  ASSERT_EQ(result->objects.size(), 2u); // the batch drops the repeated destination
  EXPECT_EQ(result->objects[0].dest, result->objects[1].dest);
  ASSERT_EQ(result->copies.size(), 2u);
  // Copies follow key order, so "same-2" comes second.
  EXPECT_EQ(result->copies[1].name, "same-2");
}

TEST_F(AssetPlanning, an_index_without_objects_plans_nothing) {
  // Missing objects, objects given as an array, and an index that is not an object each plan
  // nothing, without error.
  for (std::string index : {R"({})", R"({"objects":[]})", R"([1,2])", R"("x")"}) {
    auto result = plan(index);
    ASSERT_TRUE(result) << index << ": " << result.error().to_string();
    EXPECT_TRUE(result->objects.empty());
    EXPECT_FALSE(result->copy_to_resources);
  }
}

TEST_F(AssetPlanning, refuses_an_index_id_that_is_not_a_file_name) {
  for (std::string id : {"../../escape", "a/b", ".."}) {
    auto result = asset_downloads(Json{{"assetIndex", Json{{"id", id}, {"url", "https://h/x.json"}}}});
    EXPECT_FALSE(result) << id;
  }
  // Relative to assets/indexes, "../../escape" resolves to home/escape.json, which must not have
  // been written.
  EXPECT_FALSE(fs::exists(home.path() / "escape.json"));
}

TEST_F(AssetPlanning, plans_the_real_pre_1_6_index) {
  // A real index of 746 entries that asks for copies, so every object gets a copy.
  auto result = plan(test::fixture_text("pre-1.6.json"), R"({"id":"pre-1.6"})");
  ASSERT_TRUE(result) << result.error().to_string();
  EXPECT_TRUE(result->copy_to_resources);
  EXPECT_EQ(result->objects.size(), 746u);
  EXPECT_EQ(result->copies.size(), 746u);
  EXPECT_EQ(result->copies[0].name, "READ_ME_I_AM_VERY_IMPORTANT");
}

TEST_F(AssetPlanning, resource_copies_stay_inside_and_leave_present_files_alone) {
  const fs::path game = home.path() / "instances" / "p";
  test::write_text(assets / "objects" / "aa" / "aa11", "object one");
  test::write_text(assets / "objects" / "bb" / "bb22", "object two");
  test::write_text(game / "resources" / "kept.txt", "the player's own");
  // The case list covers several paths. A nested name creates sound/. The present kept.txt keeps
  // its content. A parent-relative name and an absolute name are refused. Hash cc33 has no object
  // and is skipped. A name containing a space is kept as written.
  AssetPlan plan{"legacy",
                 {},
                 {{"sound/one.ogg", "aa11"},
                  {"kept.txt", "bb22"},
                  {"../escape.txt", "aa11"},
                  {"/tmp/absolute.txt", "aa11"},
                  {"missing.ogg", "cc33"},
                  {"two name.txt", "bb22"}},
                 true};
  // Skipped and refused entries do not fail the copy as a whole.
  ASSERT_TRUE(copy_asset_resources(plan, game));
  EXPECT_EQ(test::read_text(game / "resources" / "sound" / "one.ogg"), "object one");
  EXPECT_EQ(test::read_text(game / "resources" / "kept.txt"), "the player's own");
  EXPECT_EQ(test::read_text(game / "resources" / "two name.txt"), "object two");
  EXPECT_FALSE(fs::exists(game / "escape.txt"));
  EXPECT_FALSE(fs::exists(game / "resources" / "missing.ogg"));
}

TEST_F(AssetPlanning, a_resource_folder_that_cannot_be_made_fails_the_copy) {
  const fs::path game = home.path() / "instances" / "p";
  test::write_text(assets / "objects" / "aa" / "aa11", "object one");
  // A file sitting at resources/sound blocks creating that folder, and this case must fail the
  // whole copy.
  test::write_text(game / "resources" / "sound", "a file where a folder belongs");
  AssetPlan plan{"legacy", {}, {{"sound/one.ogg", "aa11"}}, true};
  EXPECT_FALSE(copy_asset_resources(plan, game));
}

class AssetInstall : public test::OnFakeMirror {};

TEST_F(AssetInstall, installs_a_virtual_index_with_its_copies) {
  // The mirror's legacy version, whose index asks for copies and lists three objects.
  auto document = load_version_json(test::FakeMirror::kLegacy);
  ASSERT_TRUE(document) << document.error().to_string();
  auto plan = asset_downloads(*document);
  ASSERT_TRUE(plan) << plan.error().to_string();
  EXPECT_EQ(plan->index_id, test::FakeMirror::kLegacyAssetIndex);
  EXPECT_TRUE(plan->copy_to_resources);
  ASSERT_EQ(plan->objects.size(), 3u);
  // The progress callback discards its counts, since only the downloaded files matter here.
  ASSERT_TRUE(download_all(plan->objects, CountProgress([](std::size_t, std::size_t) {})));
  const fs::path game = home.path() / "instances" / "old";
  ASSERT_TRUE(copy_asset_resources(*plan, game));
  EXPECT_EQ(test::read_text(game / "resources" / "lang" / "en_US.lang"), "menu.play=Play");
  EXPECT_EQ(test::read_text(game / "resources" / "sound" / "step.ogg"), "old step sound");

  // Planned again (as the command line does): the index is in place and checked, not fetched.
  fake.clear_log();
  EXPECT_TRUE(asset_downloads(*document));
  EXPECT_TRUE(fake.requests().empty());
}

} // namespace
} // namespace ke
