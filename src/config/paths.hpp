#pragma once
// The per-user data folder and the paths below it. Every subsystem asks here for
// its paths; nothing else composes the data folder's location.

#include <filesystem>
#include <string_view>

namespace ke {

// KELVANE_HOME when set (used unchanged), else the roaming application-data
// folder joined with "Kelvane", else "./Kelvane". Created (with its parents) at
// every call; a creation failure is ignored and shows later as a failed read or write.
std::filesystem::path data_dir();

// data_dir() joined with a relative folder name, ensured once per run.
std::filesystem::path data_path(std::string_view name);

// Creates the folder with its parents unless this run has already handled the same
// path (also after a failed attempt). Thread-safe; creation happens under the lock.
void ensure_dir(const std::filesystem::path &path);

// instances/<id> below the data folder; ensures instances/<id>/mods.
std::filesystem::path profile_game_dir(std::string_view id);

// profile_game_dir(id) / "mods"; ensures nothing more.
std::filesystem::path profile_mods_dir(std::string_view id);

} // namespace ke
