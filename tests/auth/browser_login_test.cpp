// The browser sign-in against the stand-in window and the fake services.
#include <gtest/gtest.h>

#include "auth/browser_login.hpp"
#include "auth/clock.hpp"
#include "auth/text.hpp"
#include "auth_fixture.hpp"

namespace ke::test {
namespace {

using BrowserLogin = AuthTest;

// Turns either outcome into one string, so the table test can compare with a single EXPECT_EQ and
// failures print readably.
std::string describe(const std::expected<Account, LoginError> &result) {
  if (result) return "account " + result->name;
  return std::visit(
      [](const auto &e) -> std::string {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, LoginError::PopupUnavailable>)
          return "unavailable: " + e.detail;
        else if constexpr (std::is_same_v<E, LoginError::Cancelled>)
          return "cancelled";
        else
          return "failed: " + e.error.to_string();
      },
      result.error().value);
}

TEST_F(BrowserLogin, own_client_signs_in_with_pkce_through_the_whole_chain) {
  StandInWindow window(kGoodRedirect);
  std::uint64_t before = unix_now();
  // The padded id must be trimmed before use, or it would not match own_client_id in the address
  // checked below.
  auto result = login_with_browser("  " + own_client_id() + " ", StandInWindow::program());
  ASSERT_TRUE(result) << describe(result);
  EXPECT_EQ(result->name, "Steve");
  EXPECT_EQ(result->uuid, "069a79f444e94726a5befca90e38aaf5");
  EXPECT_EQ(result->access_token, "mc-access-token");
  EXPECT_EQ(result->refresh_token, "ms-refresh-code");
  EXPECT_EQ(result->xuid, "2535400000000000");
  // expires_at is login time plus 86400 s. Bounding it by the clock before and after the call
  // absorbs the time the login itself took.
  EXPECT_GE(result->expires_at, before + 86400);
  EXPECT_LE(result->expires_at, unix_now() + 86400);
  EXPECT_FALSE(result->live);

  EXPECT_EQ(window.prefix(), "https://login.microsoftonline.com/common/oauth2/nativeclient");
  EXPECT_EQ(parse_query_param(window.address(), "client_id"), own_client_id());
  EXPECT_EQ(parse_query_param(window.address(), "code_challenge_method"), "S256");
  // The verifier went to the token endpoint only, in the form's fixed order.
  auto token_requests = server_.requests();
  // Picks out the own client's token exchange among all the requests the login chain made.
  auto exchange = std::find_if(token_requests.begin(), token_requests.end(),
                               [](const RecordedRequest &r) { return r.path == "/consumers/oauth2/v2.0/token"; });
  ASSERT_NE(exchange, token_requests.end());
  std::vector<std::string> names;
  for (const auto &[name, value] : parse_form(exchange->body)) names.push_back(name);
  EXPECT_EQ(names,
            (std::vector<std::string>{"client_id", "grant_type", "code", "redirect_uri", "code_verifier", "scope"}));
  // Field 4 is the code_verifier. Its value must not appear in the address the window was given,
  // which carries only the challenge.
  EXPECT_EQ(window.address().find(parse_form(exchange->body)[4].second), std::string::npos);
}

TEST_F(BrowserLogin, public_client_signs_in_without_pkce) {
  StandInWindow window(kGoodRedirect);
  // A whitespace-only id picks the public client, so the account is marked live.
  auto result = login_with_browser(" \t", StandInWindow::program());
  ASSERT_TRUE(result) << describe(result);
  EXPECT_TRUE(result->live);
  EXPECT_EQ(result->refresh_token, "ms-refresh-code");
  EXPECT_EQ(window.prefix(), "https://login.live.com/oauth20_desktop.srf");
  EXPECT_EQ(window.address().find("code_challenge"), std::string::npos);
  // The code is exchanged once at the Live token endpoint and never at the other one.
  EXPECT_EQ(server_.count("login.live.com", "/oauth20_token.srf"), 1u);
  EXPECT_EQ(server_.count("login.microsoftonline.com", "/consumers/oauth2/v2.0/token"), 0u);
}

TEST_F(BrowserLogin, window_outcomes_without_a_usable_redirect) {
  struct Case {
    const char *name;
    std::string lines;
    int exit_code;
    std::string expected;
  };
  // A KE_CANCELLED line cancels whatever the exit code and even with CRLF, and exit 1 with no
  // lines cancels too. Exit 0 with no line, or another code without a redirect, is "unavailable"
  // and names the code. A redirect beats a cancel line, and the last redirect counts. An error
  // redirect shows the error and its description, leaving a trailing space when the description is
  // missing. An empty redirect fails the state check before the code check. A line that is not
  // UTF-8 stops the reading, so the redirect after it is never seen.
  const Case cases[] = {
      {"closed", "KE_CANCELLED\n", 1, "cancelled"},
      {"exit 1 without output", "", 1, "cancelled"},
      {"cancel line with another exit code", "KE_CANCELLED\r\n", 0, "cancelled"},
      {"exit 0 without a line", "", 0, "unavailable: popup exited with exit code: 0"},
      {"web view failed", "short\n", 3, "unavailable: popup exited with exit code: 3"},
      {"redirect wins over cancel", "KE_CANCELLED\nKE_REDIRECT {prefix}?error=x\n", 1, "failed: Microsoft: x "},
      {"the last redirect counts",
       "KE_REDIRECT {prefix}?code={code}&state={state}\nKE_REDIRECT "
       "{prefix}?error=access_denied&error_description=no+way\n",
       0, "failed: Microsoft: access_denied no way"},
      {"empty redirect", "KE_REDIRECT \n", 0, "failed: login state mismatch"},
      {"wrong state", "KE_REDIRECT {prefix}?code={code}&state=other\n", 0, "failed: login state mismatch"},
      {"no code", "KE_REDIRECT {prefix}?state={state}\n", 0, "failed: no code in redirect"},
      {"line that is not UTF-8 ends the reading",
       "\xff\xfe garbage line\nKE_REDIRECT {prefix}?code={code}&state={state}\n", 1, "cancelled"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own window variables, and they are reset when the case ends.
    StandInWindow window(c.lines, c.exit_code);
    EXPECT_EQ(describe(login_with_browser(own_client_id(), StandInWindow::program())), c.expected);
  }
}

TEST_F(BrowserLogin, a_window_program_that_cannot_start_is_unavailable) {
  // A path that cannot be started counts as an unavailable window, not as a cancel.
  auto result = login_with_browser("", home_.path() / "no-such-program");
  ASSERT_FALSE(result);
  EXPECT_TRUE(std::holds_alternative<LoginError::PopupUnavailable>(result.error().value)) << describe(result);
}

TEST_F(BrowserLogin, a_token_exchange_that_fails_in_transport_reports_the_client_s_error) {
  // A reset connection at the token endpoint leaves no reply, so the error is the HTTP client's
  // text with no prefix.
  server_.on("login.microsoftonline.com", "/consumers/oauth2/v2.0/token",
             [](const RecordedRequest &) { return FakeReply::reset(); });
  StandInWindow window(kGoodRedirect);
  auto result = login_with_browser(own_client_id(), StandInWindow::program());
  EXPECT_EQ(describe(result), "failed: " + std::string(kResetText));
}

TEST_F(BrowserLogin, a_refused_code_reports_the_token_endpoints_reply) {
  // A code the fake never issued for this attempt's challenge.
  StandInWindow window("KE_REDIRECT {prefix}?code=M.C-pkce.other&state={state}\n");
  // The token endpoint's reply body is passed on verbatim after "token exchange failed: ".
  auto result = login_with_browser(own_client_id(), StandInWindow::program());
  EXPECT_EQ(
      describe(result),
      "failed: token exchange failed: "
      R"({"error":"invalid_grant","error_description":"AADSTS50148: The code_verifier does not match the code_challenge."})");
}

} // namespace
} // namespace ke::test
