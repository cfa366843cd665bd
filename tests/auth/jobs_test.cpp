// The sign-in job and the account job: the messages they send, in order.
#include <gtest/gtest.h>

#include "auth/jobs.hpp"
#include "auth_fixture.hpp"

namespace ke::test {
namespace {

using AuthJobs = AuthTest;

// Every message as one line, in order.
struct Recorder {
  // Every callback of both report kinds appends one "Kind payload" line here, so one vector keeps
  // the exact order of calls across a whole job.
  std::vector<std::string> messages;
  // Addresses the job handed to open_url, kept apart from messages so a test can check what went
  // to the browser without it showing in the message list.
  std::vector<std::string> opened;
  // account_updated records the account's name here, so a successful sign-in shows the player
  // name.
  SignInReport sign_in() {
    return {.status = [this](std::string t) { messages.push_back("Status " + t); },
            .show_device_code = [this](DeviceCode c) { messages.push_back("ShowDeviceCode " + c.user_code); },
            .account_updated = [this](Account a) { messages.push_back("AccountUpdated " + a.name); },
            .done = [this](std::string t) { messages.push_back("Done " + t); },
            .failed = [this](std::string t) { messages.push_back("Failed " + t); }};
  }
  // account_updated records the refresh token rather than the name, so a line "AccountUpdated
  // ms-refresh-refreshed" proves the refresh step ran before any picture or profile message.
  AccountReport account() {
    return {
        .account_updated = [this](Account a) { messages.push_back("AccountUpdated " + a.refresh_token); },
        .failed = [this](std::string t) { messages.push_back("Failed " + t); },
        .skin_image = [this](std::string png) { messages.push_back("SkinImage " + png); },
        .cape_image = [this](std::string id, std::string png) { messages.push_back("CapeImage " + id + " " + png); },
        .profile_loaded = [this](McProfile p) { messages.push_back("McProfileLoaded " + p.name); }};
  }
  // The clock is fixed at 1'700'000'000 and sleep returns at once, so device-code polling finishes
  // without real waiting.
  SignInOptions options() {
    return {.window_program = StandInWindow::program(),
            .open_url = [this](const std::string &url) { opened.push_back(url); },
            .clock = {.now = [] { return std::uint64_t{1'700'000'000}; }, .sleep = [](std::uint64_t) {}}};
  }
};

using Lines = std::vector<std::string>;

// Each case feeds the window's output lines and exit code into one sign-in run and compares the
// full message list. A closed window (KE_CANCELLED, exit 1) ends with Done, not Failed. With exit
// code 3 and no output, own_client decides the path: with an own id the job falls back to the
// device code; without one it fails and appends the exit code.
TEST_F(AuthJobs, sign_in_outcomes) {
  struct Case {
    const char *name;
    std::string lines;
    int exit_code;
    bool own_client;
    Lines expected;
  };
  const Case cases[] = {
      {"signed in", kGoodRedirect, 0, true, {"AccountUpdated Steve", "Done Signed in as Steve."}},
      {"window closed", "KE_CANCELLED\n", 1, true, {"Done Sign-in cancelled."}},
      {"redirect with an error",
       "KE_REDIRECT {prefix}?error=server_error\n",
       0,
       false,
       {"Failed Microsoft: server_error "}},
      {"no window, public client",
       "",
       3,
       false,
       {"Failed The sign-in window could not be opened (is Microsoft Edge WebView2 installed?): popup exited with "
        "exit code: 3"}},
      {"no window, own client: device code",
       "",
       3,
       true,
       {"Status Signing in with Microsoft…", "ShowDeviceCode ABCD-EFGH", "AccountUpdated Steve",
        "Done Signed in as Steve."}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new window and recorder for each case, so lines and messages from one case never reach the
    // next.
    StandInWindow window(c.lines, c.exit_code);
    Recorder recorder;
    // The messages are compared right after the call returns, so the whole job, with all its
    // reports, has run by then.
    run_sign_in(c.own_client ? own_client_id() : "", recorder.sign_in(), recorder.options());
    EXPECT_EQ(recorder.messages, c.expected);
  }
}

// Exit code 3 with no output sends the own client to the device code. Only an https verification
// address reaches open_url. For every other address the job still finishes with Done, so refusing
// an address does not end the sign-in.
TEST_F(AuthJobs, device_code_address_goes_to_the_browser_only_when_https) {
  struct Case {
    std::string uri;
    Lines opened;
  };
  const Case cases[] = {
      {"https://www.microsoft.com/link", {"https://www.microsoft.com/link"}},
      {"http://www.microsoft.com/link", {}},
      {"file:///etc/passwd", {}},
      {"--help", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.uri);
    // The script change stays in effect after the iteration, so each case sets verification_uri
    // itself rather than relying on the previous value.
    auth_.update([&](FakeAuthScript &s) { s.verification_uri = c.uri; });
    StandInWindow window("", 3);
    Recorder recorder;
    run_sign_in(own_client_id(), recorder.sign_in(), recorder.options());
    EXPECT_EQ(recorder.opened, c.opened);
    // Only the last message is checked, since the earlier status and device-code lines are the
    // same for every case.
    EXPECT_EQ(recorder.messages.back(), "Done Signed in as Steve.");
  }
}

// A 500 from the device-code request ends the job after the status line. No ShowDeviceCode is
// sent, and the failure text carries the server's JSON error body.
TEST_F(AuthJobs, a_failing_device_code_request_shows_no_code) {
  auth_.update([](FakeAuthScript &s) { s.device_code_status = 500; });
  StandInWindow window("", 2);
  Recorder recorder;
  run_sign_in(own_client_id(), recorder.sign_in(), recorder.options());
  EXPECT_EQ(recorder.messages,
            (Lines{"Status Signing in with Microsoft…",
                   R"(Failed device code request failed: {"error":"invalid_request","error_description":"refused"})"}));
}

// expires_at of 0 lies before any clock reading, so refresh_login does a full refresh rather than
// returning the account unchanged.
Account due_account() {
  return Account{.name = "Steve",
                 .uuid = "069a79f444e94726a5befca90e38aaf5",
                 .access_token = "old",
                 .refresh_token = "ms-refresh-stored",
                 .xuid = "",
                 .expires_at = 0,
                 .live = true};
}

// The active skin is the one whose state is exactly "ACTIVE". A lowercase "active" does not count,
// and then the first skin is taken. A cape whose picture cannot be fetched is skipped, but a skin
// picture that cannot be fetched fails the job after AccountUpdated.
TEST_F(AuthJobs, account_job_messages) {
  const std::string skin_a = R"({"url":"https://textures.minecraft.net/texture/a"})";
  const std::string skin_b_active = R"({"url":"https://textures.minecraft.net/texture/b","state":"ACTIVE"})";
  const std::string skin_b_lower = R"({"url":"https://textures.minecraft.net/texture/b","state":"active"})";
  const std::string two_capes = R"([{"id":"c1","url":"https://textures.minecraft.net/texture/cape1"},
                                    {"id":"gone","url":"https://textures.minecraft.net/texture/none"},
                                    {"id":"c2","url":"https://textures.minecraft.net/texture/cape2"}])";
  struct Case {
    const char *name;
    std::string skins;
    std::string capes;
    Lines expected;
  };
  const Case cases[] = {
      {"active skin is the second",
       "[" + skin_a + "," + skin_b_active + "]",
       "[]",
       {"AccountUpdated ms-refresh-refreshed", "SkinImage PNG-b", "McProfileLoaded Steve"}},
      {"no skin marked ACTIVE takes the first",
       "[" + skin_a + "," + skin_b_lower + "]",
       "[]",
       {"AccountUpdated ms-refresh-refreshed", "SkinImage PNG-a", "McProfileLoaded Steve"}},
      {"no skins; a missing cape picture is skipped",
       "[]",
       two_capes,
       {"AccountUpdated ms-refresh-refreshed", "CapeImage c1 PNG-cape1", "CapeImage c2 PNG-cape2",
        "McProfileLoaded Steve"}},
      {"a skin picture that cannot be fetched",
       R"([{"url":"https://textures.minecraft.net/texture/none"}])",
       two_capes,
       {"AccountUpdated ms-refresh-refreshed",
        "Failed GET https://textures.minecraft.net/texture/none -> 404 Not Found"}},
  };
  // Pictures registered here stay for every case. The "none" texture is never registered, so
  // fetching it answers 404 Not Found.
  auth_.texture("a", "PNG-a");
  auth_.texture("b", "PNG-b");
  auth_.texture("cape2", "PNG-cape2");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    auth_.update([&](FakeAuthScript &s) {
      s.skins_json = c.skins;
      s.capes_json = c.capes;
    });
    Recorder recorder;
    // Each case ends with McProfileLoaded only when every wanted picture arrived. The last case
    // shows the job stopping at the first skin-picture failure.
    run_account_refresh("", due_account(), recorder.account());
    EXPECT_EQ(recorder.messages, c.expected);
  }
}

// With the fixture's default script, the job posts four messages, in the listed order, onto the
// link's channel, and calls repaint once for each.
TEST_F(AuthJobs, account_job_posts_its_messages_on_the_job_link) {
  auto [tx, rx] = make_channel<AppMsg>();
  int repaints = 0;
  JobLink link{.tx = tx, .repaint = [&] { ++repaints; }};
  account_refresh_job(link, "", due_account());
  std::vector<std::size_t> kinds;
  while (auto message = rx.try_recv()) kinds.push_back(message->index());
  EXPECT_EQ(kinds,
            (std::vector<std::size_t>{AppMsg(msg::AccountUpdated{}).index(), AppMsg(msg::SkinImage{}).index(),
                                      AppMsg(msg::CapeImage{}).index(), AppMsg(msg::McProfileLoaded{}).index()}));
  EXPECT_EQ(repaints, 4);
}

TEST_F(AuthJobs, account_job_reports_an_expired_session_and_stops) {
  // With no refresh token accepted, the refresh fails first, so the only message is the
  // session-expired text and no picture or profile is fetched.
  auth_.update([](FakeAuthScript &s) { s.valid_refresh_tokens.clear(); });
  Recorder recorder;
  run_account_refresh("", due_account(), recorder.account());
  EXPECT_EQ(recorder.messages, (Lines{"Failed Your session expired. Please sign in again."}));
}

// Each scripted failure makes a separate sign-in run end in Failed. Its text is then searched for
// every token the script issued and for the code and verifier the client sent.
TEST_F(AuthJobs, failure_texts_never_carry_tokens_codes_or_the_verifier) {
  // Every step of the chain fails once; the texts must not hold any secret the
  // fake issued or received.
  std::vector<std::function<void(FakeAuthScript &)>> failures = {
      [](FakeAuthScript &s) { s.user_auth_xerr = 2148916233; },
      [](FakeAuthScript &s) { s.xsts_xerr = 2148916235; },
      [](FakeAuthScript &s) { s.profile_status = 404; },
      [](FakeAuthScript &s) { s.profile_status = 500; },
  };
  // The base script is restored at the start of each iteration, so only one failure is active per
  // run.
  const FakeAuthScript base = auth_.script();
  for (auto &failure : failures) {
    auth_.update([&](FakeAuthScript &s) {
      s = base;
      failure(s);
    });
    // Clearing the log limits requests() to this run, so the code and verifier collected below
    // belong to this sign-in.
    server_.clear_log();
    StandInWindow window(kGoodRedirect);
    Recorder recorder;
    run_sign_in(own_client_id(), recorder.sign_in(), recorder.options());
    ASSERT_FALSE(recorder.messages.empty());
    const std::string text = recorder.messages.back();
    EXPECT_TRUE(text.starts_with("Failed ")) << text;
    std::vector<std::string> secrets = {base.ms_access, base.ms_refresh, base.user_token, base.xsts_token,
                                        base.mc_token};
    for (const auto &request : server_.requests())
      for (const auto &[name, value] : parse_form(request.body))
        if (name == "code" || name == "code_verifier") secrets.push_back(value);
    // Five issued tokens plus one code and one code_verifier make 7. A different count means the
    // form scan missed or doubled a value.
    ASSERT_EQ(secrets.size(), 7u);
    for (const std::string &secret : secrets) EXPECT_EQ(text.find(secret), std::string::npos) << text;
  }
}

} // namespace
} // namespace ke::test
