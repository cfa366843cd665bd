/*
 * Tests loader installs into a temporary home, with requests answered by a fake server. A Fabric
 * install fetches one profile document and stores it, re-serialized, as versions/<id>/<id>.json. A
 * Vanilla install needs neither a request nor a file. A profile without a usable id, or a failed
 * request, must leave the home folder empty. Each test gets its own fixture, so served files and
 * the request log do not carry over from one test to the next.
 */
#include <gtest/gtest.h>

#include "core/json.hpp"
#include "game/loaders/loaders.hpp"
#include "net/endpoints.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {
namespace {

namespace fs = std::filesystem;

const fs::path kData = fs::path(KE_SOURCE_DIR) / "tests/game/loaders/data";

class FabricInstall : public ::testing::Test {
protected:
  TempHome home;
  FakeServer fake;
  ScopedFakeRouting routed{fake};
  // A recorded real profile answer from the test data folder, read again for each fixture.
  const std::string real_profile = read_text(kData / "fabric-loader-0.14.21-1.20.1.json");
};

TEST_F(FabricInstall, VanillaIsTheGameVersionItself) {
  // An empty loader version and a Java path that does not exist show that Vanilla needs neither.
  auto id = install_loader(Loader::Vanilla, "1.20.1", "", "/nonexistent/java", nullptr);
  ASSERT_TRUE(id);
  EXPECT_EQ(*id, "1.20.1");
  EXPECT_TRUE(fs::is_empty(home.path()));
  EXPECT_TRUE(fake.requests().empty());
}

TEST_F(FabricInstall, WritesTheProfileWithSortedKeysAndTwoSpaceIndent) {
  fake.file(endpoints::fabric_meta_host, "/v2/versions/loader/1.20.1/0.14.21/profile/json", real_profile);
  auto id = install_loader(Loader::Fabric, "1.20.1", "0.14.21", "/nonexistent/java", nullptr);
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(*id, "fabric-loader-0.14.21-1.20.1");

  auto written = read_text(home.path() / "versions" / *id / (*id + ".json"));
  // Compared with the pretty form of the parsed answer, not with the served bytes, so the install
  // must re-serialize rather than copy.
  EXPECT_EQ(written, to_pretty(*parse_json(real_profile)));
  // The service sends "inheritsFrom" first; the stored document starts with "arguments".
  EXPECT_TRUE(written.starts_with("{\n  \"arguments\": {\n    \"game\": [],\n")) << written.substr(0, 80);
}

TEST_F(FabricInstall, OldGameVersionsUseTheLegacyService) {
  fake.file(endpoints::legacy_fabric_meta_host, "/v2/versions/loader/1.12.2/0.14.21/profile/json",
            R"({"id":"fabric-loader-0.14.21-1.12.2","inheritsFrom":"1.12.2"})");
  auto id = install_fabric("1.12.2", "0.14.21");
  ASSERT_TRUE(id) << id.error().to_string();
  EXPECT_EQ(*id, "fabric-loader-0.14.21-1.12.2");
  EXPECT_EQ(fake.count(endpoints::fabric_meta_host, "/v2/versions/loader/1.12.2/0.14.21/profile/json"), 0u);
}

TEST_F(FabricInstall, RefusesProfilesWithoutUsableId) {
  struct Case {
    std::string body;
    std::string error;
  };
  // Each body either has no string id, is not an object, or has an id that is not a plain file
  // name and would place the version folder outside versions/.
  const Case cases[] = {
      {R"({"inheritsFrom":"1.20.1"})", "fabric profile id"},
      {R"({"id":42})", "fabric profile id"},
      {R"([1,2])", "fabric profile id"},
      {R"({"id":"../../escaped"})", "fabric profile id"},
      {R"({"id":".."})", "fabric profile id"},
  };
  for (const auto &c : cases) {
    fake.file(endpoints::fabric_meta_host, "/v2/versions/loader/1.20.1/0.14.21/profile/json", c.body);
    auto id = install_fabric("1.20.1", "0.14.21");
    ASSERT_FALSE(id) << c.body;
    EXPECT_TRUE(id.error().to_string().starts_with(c.error)) << id.error().to_string();
  }
  // Nothing was written anywhere, inside the data folder or beside it.
  EXPECT_FALSE(fs::exists(home.path() / "versions" / "fabric-loader-0.14.21-1.20.1"));
  // versions/../../escaped resolves to the parent of home, so that is where an escaped write would
  // land.
  EXPECT_FALSE(fs::exists(home.path().parent_path() / "escaped"));
  std::size_t files = 0;
  for (const auto &e : fs::recursive_directory_iterator(home.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 0u);
}

TEST_F(FabricInstall, ProfileRequestErrorNamesTheAddress) {
  // Nothing is served for loader 0.99.0, so the fake answers 404, and the error carries the
  // method, the full address and the status.
  auto id = install_fabric("1.20.1", "0.99.0");
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error().to_string(),
            "GET https://meta.fabricmc.net/v2/versions/loader/1.20.1/0.99.0/profile/json -> 404 Not Found");
}

} // namespace
} // namespace ke::test
