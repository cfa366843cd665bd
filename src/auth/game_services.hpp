#pragma once
// The game services' profile, skin and cape calls, and whole-body fetches of
// picture and file addresses. Blocking; job threads only.

#include <optional>
#include <string>

#include "auth/records.hpp"
#include "core/error.hpp"

namespace ke {

// "https://<game-services host>", without a final "/".
std::string game_services_base();

// GET /minecraft/profile with the bearer token. Errors: "profile request failed:
// <status>" or the reading error. `not_found` (when given) tells whether the
// service answered 404: the account owns no game.
Result<McProfile> fetch_mc_profile(const std::string &access_token, bool *not_found = nullptr);

// POST /minecraft/profile/skins as a two-part form ("variant", then "file").
// Error: "skin upload failed: <reply body>".
Status upload_skin(const std::string &access_token, const std::string &png, bool slim);

// PUT /minecraft/profile/capes/active {"capeId": id}, or DELETE it without an id
// (hides the cape). Error: "cape change failed: <status>".
Status set_active_cape(const std::string &access_token, const std::optional<std::string> &cape_id);

// The whole body of a 2xx reply: a picture or a file. Errors: "GET {} -> {}" for
// another status; a transport failure is the client's own error.
Result<std::string> fetch_url_bytes(const std::string &url);

} // namespace ke
