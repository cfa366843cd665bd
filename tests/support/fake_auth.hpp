#pragma once
// The sign-in services on the loopback fake: the identity platform and the
// classic account service (authorization code, device code, refresh), Xbox Live
// user authentication, XSTS, the game services (login with Xbox, profile, skin
// upload, cape selection) and the texture host. It checks what a request carries
// the way the real services would and answers in their wire format.
//
//   test::FakeServer server;
//   test::ScopedFakeRouting routed(server);
//   test::FakeAuth auth(server);                 // default script: every step succeeds
//   auth.update([](test::FakeAuthScript &s) { s.xsts_xerr = 2148916238; });
//
// Authorization codes are bound to the PKCE challenge of the attempt that asked
// for them: fake_code_for(challenge) is the code the token endpoint accepts only
// with the matching verifier; fake_code_for("") is a code without PKCE (the
// public client).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_server.hpp"

namespace ke::test {

struct FakeAuthScript {
  // The own client id the identity platform knows.
  std::string own_client_id = "11111111-2222-3333-4444-555555555555";

  // Microsoft tokens: issued for a code, for a device code, and for a refresh.
  std::string ms_access = "ms-access-code";
  std::string ms_refresh = "ms-refresh-code";
  std::string ms_access_refreshed = "ms-access-refreshed";
  std::string ms_refresh_refreshed = "ms-refresh-refreshed";
  // Refresh tokens the token endpoints still accept (the rest are expired).
  std::vector<std::string> valid_refresh_tokens = {"ms-refresh-stored"};

  // The device-code offer and the poll's answers in turn (the last one repeats):
  // "ok" issues tokens, anything else is sent as {"error": <answer>} with 400.
  std::string device_code = "DAQABAAEAAAD-device";
  std::string user_code = "ABCD-EFGH";
  std::string verification_uri = "https://www.microsoft.com/link";
  std::uint64_t interval = 5;
  std::uint64_t expires_in = 900;
  int device_code_status = 200;
  std::vector<std::string> poll_answers = {"ok"};

  // Xbox Live.
  std::string user_token = "xbl-user-token";
  std::string xsts_token = "xsts-token";
  std::string uhs = "1234567890123456789";
  std::optional<std::string> xid = "2535400000000000";
  std::optional<std::uint64_t> user_auth_xerr; // answered with 401 and this XErr
  std::optional<std::uint64_t> xsts_xerr;

  // The game services.
  std::string mc_token = "mc-access-token";
  std::string expires_in_json = "86400"; // the login reply's "expires_in", as JSON text
  int profile_status = 200;              // 404 means the account owns no game
  std::string profile_id = "069a79f444e94726a5befca90e38aaf5";
  std::string profile_name = "Steve";
  std::string skins_json =
      R"([{"id":"s1","state":"ACTIVE","url":"https://textures.minecraft.net/texture/skin1","variant":"CLASSIC"}])";
  std::string capes_json =
      R"([{"id":"c1","state":"INACTIVE","url":"https://textures.minecraft.net/texture/cape1","alias":"Migrator"}])";
  int skin_upload_status = 200;
  int cape_status = 200;
};

// The authorization code the fake identity service hands out for a challenge.
std::string fake_code_for(const std::string &challenge);

class FakeAuth {
public:
  explicit FakeAuth(FakeServer &server, FakeAuthScript script = {});
  ~FakeAuth();
  FakeAuth(const FakeAuth &) = delete;
  FakeAuth &operator=(const FakeAuth &) = delete;

  void update(const std::function<void(FakeAuthScript &)> &change);
  FakeAuthScript script() const;

  // Texture bytes served at https://textures.minecraft.net/texture/<name>.
  void texture(const std::string &name, std::string bytes);

  struct Impl;

private:
  std::shared_ptr<Impl> impl_;
};

// Form fields of an application/x-www-form-urlencoded body, decoded, in order.
std::vector<std::pair<std::string, std::string>> parse_form(const std::string &body);

} // namespace ke::test
