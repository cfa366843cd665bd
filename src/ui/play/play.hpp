#pragma once
// The Play page: the shown profile's banner with its controls, the profile cards
// and the game log; and the profile picture drawing that the Profiles page shares.

#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "ui/shell/app.hpp"
#include "ui/shell/colors.hpp"

namespace ke::gpu {
struct Texture;
}

namespace ke::ui {

void play_page(App &app);

// The wardrobe card of the Play page's right column.
void wardrobe_window(App &app);

// Stop and cancel buttons of the shown profile's instances, the play button and the
// busy status. Play writes the profile id into the request.
void play_controls(App &app, const std::string &shown_id, Color accent, std::optional<std::string> &play_request);

// The profile's picture covering the rectangle, or its icon on the accent.
void profile_avatar(App &app, const ImRect &rect, const Profile &profile, float rounding, Color accent);

// The banner landscape texture for the two theme colours (none without a renderer).
gpu::Texture *hero_banner(App &app, Rgb accent, Rgb panel);

// The scrolled game log, sticking to its end.
void game_log_view(const std::vector<std::string> &lines);

} // namespace ke::ui
