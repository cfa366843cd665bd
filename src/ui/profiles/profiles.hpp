#pragma once
// The Profiles page with its editor and content tabs, the version and loader
// choosers, and the new-profile and delete-profile window bodies.

#include <functional>
#include <optional>
#include <string>

#include "profiles/edit.hpp"
#include "ui/shell/app.hpp"

namespace ke::ui {

void profiles_page(App &app);

// The choosers edit a value the caller owns and return true when the user picked
// an entry in this frame.
// `width` is the combo's own width (the snapshot switch comes after it).
bool game_version_combo(App &app, const char *id, std::string &version, float width = 320);
bool loader_row(const std::string &game_version, Loader &loader);
bool loader_version_combo(App &app, const char *id, Loader loader, const std::string &game_version,
                          std::string &loader_version, float width = 300);
// The width of the snapshot switch that follows a game version combo.
float snapshots_switch_width();

// The new-profile window's body: edits the draft and the client-mods choice and
// reports the button pressed, if any.
std::optional<NewProfileAction> new_profile_window(App &app, Profile &draft, ClientModsChoice &choice);

// The delete window's body for the profile with this id (its name looked up here):
// deletes the profile with its files and every reference to it, or cancels;
// either clears the pending id.
void delete_profile_window(App &app, const std::string &id);

// The whole new-profile window for one frame as the frame hosts it: takes the
// draft, shows the window through `show` (which returns false when closed) and
// creates the profile when asked.
void host_new_profile_window(App &app, const std::function<bool(const std::function<void()> &body)> &show);

} // namespace ke::ui
