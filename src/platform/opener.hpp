#pragma once
// Opening links, files and folders with the desktop's default handler
// (xdg-open), always as one argument, never through a shell.

#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace ke::platform {

// Hands the address to the default handler for its scheme. Returns once the
// handler has been started; it is reaped in the background.
Status open_url(const std::string &url);

// An http or https address with a host: the only kind of outside address (from a
// catalogue, a page, a banner) that is handed to the opener.
bool is_browser_address(std::string_view address);

// open_url for a browser address; anything else is refused, so outside text can
// never make the desktop open a file or run a handler of its choice.
Status open_browser_address(std::string_view address);

// Opens a file or folder with its default application.
Status open_path(const std::filesystem::path &path);

} // namespace ke::platform
