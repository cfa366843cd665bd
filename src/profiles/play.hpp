#pragma once
// What the Play page shows, worked out from the application state: the shown
// profile, its running instances, the graphics line and the banner landscape.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/running_game.hpp"
#include "config/profile.hpp"
#include "config/settings.hpp"

namespace ke {

// The last chosen profile when it still exists, else the first profile, else none.
std::optional<std::string> shown_profile_id(const std::vector<Profile> &profiles,
                                            const std::optional<std::string> &last_profile);

// The run id of the launch being prepared when it belongs to this profile: the
// profile's last record in the list.
std::optional<std::uint64_t> launching_run(const std::vector<RunningGame> &games, bool launching,
                                           const std::optional<std::string> &launching_profile,
                                           const std::string &profile_id);

struct Instance {
  std::uint64_t run_id = 0;
  bool running = false;
  bool operator==(const Instance &) const = default;
};

// The profile's records that run, or that are the launch being prepared, in list order.
std::vector<Instance> running_instances_of_profile(const std::vector<RunningGame> &games, const std::string &profile_id,
                                                   std::optional<std::uint64_t> launching);

// Whether a game of the profile runs: any of its records marked running, not only
// the first (an ended instance may come before one that still runs).
bool profile_game_running(const std::vector<RunningGame> &games, const std::string &profile_id);

// The graphics line of a profile: its text (translated where it is a key) and
// whether it shows in green (else amber).
struct GraphicsLine {
  std::string text;
  bool green = false;
  bool operator==(const GraphicsLine &) const = default;
};
GraphicsLine graphics_line(const Profile &profile, const Settings &settings);

inline constexpr int kBannerWidth = 160;
inline constexpr int kBannerHeight = 48;
// The banner landscape in the accent and panel colours: 160 × 48 opaque RGBA pixels,
// row by row from the top.
std::vector<std::uint8_t> hero_banner_pixels(Rgb accent, Rgb panel);

// The texture range (u0, v0, u1, v1) that makes an image of this size cover a
// rectangle of that size, centred.
std::array<float, 4> cover_uv(float image_width, float image_height, float rect_width, float rect_height);

// Profiles without and with a modpack, each in list order.
std::pair<std::vector<const Profile *>, std::vector<const Profile *>>
split_profiles_by_modpack(const std::vector<Profile> &profiles);

} // namespace ke
