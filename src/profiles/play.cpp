/*
 * Derives the Play page's view from plain inputs: which profile to show, which run records belong
 * to it, the graphics label, a generated banner image and texture coordinates for cover-fitting
 * pictures. The functions keep no state. launching_run's result is meant for
 * running_instances_of_profile, so a launch still being prepared is listed beside the games that
 * already run.
 */
#include "profiles/play.hpp"

#include <algorithm>
#include <cmath>

#include "game/versions/versions.hpp"
#include "i18n/i18n.hpp"

namespace ke {

std::optional<std::string> shown_profile_id(const std::vector<Profile> &profiles,
                                            const std::optional<std::string> &last_profile) {
  // last_profile may name a profile that has since been deleted, so it wins only when it is still
  // in the list.
  if (last_profile && std::ranges::any_of(profiles, [&](const Profile &p) { return p.id == *last_profile; }))
    return last_profile;
  if (!profiles.empty()) return profiles.front().id;
  return std::nullopt;
}

std::optional<std::uint64_t> launching_run(const std::vector<RunningGame> &games, bool launching,
                                           const std::optional<std::string> &launching_profile,
                                           const std::string &profile_id) {
  // A nullopt launching_profile never equals a string, so no launch is reported for any profile.
  if (!launching || launching_profile != profile_id || games.empty()) return std::nullopt;
  // Scanning from the back picks the profile's newest record, which is taken as the launch.
  for (auto it = games.rbegin(); it != games.rend(); ++it)
    if (it->profile_id == profile_id) return it->run_id;
  return std::nullopt;
}

std::vector<Instance> running_instances_of_profile(const std::vector<RunningGame> &games, const std::string &profile_id,
                                                   std::optional<std::uint64_t> launching) {
  std::vector<Instance> instances;
  for (const RunningGame &game : games)
    if (game.profile_id == profile_id && (game.running || launching == game.run_id))
      instances.push_back({game.run_id, game.running});
  return instances;
}

bool profile_game_running(const std::vector<RunningGame> &games, const std::string &profile_id) {
  return std::ranges::any_of(games,
                             [&](const RunningGame &game) { return game.profile_id == profile_id && game.running; });
}

GraphicsLine graphics_line(const Profile &profile, const Settings &settings) {
  // A profile with tamsor set shows Vulkan in green whatever graphics API the settings choose.
  if (profile.tamsor) return {"Vulkan", true};
  switch (settings.graphics) {
  case GraphicsApi::OpenGl:
    return {"OpenGL", false};
  case GraphicsApi::GameDefault:
    return {tr("graphics.game_default"), false};
  case GraphicsApi::Vulkan:
    break;
  }
  // With Vulkan chosen, the game version's own backend option comes first, then VulkanMod on
  // Fabric when old versions allow it; otherwise the amber OpenGL fallback is shown.
  if (has_graphics_backend_option(profile.mc_version)) return {"Vulkan", true};
  if (profile.loader == Loader::Fabric && settings.vulkanmod_for_old_versions) return {"Vulkan (VulkanMod)", true};
  return {tr("graphics.opengl_fallback"), false};
}

namespace {

using Rgbf = std::array<float, 3>;

Rgb to_rgb(const Rgbf &c) {
  Rgb out{};
  // Clamping before the cast keeps out-of-range values from wrapping; the cast truncates, so 127.9
  // becomes 127.
  for (int i = 0; i < 3; ++i) out[i] = static_cast<std::uint8_t>(std::clamp(c[i], 0.0f, 255.0f));
  return out;
}

Rgbf to_f(Rgb c) { return {float(c[0]), float(c[1]), float(c[2])}; }

Rgb lerp(Rgb x, Rgb y, float t) {
  Rgbf a = to_f(x), b = to_f(y), out{};
  // t = 0 gives x and t = 1 gives y; values in between mix each channel linearly.
  for (int i = 0; i < 3; ++i) out[i] = a[i] + (b[i] - a[i]) * t;
  return to_rgb(out);
}

} // namespace

std::vector<std::uint8_t> hero_banner_pixels(Rgb accent, Rgb panel) {
  const Rgb black{0, 0, 0}, white{255, 255, 255};
  const Rgb top = lerp(accent, black, 0.15f);
  const Rgb bottom = lerp(accent, panel, 0.75f);
  const Rgb hill = lerp(accent, panel, 0.55f);
  const Rgb ground = lerp(panel, black, 0.25f);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kBannerWidth) * kBannerHeight * 4);
  for (int i = 0; i < kBannerHeight; ++i) {
    // h counts rows from the bottom: row 0 has h = 48 and the last row has h = 1.
    const float h = static_cast<float>(kBannerHeight - i);
    for (int j = 0; j < kBannerWidth; ++j) {
      const float x = static_cast<float>(j);
      // The ground line lies between 3 and 15 and the hill line between 11 and 29, so where the
      // ground rises above the hill no hill shows.
      const float g = 9.0f + 4.0f * std::sin(0.09f * x + 2.0f) + 2.0f * std::sin(0.31f * x);
      const float k = 20.0f + 6.0f * std::sin(0.06f * x) + 3.0f * std::sin(0.17f * x + 1.3f);
      Rgb c;
      if (h <= g) {
        c = ground;
      } else if (h <= k) {
        c = hill;
      } else {
        // The sky runs from top at row 0 toward bottom at the hill line. Example k = 20: the sky
        // covers rows 0 to 27, with t = i / 28.
        c = lerp(top, bottom, std::clamp(static_cast<float>(i) / (kBannerHeight - k), 0.0f, 1.0f));
        // Sparse stars appear only in the upper 24 rows, at pixels where (17i + 31j) mod 97 is 0,
        // lightened 35 % toward white.
        if (i < 24 && (17 * i + 31 * j) % 97 == 0) c = lerp(c, white, 0.35f);
      }
      std::uint8_t *p = &pixels[(static_cast<std::size_t>(i) * kBannerWidth + j) * 4];
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
  }
  return pixels;
}

std::array<float, 4> cover_uv(float image_width, float image_height, float rect_width, float rect_height) {
  // Sizes below 1 are treated as 1, and a zero rectangle height uses ratio 1, so no division by
  // zero occurs.
  const float a = std::max(image_width, 1.0f) / std::max(image_height, 1.0f);
  const float r = rect_height > 0 ? rect_width / rect_height : 1.0f;
  // A wider image is cropped at the sides. Example: a 200 × 100 image (a = 2) in a square (r = 1)
  // uses u from 0.25 to 0.75.
  if (a > r) return {(1 - r / a) / 2, 0, (1 + r / a) / 2, 1};
  return {0, (1 - a / r) / 2, 1, (1 + a / r) / 2};
}

std::pair<std::vector<const Profile *>, std::vector<const Profile *>>
split_profiles_by_modpack(const std::vector<Profile> &profiles) {
  std::pair<std::vector<const Profile *>, std::vector<const Profile *>> parts;
  // The pointers point into profiles and stay valid only while that vector is not changed.
  for (const Profile &p : profiles) (p.modpack ? parts.second : parts.first).push_back(&p);
  return parts;
}

} // namespace ke
