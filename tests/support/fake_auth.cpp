/*
 * Implements FakeAuth. The constructor registers one handler per sign-in and game-service route,
 * and each handler holds a shared pointer to Impl. Every handler and every public method takes
 * Impl's mutex, so tests can change the script while requests run. The checks chain as a real
 * sign-in does. A token grant records the issued access token and its client. User authentication
 * accepts only a recorded token in its client's ticket form. XSTS wants the script's user token,
 * and login wants the uhs and XSTS token. Profile, skin and cape calls want the game token as a
 * bearer.
 */
#include "support/fake_auth.hpp"

#include <map>
#include <mutex>

#include "auth/endpoints.hpp"
#include "core/hash.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

namespace ke::test {

namespace {

// Host names are held as std::string for the route registrations and the URL texts built below.
const std::string kIdentity(endpoints::identity_platform_host);
const std::string kLive(endpoints::account_service_host);
const std::string kGame(endpoints::game_services_host);

// OAuth-style error body, with status 400 unless given.
FakeReply oauth_error(const std::string &error, const std::string &description, int status = 400) {
  return FakeReply::json(to_compact(Json{{"error", error}, {"error_description", description}}), status);
}

// Always status 401; the XErr number comes from the script.
FakeReply xbox_error(std::uint64_t xerr) {
  Json body = {{"Identity", "0"}, {"XErr", xerr}, {"Message", ""}, {"Redirect", "https://start.ui.xboxlive.com/"}};
  return FakeReply::json(to_compact(body), 401);
}

// The first field of that name wins. A missing field gives an empty string, the same as an empty
// value, which is why has_field exists.
std::string field_of(const std::vector<std::pair<std::string, std::string>> &form, const std::string &name) {
  for (const auto &[k, v] : form)
    if (k == name) return v;
  return {};
}

bool has_field(const std::vector<std::pair<std::string, std::string>> &form, const std::string &name) {
  for (const auto &[k, v] : form)
    if (k == name) return true;
  return false;
}

} // namespace

// Pieces without '=' are dropped and repeated keys are kept in order, so "a=1&b&c=x%20y" yields
// (a,1) and (c,x y).
std::vector<std::pair<std::string, std::string>> parse_form(const std::string &body) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string_view rest = body;
  while (!rest.empty()) {
    auto amp = rest.find('&');
    std::string_view piece = rest.substr(0, amp);
    auto eq = piece.find('=');
    if (eq != std::string_view::npos)
      out.emplace_back(text::percent_decode(piece.substr(0, eq), true), text::percent_decode(piece.substr(eq + 1), true));
    if (amp == std::string_view::npos) break;
    rest = rest.substr(amp + 1);
  }
  return out;
}

std::string fake_code_for(const std::string &challenge) {
  // The challenge becomes the code's suffix, which the token endpoint later compares with
  // base64url(sha256(verifier)).
  return challenge.empty() ? "M.C-plain" : "M.C-pkce." + challenge;
}

struct FakeAuth::Impl {
  mutable std::mutex mutex;
  FakeAuthScript script;
  std::map<std::string, bool> issued_live; // Microsoft access token -> issued by the public client
  // Counts device-code polls across the object's whole life. Nothing resets it.
  std::size_t polls = 0;
  std::map<std::string, std::string> textures;

  FakeReply issue(const std::string &access, const std::string &refresh, bool live) {
    // The last issue decides the client recorded for an access token that is issued again.
    issued_live[access] = live;
    Json body = {{"token_type", "bearer"}, {"expires_in", 3600},       {"scope", "XboxLive.signin offline_access"},
                 {"access_token", access}, {"refresh_token", refresh}, {"user_id", "fake-user"}};
    return FakeReply::json(to_compact(body));
  }

