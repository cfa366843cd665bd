#pragma once
// What every sign-in test starts from: a fresh data folder, English texts, and the
// fake sign-in services with the HTTP client routed to them.

#include <gtest/gtest.h>

#include <string>

#include "i18n/i18n.hpp"
#include "support/fake_auth.hpp"
#include "support/fake_server.hpp"
#include "support/temp_dir.hpp"

namespace ke::test {

class AuthTest : public ::testing::Test {
protected:
  AuthTest() { set_language("en"); }

  std::string own_client_id() const { return auth_.script().own_client_id; }

  TempHome home_;
  FakeServer server_;
  ScopedFakeRouting routed_{server_};
  FakeAuth auth_{server_};
};

// The stand-in sign-in window's behaviour for one scope.
class StandInWindow {
public:
  StandInWindow(std::string lines, int exit_code = 0)
      : lines_("KE_FAKE_WINDOW_LINES", std::move(lines)), exit_("KE_FAKE_WINDOW_EXIT", std::to_string(exit_code)),
        record_("KE_FAKE_WINDOW_RECORD", (dir_.path() / "record").string()) {}
  static std::filesystem::path program() { return KE_FAKE_LOGIN_WINDOW; }
  // The authorize address the window was given, and its redirect prefix.
  std::string address() const { return line(0); }
  std::string prefix() const { return line(1); }

private:
  std::string line(int n) const {
    std::string text = read_text(dir_.path() / "record");
    std::size_t start = 0;
    for (int i = 0; i < n; ++i) start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
  }
  TempDir dir_;
  ScopedEnv lines_;
  ScopedEnv exit_;
  ScopedEnv record_;
};

// A redirect that the fake identity service accepts for the attempt.
inline const char *kGoodRedirect = "KE_REDIRECT {prefix}?code={code}&state={state}\n";

} // namespace ke::test
