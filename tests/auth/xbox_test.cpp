// Xbox Live, XSTS and the game-services login, with the Xbox error codes.
#include <gtest/gtest.h>

#include "auth/clock.hpp"
#include "auth/xbox.hpp"
#include "auth_fixture.hpp"

namespace ke::test {
namespace {

using XboxLogin = AuthTest;

// SetUp performs the device-code grant first, so the script has issued the Microsoft access token
// that login() then presents.
class XboxLoginIssued : public AuthTest {
protected:
  void SetUp() override {
    // Have the fake issue the Microsoft tokens first (device-code grant, own client).
    HttpRequest request{.method = "POST",
                        .url = "https://login.microsoftonline.com/consumers/oauth2/v2.0/token",
                        .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
                        .body = form_urlencode({{"client_id", own_client_id()},
                                                {"grant_type", "urn:ietf:params:oauth:grant-type:device_code"},
                                                {"device_code", auth_.script().device_code}})};
    auto reply = http_client().send(request);
    // A failed ASSERT in SetUp ends the test before its body runs.
    ASSERT_TRUE(reply && reply->ok());
  }
  // live is false, which the expected account below carries through unchanged.
  Result<Account> login() { return xbox_minecraft_login(auth_.script().ms_access, "refresh-in", false); }
};

TEST_F(XboxLoginIssued, builds_the_account_from_the_chain) {
  std::uint64_t before = unix_now();
  auto account = login();
  ASSERT_TRUE(account) << account.error().to_string();
  EXPECT_EQ(*account, (Account{.name = "Steve",
                               .uuid = "069a79f444e94726a5befca90e38aaf5",
                               .access_token = "mc-access-token",
                               .refresh_token = "refresh-in",
                               .xuid = "2535400000000000",
                               .expires_at = account->expires_at,
                               .live = false}));
  // Without an expires_in change, the lifetime is at least 86400 seconds from the start of the
  // call.
  EXPECT_GE(account->expires_at, before + 86400);
}

// At XSTS, three codes map to their own texts, as listed, and other codes get the generic text.
// The user-auth cases here also give the generic text. Each text ends with "(XErr n)".
TEST_F(XboxLoginIssued, xbox_error_codes_become_readable_messages) {
  struct Case {
    std::uint64_t code;
    bool at_user_auth;
    std::string expected;
  };
  const Case cases[] = {
      {2148916233, false,
       "This Microsoft account has no Xbox profile. Create one at https://www.xbox.com/live first, then sign in again. "
       "(XErr 2148916233)"},
      {2148916235, false, "Xbox Live is not available in your country. (XErr 2148916235)"},
      {2148916238, false, "Child account: must be added to a family by an adult. (XErr 2148916238)"},
      {2148916234, false, "Xbox Live authentication failed. (XErr 2148916234)"},
      {2148916236, true, "Xbox Live authentication failed. (XErr 2148916236)"},
      {2148916237, false, "Xbox Live authentication failed. (XErr 2148916237)"},
      {0, true, "Xbox Live authentication failed. (XErr 0)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    auth_.update([&](FakeAuthScript &s) {
      // Exactly one step fails per case. The other step's code is cleared, so a previous case's
      // code never lingers.
      s.user_auth_xerr = c.at_user_auth ? std::optional(c.code) : std::nullopt;
      s.xsts_xerr = c.at_user_auth ? std::nullopt : std::optional(c.code);
    });
    auto account = login();
    ASSERT_FALSE(account);
    EXPECT_EQ(account.error().to_string(), c.expected);
  }
}

// When XErr is not an unsigned integer (a string or a negative number), the error shows address,
// status and reply. A body that is not JSON is shown as "null".
TEST_F(XboxLogin, xerr_that_is_no_code_shows_address_status_and_reply) {
  struct Case {
    std::string body;
    std::string shown;
  };
  const Case cases[] = {
      {R"({"XErr":"2148916235"})", R"({"XErr":"2148916235"})"},
      {R"({"XErr":-1})", R"({"XErr":-1})"},
      {"<html>bad</html>", "null"},
  };
  for (const Case &c : cases) {
    server_.on("xsts.auth.xboxlive.com", "/xsts/authorize",
               [&](const RecordedRequest &) { return FakeReply::json(c.body, 401); });
    // xbox_post_json is called directly, so only the XSTS handler set above is involved.
    auto reply = xbox_post_json("https://xsts.auth.xboxlive.com/xsts/authorize", Json::object());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().to_string(),
              "https://xsts.auth.xboxlive.com/xsts/authorize -> 401 Unauthorized: " + c.shown);
  }
}