  FakeReply token(const RecordedRequest &r, bool live) {
    std::lock_guard lock(mutex);
    // Content-Type must match exactly, so a value with a charset parameter is refused.
    if (r.method != "POST" || r.header("Content-Type") != "application/x-www-form-urlencoded")
      return oauth_error("invalid_request", "form POST expected");
    auto form = parse_form(r.body);
    // live selects the classic account service's rules: the public client id, the service-style
    // scope and the desktop redirect.
    const std::string client = live ? std::string(endpoints::public_client_id) : script.own_client_id;
    if (field_of(form, "client_id") != client) return oauth_error("unauthorized_client", "unknown client");
    const std::string scope = live ? "service::" + std::string(endpoints::xbox_user_auth_host) + "::MBI_SSL"
                                   : "XboxLive.signin offline_access";
    const std::string redirect =
        live ? "https://" + kLive + "/oauth20_desktop.srf" : "https://" + kIdentity + "/common/oauth2/nativeclient";
    const std::string grant = field_of(form, "grant_type");

    if (grant == "authorization_code") {
      if (field_of(form, "redirect_uri") != redirect || field_of(form, "scope") != scope)
        return oauth_error("invalid_request", "redirect_uri or scope does not match");
      const std::string code = field_of(form, "code");
      const std::string pkce_prefix = "M.C-pkce.";
      if (live) {
        // has_field catches a code_verifier even when it is empty.
        if (code != fake_code_for("") || has_field(form, "code_verifier"))
          return oauth_error("invalid_grant", "The provided value for the 'code' parameter is not valid.");
      } else {
        // If fake_code_for received base64url(sha256(v)), only verifier v passes.
        if (!code.starts_with(pkce_prefix) ||
            base64url_encode(sha256_raw(field_of(form, "code_verifier"))) != code.substr(pkce_prefix.size()))
          return oauth_error("invalid_grant", "AADSTS50148: The code_verifier does not match the code_challenge.");
      }
      return issue(script.ms_access, script.ms_refresh, live);
    }
    if (grant == "refresh_token") {
      // The redirect is checked only for the public client on refresh.
      if (field_of(form, "scope") != scope || (live && field_of(form, "redirect_uri") != redirect))
        return oauth_error("invalid_request", "redirect_uri or scope does not match");
      const std::string refresh = field_of(form, "refresh_token");
      // Both clients accept the same list of refresh tokens.
      for (const auto &valid : script.valid_refresh_tokens)
        if (valid == refresh) return issue(script.ms_access_refreshed, script.ms_refresh_refreshed, live);
      return oauth_error("invalid_grant", "AADSTS70008: The refresh token has expired due to inactivity.");
    }
    // The device-code grant exists only for the own client; on the public client it falls through
    // to unsupported_grant_type.
    if (grant == "urn:ietf:params:oauth:grant-type:device_code" && !live) {
      if (field_of(form, "device_code") != script.device_code)
        return oauth_error("invalid_grant", "unknown device code");
      const auto &answers = script.poll_answers;
      // The poll count is clamped to the last answer. With {"authorization_pending","ok"}, poll 1
      // is pending and every later poll succeeds.
      const std::string answer = answers.empty() ? "ok" : answers[std::min(polls, answers.size() - 1)];
      ++polls;
      if (answer == "ok") return issue(script.ms_access, script.ms_refresh, false);
      return oauth_error(answer, "device code: " + answer);
    }
    return oauth_error("unsupported_grant_type", "grant " + grant);
  }

  // Unlike token, there is no Content-Type check here. The form is parsed before the method test.
  FakeReply device_code(const RecordedRequest &r) {
    std::lock_guard lock(mutex);
    auto form = parse_form(r.body);
    if (r.method != "POST" || field_of(form, "client_id") != script.own_client_id ||
        field_of(form, "scope") != "XboxLive.signin offline_access")
      return oauth_error("invalid_client", "AADSTS700016: unknown client or scope");
    // Any scripted status other than 200 is sent with an error body.
    if (script.device_code_status != 200) return oauth_error("invalid_request", "refused", script.device_code_status);
    Json body = {{"device_code", script.device_code},
                 {"user_code", script.user_code},
                 {"verification_uri", script.verification_uri},
                 {"expires_in", script.expires_in},
                 {"interval", script.interval},
                 {"message", "To sign in, use a web browser to open the page."}};
    return FakeReply::json(to_compact(body));
  }

  // All three headers must match exactly and the body must be a JSON object; otherwise the callers
  // answer 400.
  static std::optional<Json> json_post(const RecordedRequest &r) {
    if (r.method != "POST" || r.header("Content-Type") != "application/json" ||
        r.header("Accept") != "application/json")
      return std::nullopt;
    auto body = parse_json(r.body);
    if (!body || !body->is_object()) return std::nullopt;
    return *body;
  }

