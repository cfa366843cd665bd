#include "config/paths.hpp"
#include "i18n/i18n.hpp"
#include "platform/webview/login_window.hpp"

namespace ke::platform {

// The window process reads no settings: the title follows the system's language,
// not the launcher's, and the web view keeps its data in the data folder.
int run_login_window(const std::string &address, const std::string &prefix) {
  return run_login_window(address, prefix, {login_window_title(system_language()), data_path("webview")});
}

} // namespace ke::platform
