/*
 * Wraps the game services' calls and plain downloads over the shared http_client, each a single
 * blocking request. The profile, skin and cape calls carry the caller's access token as a bearer
 * header. Every function passes a transport failure on as the client's own error and turns a
 * non-2xx status into a short message; only the profile reply is parsed into a record.
 */
#include "auth/game_services.hpp"

#include "auth/endpoints.hpp"
#include "core/json.hpp"
#include "net/net.hpp"

namespace ke {

namespace {

HttpHeaders bearer(const std::string &access_token) { return {{"Authorization", "Bearer " + access_token}}; }

} // namespace

std::string game_services_base() { return "https://" + std::string(endpoints::game_services_host); }

Result<McProfile> fetch_mc_profile(const std::string &access_token, bool *not_found) {
  // Cleared first, so a transport failure or a success never leaves a stale true in the caller's
  // variable.
  if (not_found) *not_found = false;
  auto reply = http_client().send(
      {.method = "GET", .url = game_services_base() + "/minecraft/profile", .headers = bearer(access_token)});
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!reply->ok()) {
    // Only 404 sets the flag; other failing statuses leave it false, so the caller can tell a
    // missing game from other failures.
    if (not_found) *not_found = reply->status == 404;
    return fail("profile request failed: " + status_text(reply->status));
  }
  return parse_mc_profile(reply->body);
}

Status upload_skin(const std::string &access_token, const std::string &png, bool slim) {
  HttpRequest request{
      .method = "POST", .url = game_services_base() + "/minecraft/profile/skins", .headers = bearer(access_token)};
  request.form = {
      FormPart{.name = "variant", .data = slim ? "slim" : "classic"},
      FormPart{.name = "file", .data = png, .file_name = "skin.png", .content_type = "image/png"},
  };
  auto reply = http_client().send(request);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!reply->ok()) return fail("skin upload failed: " + reply->body);
  return {};
}

Status set_active_cape(const std::string &access_token, const std::optional<std::string> &cape_id) {
  HttpRequest request{.url = game_services_base() + "/minecraft/profile/capes/active", .headers = bearer(access_token)};
  // With an id the cape is chosen through a JSON body; without one the DELETE carries no body and
  // no cape is shown.
  if (cape_id) {
    request.method = "PUT";
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = to_compact(Json{{"capeId", *cape_id}});
  } else {
    request.method = "DELETE";
  }
  auto reply = http_client().send(request);
  if (!reply) return std::unexpected(std::move(reply.error()));
  if (!reply->ok()) return fail("cape change failed: " + status_text(reply->status));
  return {};
}

Result<std::string> fetch_url_bytes(const std::string &url) {
  // No headers at all: these addresses get no bearer token.
  auto reply = http_client().send({.url = url});
  if (!reply) return std::unexpected(std::move(reply.error()));
  // An error page is no picture.
  if (!reply->ok()) return fail(failed_get_text(url, reply->status));
  return std::move(reply->body);
}

} // namespace ke
