#pragma once
// The ads banner in the frame: which rectangle it gets, placing its web view, and
// the rotating text and close mark of the side panel's footer.

#include <imgui.h>

#include <optional>

#include "ui/ads/ads_view.hpp"
#include "ui/shell/app.hpp"

namespace ke::ui {

// A window that covers the middle of the main window is open; the banner's web
// view would lie above it, so it hides meanwhile.
bool ads_covered_by_window(const App &app);

// The banner's rectangle for this frame: `banner_rect` when ads are on, no
// covering window is open and at least three passes have completed.
std::optional<BannerRect> ads_banner_rect(const App &app, int completed_passes);

// The frame's last step: renews the ads folder listing and places the banner.
void place_ads_banner(App &app);

// The fallback when the web view could not be created: the built-in texts, one
// every 10 seconds, in the banner's rectangle.
void rotating_ad_text(App &app, ImVec2 min, ImVec2 max);

// "✖" that leads to the Settings page, where ads are switched off.
void ads_close_mark(App &app);

} // namespace ke::ui