  FakeReply user_authenticate(const RecordedRequest &r) {
    std::lock_guard lock(mutex);
    auto body = json_post(r);
    if (!body) return FakeReply::status_only(400);
    const Json &p = (*body)["Properties"];
    if (!p.is_object() || p.value("AuthMethod", "") != "RPS" ||
        p.value("SiteName", "") != std::string(endpoints::xbox_user_auth_host) ||
        body->value("RelyingParty", "") != "http://" + std::string(endpoints::xbox_auth_domain) ||
        body->value("TokenType", "") != "JWT")
      return FakeReply::status_only(400);
    // The own client's tokens come as "d=<token>", the public client's bare.
    std::string ticket = p.value("RpsTicket", "");
    bool own = ticket.starts_with("d=");
    auto issued = issued_live.find(own ? ticket.substr(2) : ticket);
    // The ticket form must fit the issuer. A public-client token sent with "d=" is refused, as is
    // an own-client token sent bare; unknown tokens also get 401.
    if (issued == issued_live.end() || issued->second == own) return FakeReply::status_only(401);
    // The scripted XErr is used only after the ticket passes, so a bad ticket still gets a plain
    // 401.
    if (script.user_auth_xerr) return xbox_error(*script.user_auth_xerr);
    Json reply = {{"IssueInstant", "2026-01-01T00:00:00.0000000Z"},
                  {"NotAfter", "2026-01-15T00:00:00.0000000Z"},
                  {"Token", script.user_token},
                  {"DisplayClaims", {{"xui", Json::array({{{"uhs", script.uhs}}})}}}};
    return FakeReply::json(to_compact(reply));
  }

  FakeReply xsts_authorize(const RecordedRequest &r) {
    std::lock_guard lock(mutex);
    auto body = json_post(r);
    if (!body) return FakeReply::status_only(400);
    const Json &p = (*body)["Properties"];
    // UserTokens must be exactly a one-element array holding the script's user token.
    if (!p.is_object() || p.value("SandboxId", "") != "RETAIL" || p["UserTokens"] != Json::array({script.user_token}) ||
        body->value("RelyingParty", "") != "rp://" + kGame + "/" || body->value("TokenType", "") != "JWT")
      return FakeReply::status_only(400);
    if (script.xsts_xerr) return xbox_error(*script.xsts_xerr);
    Json claim = {{"uhs", script.uhs}, {"gtg", "Steve"}, {"agg", "Adult"}};
    // With xid unset, the claim omits it entirely.
    if (script.xid) claim["xid"] = *script.xid;
    Json reply = {{"IssueInstant", "2026-01-01T00:00:00.0000000Z"},
                  {"NotAfter", "2026-01-02T00:00:00.0000000Z"},
                  {"Token", script.xsts_token},
                  {"DisplayClaims", {{"xui", Json::array({claim})}}}};
    return FakeReply::json(to_compact(reply));
  }

  FakeReply login_with_xbox(const RecordedRequest &r) {
    std::lock_guard lock(mutex);
    auto body = json_post(r);
    // The body must have exactly one key, whose value is "XBL3.0 x=<uhs>;<xsts token>".
    if (!body || body->size() != 1 ||
        body->value("identityToken", "") != "XBL3.0 x=" + script.uhs + ";" + script.xsts_token)
      return FakeReply::json(R"({"path":"/authentication/login_with_xbox","errorMessage":"Invalid token"})", 400);
    // expires_in_json is spliced in unquoted, so a test can make it any JSON value.
    return FakeReply::json(R"({"username":"a1b2c3","roles":[],"metadata":{},"access_token":")" + script.mc_token +
                           R"(","expires_in":)" + script.expires_in_json + R"(,"token_type":"Bearer"})");
  }

  bool authorized(const RecordedRequest &r) const { return r.header("Authorization") == "Bearer " + script.mc_token; }

  // skins_json and capes_json are spliced in raw.
  std::string profile_json() const {
    return R"({"id":")" + script.profile_id + R"(","name":")" + script.profile_name + R"(","skins":)" +
           script.skins_json + R"(,"capes":)" + script.capes_json + R"(,"profileActions":{}})";
  }

  FakeReply profile(const RecordedRequest &r) {
    std::lock_guard lock(mutex);
    if (r.method != "GET") return FakeReply::status_only(405);
    if (!authorized(r)) return FakeReply::status_only(401);
    // Only 404 gets an error body; other scripted failures return the status alone.
    if (script.profile_status == 404)
      return FakeReply::json(R"({"path":"/minecraft/profile","errorType":"NOT_FOUND","error":"NOT_FOUND",)"
                             R"("errorMessage":"The server has not found anything matching the request URI"})",
                             404);
    if (script.profile_status != 200) return FakeReply::status_only(script.profile_status);
    return FakeReply::json(profile_json());
  }

  FakeReply skins(const RecordedRequest &r) {
    std::lock_guard lock(mutex);
    if (r.method != "POST") return FakeReply::status_only(405);
    if (!authorized(r)) return FakeReply::status_only(401);
    // The recorded parts come sorted by name (the server library keeps them in a
    // map), so only their names and contents can be checked here, not their order.
    const RecordedPart *variant = nullptr, *file = nullptr;
    for (const auto &part : r.parts) {
      if (part.name == "variant") variant = &part;
      if (part.name == "file") file = &part;
    }
    // The form needs exactly two parts: a variant of classic or slim with no file name, and a file
    // named skin.png of type image/png.
    bool form_ok = r.parts.size() == 2 && variant && file &&
                   (variant->content == "classic" || variant->content == "slim") && variant->file_name.empty() &&
                   file->file_name == "skin.png" && file->content_type == "image/png";
    if (!form_ok)
      return FakeReply::json(R"({"path":"/minecraft/profile/skins","errorMessage":"Invalid request"})", 400);
    // The form is checked first, so a malformed upload gets 400 whatever the script says.
    if (script.skin_upload_status != 200)
      return FakeReply::json(R"({"path":"/minecraft/profile/skins","errorMessage":"Content is not an image"})",
                             script.skin_upload_status);
    return FakeReply::json(profile_json());
  }

  FakeReply active_cape(const RecordedRequest &r) {
    std::lock_guard lock(mutex);
    // Here authorization is checked before the method, unlike profile and skins.
    if (!authorized(r)) return FakeReply::status_only(401);
    if (r.method == "DELETE") {
      // A DELETE must have an empty body; a PUT needs a JSON object whose only key is a string
      // capeId.
      if (!r.body.empty()) return FakeReply::status_only(400);
    } else if (r.method == "PUT") {
      auto body = parse_json(r.body);
      if (r.header("Content-Type") != "application/json" || !body || !body->is_object() || body->size() != 1 ||
          !(*body)["capeId"].is_string())
        return FakeReply::status_only(400);
    } else {
      return FakeReply::status_only(405);
    }
    if (script.cape_status != 200) return FakeReply::status_only(script.cape_status);
    return FakeReply::json(profile_json());
  }

  FakeReply texture(const RecordedRequest &r) {
    std::lock_guard lock(mutex);
    // The key is the path after "/texture/", matching the route's wildcard.
    auto it = textures.find(r.path.substr(std::string("/texture/").size()));
    if (it == textures.end())
      return FakeReply{.status = 404, .body = "<html><body>Not Found</body></html>", .content_type = "text/html"};
    return FakeReply::bytes(it->second);
  }
};

