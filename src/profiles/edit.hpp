#pragma once
// How a profile's fields follow each other when the user edits them: in the
// new-profile window (loader still free) and in the editor (loader fixed).

#include <cstdint>
#include <string_view>

#include "config/profile.hpp"

namespace ke {

// The new-profile window's client-mods question, remembered between frames.
enum class ClientModsChoice : std::uint8_t { No = 0, Yes = 1, Unset = 2 };

enum class NewProfileAction : std::uint8_t { Create = 0, CreateAndAddMods = 1 };

// A new profile's game version: the loader falls back to Vanilla when it does not
// exist for the version; the loader version becomes the newest.
void choose_new_profile_version(Profile &draft, std::string_view version);

// A new profile's loader; the loader version becomes the newest.
void choose_new_profile_loader(Profile &draft, Loader loader);

// An existing profile's game version. Refused (false, nothing changed) when its
// fixed loader does not exist for it; otherwise the loader is installed afresh
// at the next start.
bool choose_profile_version(Profile &profile, std::string_view version);

// An existing profile's loader version ("" for the newest); installed afresh at the
// next start.
void choose_profile_loader_version(Profile &profile, std::string_view loader_version);

// Whether the stored profile must be rewritten: the fields the pages edit differ.
bool profile_edited(const Profile &before, const Profile &after);

} // namespace ke
