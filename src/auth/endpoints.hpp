#pragma once
// The sign-in chain's hosts and constants in one place. The host names themselves
// are shared with the rest of the launcher (net/endpoints.hpp, where the test fakes
// find them); this file adds what only the sign-in needs.

#include <string_view>

#include "net/endpoints.hpp"

namespace ke::endpoints {

// Microsoft identity platform, consumers tenant (own client id, PKCE, device code):
// identity_platform_host. Microsoft account sign-in service of the classic desktop
// flow (public client): account_service_host. Xbox Live user authentication:
// xbox_user_auth_host; XSTS: xbox_xsts_host; the game's services: game_services_host.

// The parent domain of the user-authentication host: the relying party of the
// user-authentication request.
inline constexpr std::string_view xbox_auth_domain = "auth.xboxlive.com";

// The game maker's published desktop client identifier at the account service.
inline constexpr std::string_view public_client_id = "00000000402b5328";

// Where a Microsoft account without an Xbox profile creates one.
inline constexpr std::string_view xbox_signup_url = "https://www.xbox.com/live";

} // namespace ke::endpoints
