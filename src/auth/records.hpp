#pragma once
// What the sign-in services and the game services reply, read strictly: exact
// keys, unknown keys skipped, a repeated known key or a wrong type is an error,
// required fields must be present. Never written back or stored.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace ke {

// The device-code offer; also shown to the user by the sign-in code window.
struct DeviceCode {
  std::string device_code;
  std::string user_code;
  std::string verification_uri;
  std::uint64_t interval = 0;   // seconds the service asks us to wait between polls
  std::uint64_t expires_in = 0; // lifetime of the offer in seconds
  bool operator==(const DeviceCode &) const = default;
};

// The identity service's token reply. Both are secrets.
struct MsToken {
  std::string access_token;
  std::string refresh_token;
};

struct Skin {
  std::string url;
  std::string state;   // "ACTIVE" marks the skin worn
  std::string variant; // "slim" (any case) is the slim arm model
  bool operator==(const Skin &) const = default;
};

struct Cape {
  std::string id;
  std::string url;
  std::string state; // "ACTIVE" marks the cape worn
  std::string alias;
  bool operator==(const Cape &) const = default;
};

// The player's game profile.
struct McProfile {
  std::string id;
  std::string name;
  std::vector<Skin> skins;
  std::vector<Cape> capes;
  bool operator==(const McProfile &) const = default;
};

// Each reads a reply body (UTF-8 JSON text holding one object).
Result<DeviceCode> parse_device_code(std::string_view body);
Result<MsToken> parse_ms_token(std::string_view body);
Result<McProfile> parse_mc_profile(std::string_view body);
Result<Skin> parse_skin(std::string_view body);
Result<Cape> parse_cape(std::string_view body);

} // namespace ke