// Only a non-negative integer expires_in is taken. A negative, fractional or text value falls back
// to 86400. A missing xid leaves xuid empty. A 404 profile means the game is not owned, and any
// other failing status is reported with its status line.
TEST_F(XboxLoginIssued, missing_values_and_lifetimes) {
  struct Case {
    const char *name;
    std::function<void(FakeAuthScript &)> change;
    std::string error;          // empty: success
    std::uint64_t lifetime = 0; // checked on success
    std::string xuid = "2535400000000000";
  };
  const Case cases[] = {
      {"no xid", [](FakeAuthScript &s) { s.xid.reset(); }, "", 86400, ""},
      {"lifetime given", [](FakeAuthScript &s) { s.expires_in_json = "3600"; }, "", 3600},
      {"negative lifetime", [](FakeAuthScript &s) { s.expires_in_json = "-5"; }, "", 86400},
      {"fractional lifetime", [](FakeAuthScript &s) { s.expires_in_json = "3600.5"; }, "", 86400},
      {"lifetime as text", [](FakeAuthScript &s) { s.expires_in_json = "\"3600\""; }, "", 86400},
      {"no game", [](FakeAuthScript &s) { s.profile_status = 404; },
       "This Microsoft account does not own Minecraft: Java Edition."},
      {"profile service failing", [](FakeAuthScript &s) { s.profile_status = 503; },
       "profile request failed: 503 Service Unavailable"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeAuthScript saved = auth_.script();
    auth_.update(c.change);
    std::uint64_t before = unix_now();
    auto account = login();
    // The script is restored before any check, so the continue on error cases and a failing
    // assertion cannot skip it.
    auth_.update([&](FakeAuthScript &s) { s = saved; });
    if (!c.error.empty()) {
      ASSERT_FALSE(account);
      EXPECT_EQ(account.error().to_string(), c.error);
      continue;
    }
    ASSERT_TRUE(account) << account.error().to_string();
    // expires_at must lie between before + lifetime and after + lifetime, bounding both sides of
    // the call.
    EXPECT_GE(account->expires_at, before + c.lifetime);
    EXPECT_LE(account->expires_at, unix_now() + c.lifetime);
    EXPECT_EQ(account->xuid, c.xuid);
  }
}

// A reset connection at the first Xbox step yields an error whose chain holds only the client's
// reset text.
TEST_F(XboxLogin, a_post_that_fails_in_transport_is_the_client_s_own_error) {
  server_.on("user.auth.xboxlive.com", "/user/authenticate",
             [](const RecordedRequest &) { return FakeReply::reset(); });
  auto account = xbox_minecraft_login("ms-access", "refresh-in", false);
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error().chain, std::vector<std::string>{std::string(kResetText)});
}

// A reply lacking the user token fails with the short name "xbl token".
TEST_F(XboxLogin, a_reply_without_the_user_token_fails_with_its_name) {
  server_.on("user.auth.xboxlive.com", "/user/authenticate",
             [](const RecordedRequest &) { return FakeReply::json(R"({"DisplayClaims":{}})"); });
  auto account = xbox_minecraft_login("token", "refresh", true);
  ASSERT_FALSE(account);
  EXPECT_EQ(account.error().to_string(), "xbl token");
}

} // namespace
} // namespace ke::test
