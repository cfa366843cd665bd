#pragma once
// The user's known folders.

#include <filesystem>
#include <optional>

namespace ke::platform {

// The user's home folder: $HOME when set and absolute, else the password database entry.
std::optional<std::filesystem::path> home_dir();

// Per-user application data that would roam with the user: $XDG_DATA_HOME when it
// is absolute, else ~/.local/share. None when no home folder is known.
std::optional<std::filesystem::path> roaming_data_dir();

// Per-user configuration: $XDG_CONFIG_HOME when it is absolute, else ~/.config.
std::optional<std::filesystem::path> user_config_dir();

} // namespace ke::platform
