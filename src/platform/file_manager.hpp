#pragma once
// Showing a file selected in the desktop's file manager.

#include <filesystem>

namespace ke::platform {

// Asks the file manager over the session bus (org.freedesktop.FileManager1
// ShowItems) to show the file selected; false when no file manager answered.
bool show_file_selected(const std::filesystem::path &path);

} // namespace ke::platform
