#pragma once
// The sign-in window process: a small window with an embedded web view that
// shows the sign-in address, watches where it navigates and reports the first
// address beginning with the redirect prefix on standard output.
//
// Standard output: "KE_REDIRECT <address>" then exit code 0; "KE_CANCELLED" when
// the user closes the window, exit code 1. Failures: "window: ..." on standard
// error and 2, "webview: ..." and 3.

#include <filesystem>
#include <string>
#include <string_view>

namespace ke::platform {

// Runs on the process's main thread. Returns only for the failures (2 or 3); a
// redirect or a close ends the process itself.
int run_login_window(const std::string &address, const std::string &prefix);

struct LoginWindowSetup {
  std::string title;
  std::filesystem::path webview_dir; // the web view's persistent data (cookies, cache)
};
int run_login_window(const std::string &address, const std::string &prefix, const LoginWindowSetup &setup);

// Byte-for-byte prefix test: no decoding, no case folding.
bool is_redirect_address(std::string_view address, std::string_view prefix);

// "Mit Microsoft anmelden" for the system language "de", else "Sign in with Microsoft".
std::string login_window_title(std::string_view system_language);

} // namespace ke::platform
