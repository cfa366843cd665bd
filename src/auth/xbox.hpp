#pragma once
// From a pair of Microsoft tokens to a signed-in Account: Xbox Live user
// authentication, XSTS, the game-services login and the profile that proves the
// account owns the game.

#include <cstdint>
#include <string>

#include "config/account.hpp"
#include "core/error.hpp"
#include "core/json.hpp"

namespace ke {

// POST a JSON body with "Accept: application/json". A 2xx reply gives its JSON
// (null when the body is not JSON); an error status gives "<message> (XErr <code>)"
// for an Xbox error code, else "<address> -> <status>: <reply as compact JSON>".
Result<Json> xbox_post_json(const std::string &url, const Json &body);

// The readable message of an Xbox error code.
std::string xbox_error_message(std::uint64_t code);

// The whole chain after the Microsoft token request. `live`: the tokens came from
// the public desktop client (the ticket is the bare token, not "d=" + token).
Result<Account> xbox_minecraft_login(const std::string &ms_access_token, const std::string &ms_refresh_token,
                                     bool live);

// The translated "this account does not own the game" error.
Error no_game_error();

} // namespace ke
