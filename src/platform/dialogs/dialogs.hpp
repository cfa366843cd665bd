#pragma once
// The desktop's own file-open dialog. It runs modally on the calling thread (the
// interface thread) until the user picks a file or cancels.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ke::platform {

struct FileFilter {
  std::string name;
  // Extensions without the dot, matched in any letter case.
  std::vector<std::string> extensions;
};

// The chosen file, or none when the user cancelled or no dialog could be shown.
// Without filters every file can be chosen.
std::optional<std::filesystem::path> pick_file(const std::vector<FileFilter> &filters = {});

} // namespace ke::platform
