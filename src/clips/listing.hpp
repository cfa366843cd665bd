#pragma once
// The clips of every profile (and of game folders left by deleted profiles),
// newest first, with titles taken from their file names.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "config/profile.hpp"

namespace ke::clips {

namespace fs = std::filesystem;

struct ClipEntry {
  fs::path path;
  // Empty for a folder of no current profile.
  std::string profile_name;
  std::string title;
  std::int64_t modified_ms = 0;
  std::uint64_t size_bytes = 0;
};

using ClipFolders = std::vector<std::pair<fs::path, std::string>>;

// The companion mod's clips folder setting of a game folder, else its "clips".
fs::path clips_folder(const fs::path &game_dir);
// Appends unless an equal folder path (component by component) is listed already.
void add_clip_folder(ClipFolders &folders, const fs::path &folder, std::string profile_name);
// Every clip of the profiles' folders and of leftover game folders, newest first.
std::vector<ClipEntry> gather_clips(const std::vector<Profile> &profiles);

// Removes a clip, then (only once the clip is gone) its layer file; the layer
// file's removal is not reported. The error is the clip's removal failure.
std::error_code delete_clip_files(const fs::path &clip);

// "clip_2025-03-14_18-05-09.avi" -> "14.03.2025 18:05:09"; other names their stem.
std::string clip_title(std::string_view file_name);
// The date and time lines of a tile, translated: ("Friday, March 14, 2025", "18:05:09").
std::pair<std::string, std::string> clip_date_texts(std::string_view title);

} // namespace ke::clips
