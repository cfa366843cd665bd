#pragma once
// Opening links, files and folders with the desktop's default handler
// (xdg-open), always as one argument, never through a shell.

#include <filesystem>
#include <string>

#include "core/error.hpp"

namespace ke::platform {

// Hands the address to the default handler for its scheme. Returns once the
// handler has been started; it is reaped in the background.
Status open_url(const std::string &url);

// Opens a file or folder with its default application.
Status open_path(const std::filesystem::path &path);

} // namespace ke::platform
