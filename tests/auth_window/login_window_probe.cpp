// Runs the sign-in window the way the launcher's "--login-window" mode does, so
// the window can be tested before and apart from the whole program.
#include <cstdio>

#include "platform/webview/login_window.hpp"

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: login_window_probe <address> <prefix>\n");
    return 64;
  }
  return ke::platform::run_login_window(argv[1], argv[2]);
}
