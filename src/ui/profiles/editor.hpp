#pragma once
// The pieces of the Profiles page's editor card, on the working copy of the
// selected profile.

#include <filesystem>

#include "ui/shell/app.hpp"
#include "ui/shell/colors.hpp"

namespace ke::ui {

// The form and its buttons; play sets the request.
void profile_editor(App &app, Profile &profile, Color accent, bool &play_request);
// The picture with its change and remove buttons.
void profile_picture_editor(App &app, Profile &profile, Color accent);
// The picked file becomes the profile's picture; one that cannot be read leaves
// everything as it was, and one that does not decode whole within the bounds of
// the user's own pictures (512 MiB of pixels) too, with an error notice.
void change_picture_to(App &app, Profile &profile, const std::filesystem::path &path);

// The content tabs' row (tab strip and the add and autofix actions) and the list of
// the current tab. The tab is kept for the run, shared by every profile.
struct ContentRequests {
  std::optional<std::uint8_t> add_content;
  bool autofix = false;
};
void profile_content_tabs(App &app, const Profile &profile, std::uint8_t &tab, ContentRequests &requests);
void profile_content(const Profile &profile, std::uint8_t tab);

} // namespace ke::ui
