// Token refresh at both token endpoints.
#include <gtest/gtest.h>

#include "auth/refresh.hpp"
#include "auth_fixture.hpp"

namespace ke::test {
namespace {

using Refresh = AuthTest;

// Passed explicitly to refresh_login, so expiry decisions do not depend on the wall clock.
constexpr std::uint64_t kNow = 1'800'000'000;

// By default expires_at equals kNow, which puts the account inside the refresh window.
Account stored(bool live, std::uint64_t expires_at = kNow) {
  return Account{.name = "OldName",
                 .uuid = "069a79f444e94726a5befca90e38aaf5",
                 .access_token = "old-mc-token",
                 .refresh_token = "ms-refresh-stored",
                 .xuid = "1",
                 .expires_at = expires_at,
                 .live = live};
}

// kNow + 301 returns the account unchanged with no request, while kNow + 300 in the next test
// refreshes. Refresh starts when 300 seconds or fewer remain.
TEST_F(Refresh, an_account_far_from_expiry_comes_back_unchanged_without_a_request) {
  Account account = stored(false, kNow + 301);
  auto result = refresh_login(own_client_id(), account, kNow);
  ASSERT_TRUE(result);
  EXPECT_EQ(*result, account);
  EXPECT_TRUE(server_.requests().empty());
}

// A non-live account with a non-blank client id uses the consumers endpoint; the spaces around "
// own " are trimmed. A live account ignores the id. A blank id sends a non-live account to the
// live endpoint, and the result then becomes live.
TEST_F(Refresh, picks_the_endpoint_by_the_accounts_variant_and_the_client_id) {
  struct Case {
    const char *name;
    bool live;
    std::string client_id;
    const char *host;
    const char *path;
    bool refreshed_live;
  };
  const std::string own = own_client_id();
  const Case cases[] = {
      {"own client", false, " " + own + " ", "login.microsoftonline.com", "/consumers/oauth2/v2.0/token", false},
      {"public client with an own id set", true, own, "login.live.com", "/oauth20_token.srf", true},
      {"own client whose id was emptied", false, "  ", "login.live.com", "/oauth20_token.srf", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    server_.clear_log();
    auto result = refresh_login(c.client_id, stored(c.live, kNow + 300), kNow);
    EXPECT_EQ(server_.count(c.host, c.path), 1u);
    ASSERT_TRUE(result) << result.error().to_string();
    EXPECT_EQ(result->live, c.refreshed_live);
    EXPECT_EQ(result->refresh_token, "ms-refresh-refreshed");
    EXPECT_EQ(result->access_token, "mc-access-token");
    EXPECT_EQ(result->name, "Steve");
    // A new token lasts at least a day. The 5-second slack covers time passing during the call.
    EXPECT_GE(result->expires_at, unix_now() + 86400 - 5);
  }
}

// Both endpoints turn a refused refresh token into the same session-expired text.
TEST_F(Refresh, a_refused_refresh_token_means_the_session_expired) {
  auth_.update([](FakeAuthScript &s) { s.valid_refresh_tokens.clear(); });
  for (bool live : {false, true}) {
    auto result = refresh_login(own_client_id(), stored(live), kNow);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().to_string(), "Your session expired. Please sign in again.");
  }
}

// Only the live endpoint is scripted to drop, because an empty id with a live account goes there.
TEST_F(Refresh, a_transport_failure_reports_itself) {
  server_.script("login.live.com", "/oauth20_token.srf", {FakeReply::dropped()});
  auto result = refresh_login("", stored(true), kNow);
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().to_string(), "Your session expired. Please sign in again.");
  // The error chain holds only the transport error, with no extra context added.
  EXPECT_EQ(result.error().chain, std::vector<std::string>{std::string(kDroppedText)}); // the client's own error
}

} // namespace
} // namespace ke::test
