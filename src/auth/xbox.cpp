/*
 * Turns a Microsoft access token into a game Account through three JSON posts that must run in
 * order. Xbox Live user authentication gives a user token. XSTS authorization of that token gives
 * the XSTS token and the user hash. The game-services login with both gives the game token. Each
 * post goes through xbox_post_json, which turns error replies into readable failures, and the
 * profile then fetched with the game token supplies the name and id.
 */
#include "auth/xbox.hpp"

#include "auth/clock.hpp"
#include "auth/endpoints.hpp"
#include "auth/game_services.hpp"
#include "i18n/i18n.hpp"
#include "net/net.hpp"

namespace ke {

namespace {

// Lifetime in seconds used when the login reply has no usable expires_in; 86400 is one day.
constexpr std::uint64_t kDefaultLifetime = 86400;

std::string https(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

// Accepts unsigned JSON numbers and signed ones at or above zero, so the later get<uint64_t> never
// receives a negative value.
bool is_non_negative_integer(const Json &v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

// The string at a JSON pointer of an object reply, or nothing.
std::optional<std::string> string_at(const Json &reply, const char *pointer) {
  if (!reply.is_object()) return std::nullopt;
  try {
    Json::json_pointer ptr(pointer);
    if (!reply.contains(ptr)) return std::nullopt;
    const Json &v = reply.at(ptr);
    if (!v.is_string()) return std::nullopt;
    return v.get<std::string>();
  } catch (const Json::exception &) {
    // A value of an unexpected shape on the way counts as missing.
    return std::nullopt;
  }
}

} // namespace

std::string xbox_error_message(std::uint64_t code) {
  switch (code) {
  case 2148916233:
    return "This Microsoft account has no Xbox profile. Create one at " + std::string(endpoints::xbox_signup_url) +
           " first, then sign in again.";
  case 2148916235:
    return "Xbox Live is not available in your country.";
  case 2148916238:
    return "Child account: must be added to a family by an adult.";
  default:
    return "Xbox Live authentication failed.";
  }
}

Result<Json> xbox_post_json(const std::string &url, const Json &body) {
  auto reply = http_client().send({.method = "POST",
                                   .url = url,
                                   .headers = {{"Accept", "application/json"}, {"Content-Type", "application/json"}},
                                   .body = to_compact(body)});
  if (!reply) return std::unexpected(std::move(reply.error()));
  // A body that is not JSON becomes null instead of failing, so an error reply still reaches the
  // status message below.
  Json value = parse_json(reply->body).value_or(Json());
  if (reply->ok()) return value;
  if (value.is_object()) {
    auto xerr = value.find("XErr");
    // Only an object with a non-negative integer XErr gets the readable message; a missing,
    // negative or non-integer code falls through to the address and status line.
    if (xerr != value.end() && is_non_negative_integer(*xerr)) {
      auto code = xerr->get<std::uint64_t>();
      return fail(xbox_error_message(code) + " (XErr " + std::to_string(code) + ")");
    }
  }
  return fail(url + " -> " + status_text(reply->status) + ": " + to_compact(value));
}

Error no_game_error() { return Error::msg(tr("error.no_game")); }

Result<Account> xbox_minecraft_login(const std::string &ms_access_token, const std::string &ms_refresh_token,
                                     bool live) {
  Json user_body = {
      {"Properties",
       {{"AuthMethod", "RPS"},
        {"SiteName", endpoints::xbox_user_auth_host},
        {"RpsTicket", live ? ms_access_token : "d=" + ms_access_token}}},
      {"RelyingParty", "http://" + std::string(endpoints::xbox_auth_domain)},
      {"TokenType", "JWT"},
  };
  auto user = xbox_post_json(https(endpoints::xbox_user_auth_host, "/user/authenticate"), user_body);
  if (!user) return std::unexpected(std::move(user.error()));
  // Each step needs the previous step's token; a reply without it stops the chain with a short
  // failure naming what was missing.
  auto user_token = string_at(*user, "/Token");
  if (!user_token) return fail("xbl token");

  Json xsts_body = {
      {"Properties", {{"SandboxId", "RETAIL"}, {"UserTokens", Json::array({*user_token})}}},
      {"RelyingParty", "rp://" + std::string(endpoints::game_services_host) + "/"},
      {"TokenType", "JWT"},
  };
  auto xsts = xbox_post_json(https(endpoints::xbox_xsts_host, "/xsts/authorize"), xsts_body);
  if (!xsts) return std::unexpected(std::move(xsts.error()));
  auto xsts_token = string_at(*xsts, "/Token");
  if (!xsts_token) return fail("xsts token");
  // The user hash is the uhs of the first xui claim and is required; the xid beside it is optional
  // and becomes empty text when absent.
  auto user_hash = string_at(*xsts, "/DisplayClaims/xui/0/uhs");
  if (!user_hash) return fail("uhs");
  std::string xuid = string_at(*xsts, "/DisplayClaims/xui/0/xid").value_or("");

  // The identity token joins both earlier results as "XBL3.0 x=<uhs>;<xsts token>".
  Json login_body = {{"identityToken", "XBL3.0 x=" + *user_hash + ";" + *xsts_token}};
  auto login = xbox_post_json(game_services_base() + "/authentication/login_with_xbox", login_body);
  if (!login) return std::unexpected(std::move(login.error()));
  auto mc_token = string_at(*login, "/access_token");
  if (!mc_token) return fail("mc token");
  std::uint64_t lifetime = kDefaultLifetime;
  if (login->is_object()) {
    auto expires = login->find("expires_in");
    // A negative, fractional, non-numeric or missing expires_in keeps the default lifetime.
    if (expires != login->end() && is_non_negative_integer(*expires)) lifetime = expires->get<std::uint64_t>();
  }

  // Only "not found" means the account owns no game; anything else reports itself.
  bool not_found = false;
  auto profile = fetch_mc_profile(*mc_token, &not_found);
  if (!profile) return std::unexpected(not_found ? no_game_error() : std::move(profile.error()));

  // expires_at is counted from the clock after all the requests, not from when the login reply
  // arrived.
  return Account{
      .name = profile->name,
      .uuid = profile->id,
      .access_token = *mc_token,
      .refresh_token = ms_refresh_token,
      .xuid = xuid,
      .expires_at = unix_now() + lifetime,
      .live = live,
  };
}

} // namespace ke
