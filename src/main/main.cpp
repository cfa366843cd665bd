// Kelvane's entry point: the sign-in window mode, or the main window.
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "main/window.hpp"
#include "platform/webview/login_window.hpp"
#include "wardrobe/wardrobe.hpp"

int main(int argc, char **argv) {
  ke::record_start_instant();
  std::vector<std::string> args(argv, argv + argc);
  if (args.size() >= 4 && args[1] == "--login-window") return ke::platform::run_login_window(args[2], args[3]);
  ke::start_wardrobe_loaders();
  return ke::run_main_window();
}
