#pragma once
// Deleting a profile: its files on disk, and every reference to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/profile.hpp"
#include "config/settings.hpp"

namespace ke {

// Removes instances/<id> with everything below it and the profile's picture. Only
// an id that is one plain name is used as a folder name; the instances folder
// itself and anything outside it are never touched. Errors are ignored.
void remove_profile_files(const Profile &profile);

// Removes every profile with the id from the list and the references that hold it:
// the selection is cleared and the last profile falls back to the first one left.
void forget_profile(std::vector<Profile> &profiles, Settings &settings, std::optional<std::string> &selected,
                    std::string_view id);

} // namespace ke
