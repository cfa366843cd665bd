// The sign-in attempt's one-time values and the address helpers.
#include <gtest/gtest.h>

#include <regex>

#include "auth/attempt.hpp"
#include "auth/browser_login.hpp"
#include "auth/client.hpp"
#include "auth/text.hpp"
#include "core/text.hpp"

namespace ke::test {
namespace {

TEST(SignInAttempt, challenge_matches_the_published_pkce_example) {
  // RFC 7636, Appendix B.
  EXPECT_EQ(code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(SignInAttempt, values_are_fresh_version_4_uuids_in_simple_form) {
  auto a = make_login_attempt();
  auto b = make_login_attempt();
  ASSERT_TRUE(a && b);
  // Simple form means 32 lowercase hex digits and no hyphens. The 13th digit is the version 4 and
  // the 17th is the variant nibble 8, 9, a or b.
  const std::regex uuid("[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}");
  EXPECT_TRUE(std::regex_match(a->verifier.substr(0, 32), uuid));
  // The verifier is two such UUIDs joined together, which is why it is 64 characters long.
  EXPECT_TRUE(std::regex_match(a->verifier.substr(32), uuid));
  EXPECT_TRUE(std::regex_match(a->state, uuid));
  EXPECT_EQ(a->verifier.size(), 64u);
  EXPECT_EQ(a->challenge, code_challenge(a->verifier));
  // A 32-byte digest takes 32·8/6 ≈ 42.7 base64 characters, so 43 with no padding.
  EXPECT_EQ(a->challenge.size(), 43u);
  EXPECT_NE(a->verifier, b->verifier);
  EXPECT_NE(a->state, b->state);
}

TEST(SignInAttempt, client_id_blanks_choose_the_public_client) {
  struct Case {
    std::string raw;
    ClientVariant variant;
    std::string client_id;
  };
  // Whitespace is trimmed, including non-breaking, ideographic, em and paragraph-separator spaces.
  // A value that is empty after trimming picks the Live client, and inner spaces survive, as in "a
  // b".
  const Case cases[] = {
      {"", ClientVariant::Live, "00000000402b5328"},
      {" \t\u00a0\u3000", ClientVariant::Live, "00000000402b5328"},
      {" abc ", ClientVariant::OwnClient, "abc"},
      {"\u2003a b\u2029", ClientVariant::OwnClient, "a b"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.raw);
    SignInClient client = choose_sign_in_client(c.raw);
    EXPECT_EQ(client.variant, c.variant);
    EXPECT_EQ(client.client_id, c.client_id);
  }
}

TEST(SignInAttempt, authorize_addresses_of_both_variants) {
  LoginAttempt attempt{"v", "CHALLENGE", "STATE"};
  // The own client's id is trimmed and then encoded ("my id" becomes my%20id), and its address
  // carries the PKCE challenge and S256. The Live address has no challenge fields at all.
  EXPECT_EQ(authorize_address(choose_sign_in_client(" my id "), attempt),
            "https://login.microsoftonline.com/consumers/oauth2/v2.0/authorize?client_id=my%20id&response_type=code"
            "&redirect_uri=https%3A%2F%2Flogin.microsoftonline.com%2Fcommon%2Foauth2%2Fnativeclient"
            "&scope=XboxLive.signin%20offline_access&code_challenge=CHALLENGE&code_challenge_method=S256"
            "&state=STATE&prompt=select_account");
  EXPECT_EQ(authorize_address(choose_sign_in_client(""), attempt),
            "https://login.live.com/oauth20_authorize.srf?client_id=00000000402b5328&response_type=code"
            "&redirect_uri=https%3A%2F%2Flogin.live.com%2Foauth20_desktop.srf"
            "&scope=service%3A%3Auser.auth.xboxlive.com%3A%3AMBI_SSL&state=STATE&prompt=select_account");
}

TEST(SignInAttempt, percent_encoding_keeps_only_unreserved_characters) {
  EXPECT_EQ(text::percent_encode("XboxLive.signin offline_access"), "XboxLive.signin%20offline_access");
  // Only letters, digits and "-._~" pass. "é" becomes its two UTF-8 bytes, %C3%A9.
  EXPECT_EQ(text::percent_encode("a-._~:/?é"), "a-._~%3A%2F%3F%C3%A9");
}

TEST(SignInAttempt, query_parameters_are_read_like_the_redirect_needs) {
  struct Case {
    std::string address;
    std::string name;
    std::optional<std::string> expected;
  };
  // The first match wins, and a name without "=" counts as absent. "+" becomes a space, and
  // escapes that are not well formed stay as written. An escape that decodes to invalid UTF-8
  // (%ff) gives an empty string. Names are case-sensitive, and the text after "#" is not read, yet
  // a "?" that follows "#" still starts the query.
  const Case cases[] = {
      {"x?a=1&b&a=2#a=3", "a", "1"},
      {"x?a=1&b&a=2#a=3", "b", std::nullopt},
      {"https://h/p", "a", std::nullopt},
      {"x?code=a+b%2Fc", "code", "a b/c"},
      {"x?code=%zz%4", "code", "%zz%4"},
      {"x?code=%ff", "code", ""},
      {"x?Code=1", "code", std::nullopt},
      {"x?e=%C3%A9", "e", "é"},
      {"x#f?a=1", "a", "1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address + " " + c.name);
    EXPECT_EQ(parse_query_param(c.address, c.name), c.expected);
  }
}

} // namespace
} // namespace ke::test
