// The game-services calls: profile, skin upload, cape selection, picture fetches.
#include <gtest/gtest.h>

#include <functional>

#include "auth/game_services.hpp"
#include "auth_fixture.hpp"
#include "net/endpoints.hpp"

namespace ke::test {
namespace {

using GameServices = AuthTest;

TEST_F(GameServices, profile_is_read_with_the_bearer_token) {
  auto profile = fetch_mc_profile("mc-access-token");
  ASSERT_TRUE(profile) << profile.error().to_string();
  EXPECT_EQ(profile->name, "Steve");
  ASSERT_EQ(profile->capes.size(), 1u);
  EXPECT_EQ(profile->capes[0].alias, "Migrator");

  bool not_found = true;
  // not_found starts as true, so the check shows that the call wrote false for a 401.
  auto refused = fetch_mc_profile("wrong-token", &not_found);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().to_string(), "profile request failed: 401 Unauthorized");
  EXPECT_FALSE(not_found);
}

TEST_F(GameServices, skin_upload_sends_the_variant_and_the_file) {
  for (bool slim : {false, true}) {
    server_.clear_log();
    // The same eight bytes must arrive unchanged as the file part.
    auto uploaded = upload_skin("mc-access-token", std::string("\x89PNG\r\n\x1a\n", 8), slim);
    ASSERT_TRUE(uploaded) << uploaded.error().to_string();
    auto requests = server_.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Parts come back sorted by name: "file", then "variant".
    ASSERT_EQ(requests[0].parts.size(), 2u);
    EXPECT_EQ(requests[0].parts[0].content, std::string("\x89PNG\r\n\x1a\n", 8));
    // The slim flag is sent as the text "slim" or "classic".
    EXPECT_EQ(requests[0].parts[1].content, slim ? "slim" : "classic");
  }
  // On a failing status, the endpoint's body is placed after "skin upload failed: ".
  auth_.update([](FakeAuthScript &s) { s.skin_upload_status = 400; });
  auto failed = upload_skin("mc-access-token", "not a png", false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(),
            R"(skin upload failed: {"path":"/minecraft/profile/skins","errorMessage":"Content is not an image"})");
}

TEST_F(GameServices, cape_is_chosen_with_put_and_hidden_with_delete) {
  ASSERT_TRUE(set_active_cape("mc-access-token", "c1"));
  // nullopt hides the cape with a DELETE and an empty body, while a cape id sends a PUT with JSON.
  ASSERT_TRUE(set_active_cape("mc-access-token", std::nullopt));
  auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].body, R"({"capeId":"c1"})");
  EXPECT_EQ(requests[1].method, "DELETE");
  EXPECT_EQ(requests[1].body, "");

  auth_.update([](FakeAuthScript &s) { s.cape_status = 403; });
  auto failed = set_active_cape("mc-access-token", "c1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "cape change failed: 403 Forbidden");
}

// Reduces results of different value types to an optional Error, so one std::function type holds
// every call in the table.
template <class T> std::optional<Error> failure_of(const std::expected<T, Error> &result) {
  return result ? std::nullopt : std::optional(result.error());
}

TEST_F(GameServices, a_transport_failure_is_the_client_s_own_error) {
  struct Case {
    std::string name;
    std::function<std::optional<Error>()> call;
    std::string client_error;
  };
  // All three game-services paths reset the connection, so each call fails before any status
  // arrives.
  for (const char *path : {"/minecraft/profile", "/minecraft/profile/skins", "/minecraft/profile/capes/active"})
    server_.on(endpoints::game_services_host, path, [](const RecordedRequest &) { return FakeReply::reset(); });
  const Case cases[] = {
      {"profile", [] { return failure_of(fetch_mc_profile("mc-access-token")); }, std::string(kResetText)},
      {"skin upload", [] { return failure_of(upload_skin("mc-access-token", "png", false)); }, std::string(kResetText)},
      {"cape change", [] { return failure_of(set_active_cape("mc-access-token", "c1")); }, std::string(kResetText)},
      {"whole-body fetch",
       [] { return failure_of(fetch_url_bytes("https://" + unresolvable_host() + "/texture/skin1")); },
       unresolved_text(unresolvable_host())},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Error> error = c.call();
    ASSERT_TRUE(error);
    // Exactly one entry in the chain means the wrappers pass the client's error on without a
    // prefix.
    EXPECT_EQ(error->chain, std::vector<std::string>{c.client_error});
  }
}

TEST_F(GameServices, picture_fetch_returns_the_body_only_for_a_success_status) {
  auto skin = fetch_url_bytes("https://textures.minecraft.net/texture/skin1");
  ASSERT_TRUE(skin);
  EXPECT_EQ(*skin, "PNG-skin1");
  // An error page is no picture.
  auto missing = fetch_url_bytes("https://textures.minecraft.net/texture/none");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().to_string(), "GET https://textures.minecraft.net/texture/none -> 404 Not Found");
}

} // namespace
} // namespace ke::test