FakeAuth::FakeAuth(FakeServer &server, FakeAuthScript script) : impl_(std::make_shared<Impl>()) {
  impl_->script = std::move(script);
  // These defaults match the URLs in the default skins_json and capes_json.
  impl_->textures = {{"skin1", "PNG-skin1"}, {"cape1", "PNG-cape1"}};
  // Each handler captures its own copy of the pointer, so Impl lives on while the server still
  // holds a handler.
  auto impl = impl_;
  // One token method serves both hosts; the flag picks the own or the public client's rules.
  server.on(kIdentity, "/consumers/oauth2/v2.0/token",
            [impl](const RecordedRequest &r) { return impl->token(r, false); });
  server.on(kLive, "/oauth20_token.srf", [impl](const RecordedRequest &r) { return impl->token(r, true); });
  server.on(kIdentity, "/consumers/oauth2/v2.0/devicecode",
            [impl](const RecordedRequest &r) { return impl->device_code(r); });
  server.on(std::string(endpoints::xbox_user_auth_host), "/user/authenticate",
            [impl](const RecordedRequest &r) { return impl->user_authenticate(r); });
  server.on(std::string(endpoints::xbox_xsts_host), "/xsts/authorize",
            [impl](const RecordedRequest &r) { return impl->xsts_authorize(r); });
  server.on(kGame, "/authentication/login_with_xbox",
            [impl](const RecordedRequest &r) { return impl->login_with_xbox(r); });
  server.on(kGame, "/minecraft/profile", [impl](const RecordedRequest &r) { return impl->profile(r); });
  server.on(kGame, "/minecraft/profile/skins", [impl](const RecordedRequest &r) { return impl->skins(r); });
  server.on(kGame, "/minecraft/profile/capes/active",
            [impl](const RecordedRequest &r) { return impl->active_cape(r); });
  server.on(std::string(endpoints::textures_host), "/texture/*",
            [impl](const RecordedRequest &r) { return impl->texture(r); });
}

FakeAuth::~FakeAuth() = default;

void FakeAuth::update(const std::function<void(FakeAuthScript &)> &change) {
  std::lock_guard lock(impl_->mutex);
  // change runs with the mutex held. Calling back into this FakeAuth from it would block on the
  // same non-recursive mutex.
  change(impl_->script);
}

FakeAuthScript FakeAuth::script() const {
  std::lock_guard lock(impl_->mutex);
  // Returns a copy taken under the lock.
  return impl_->script;
}

void FakeAuth::texture(const std::string &name, std::string bytes) {
  std::lock_guard lock(impl_->mutex);
  // Adds a texture or replaces the bytes of an existing name.
  impl_->textures[name] = std::move(bytes);
}

} // namespace ke::test
