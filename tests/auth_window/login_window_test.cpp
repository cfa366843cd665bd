// The sign-in window process on a virtual display: a loopback page redirects to
// the prefix, and the window reports it; closing the window cancels.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/process.hpp"
#include "support/temp_dir.hpp"
#include "x11_close.hpp"

namespace ke::test {
namespace {

using namespace std::chrono_literals;

// A plain-http page server on 127.0.0.1 that records the paths asked for.
class PageServer {
public:
  // bind_to_any_port takes a free loopback port, so parallel servers (one per case below) never
  // clash.
  PageServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    // The socket already listens; connections wait in its backlog until the loop runs.
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() is ignored until the accept loop runs: a test that ends at once (a
    // skipped one) would otherwise wait for the loop forever.
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) std::this_thread::sleep_for(1ms);
  }
  // stop() ends the accept loop, and join() then waits for the thread, so handlers no longer use
  // members being destroyed.
  ~PageServer() {
    server_.stop();
    thread_.join();
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  // Handlers run on the server thread and capture location and html by value. Paths are recorded
  // under the mutex.
  void redirect(const std::string &path, const std::string &location) {
    server_.Get(path, [this, location](const httplib::Request &req, httplib::Response &res) {
      record(req.path);
      res.set_redirect(location, 302);
    });
  }
  void page(const std::string &path, const std::string &html) {
    server_.Get(path, [this, html](const httplib::Request &req, httplib::Response &res) {
      record(req.path);
      res.set_content(html, "text/html");
    });
  }
  // Returns a copy taken under the lock, so callers never read the vector while a handler appends.
  std::vector<std::string> requested() {
    std::lock_guard lock(mutex_);
    return paths_;
  }

private:
  void record(const std::string &path) {
    std::lock_guard lock(mutex_);
    paths_.push_back(path);
  }
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

struct WindowRun {
  std::string output;
  platform::ExitStatus exit;
};

// KELVANE_HOME points the window's data at the test's temporary home. A failed start throws rather
// than returning null.
std::unique_ptr<platform::Process> start_window(const std::string &address, const std::string &prefix,
                                                const std::filesystem::path &home,
                                                std::map<std::string, std::string> env = {}) {
  env["KELVANE_HOME"] = home.string();
  platform::ProcessSpec spec;
  spec.program = KE_LOGIN_WINDOW_PROBE;
  spec.args = {address, prefix};
  spec.env = env;
  spec.capture_stderr = false;
  auto process = platform::Process::start(spec);
  if (!process) throw std::runtime_error(process.error().to_string());
  return std::move(*process);
}

// Reads stdout to its end before waiting. If the process is still running after 60 s, it is killed
// and the call throws.
WindowRun finish(platform::Process &process) {
  WindowRun run;
  run.output = platform::read_all(process.take_stdout());
  auto status = process.wait(60s);
  if (!status) {
    process.kill();
    throw std::runtime_error("the sign-in window did not end");
  }
  run.exit = *status;
  return run;
}

class LoginWindowTest : public ::testing::Test {
protected:
  // GTEST_SKIP in SetUp skips the test body. The constructor's wait for the accept loop keeps this
  // early end from hanging in ~PageServer.
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (scripts/test.sh starts Xvfb)";
  }
  TempDir home_;
  PageServer server_;
};

// Both a 302 and a script redirect to the prefix produce one KE_REDIRECT line with the full
// address and exit 0. Each case has its own PageServer, so requested() holds only that case's
// paths.
TEST_F(LoginWindowTest, reports_the_first_address_with_the_prefix_and_exits_0) {
  struct Case {
    const char *name;
    std::string start_html; // empty: the start page answers with a 302 instead
  };
  const Case cases[] = {
      {"server redirect", ""},
      {"script redirect", "<html><body><script>location.href = 'https://login.live.com/oauth20_desktop.srf"
                          "?code=M.C1&state=s1';</script></body></html>"},
  };
  const std::string prefix = "https://login.live.com/oauth20_desktop.srf";
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    PageServer server;
    if (c.start_html.empty())
      server.redirect("/start", prefix + "?code=M.C1&state=s1");
    else
      server.page("/start", c.start_html);
    auto process = start_window(server.base() + "/start", prefix, home_.path());
    WindowRun run = finish(*process);
    EXPECT_EQ(run.output, "KE_REDIRECT " + prefix + "?code=M.C1&state=s1\n");
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_EQ(server.requested(), std::vector<std::string>{"/start"});
  }
  // The web view's data lives in the data folder's webview folder.
  EXPECT_TRUE(std::filesystem::is_directory(home_.path() / "webview"));
}

// Prefix matching is case-sensitive. /cb is loaded as an ordinary page, and /Cb is reported
// without ever being requested.
TEST_F(LoginWindowTest, a_prefix_differing_in_letter_case_is_not_taken) {
  // /cb is not the prefix /Cb: the web view goes there, and that page then
  // leads to the real prefix.
  const std::string prefix = server_.base() + "/Cb";
  server_.redirect("/start", "/cb?code=wrong");
  server_.page("/cb", "<script>location.href = '/Cb?code=right';</script>");
  auto process = start_window(server_.base() + "/start", prefix, home_.path());
  WindowRun run = finish(*process);
  EXPECT_EQ(run.output, "KE_REDIRECT " + prefix + "?code=right\n");
  EXPECT_EQ(run.exit.code, 0);
  EXPECT_EQ(server_.requested(), (std::vector<std::string>{"/start", "/cb"}));
}

// LANGUAGE selects the window title. close_window_of looks for a window of this pid with that
// title and stops looking once the process has ended.
TEST_F(LoginWindowTest, closing_the_window_cancels_with_exit_code_1) {
  struct Case {
    const char *language;
    const char *title;
  };
  const Case cases[] = {{"en_GB", "Sign in with Microsoft"}, {"de_DE", "Mit Microsoft anmelden"}};
  server_.page("/start", "<html><body>sign in here</body></html>");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    auto process = start_window(server_.base() + "/start", "https://login.live.com/oauth20_desktop.srf", home_.path(),
                                {{"LANGUAGE", c.language}});
    bool closed = close_window_of(process->pid(), c.title, [&] { return !process->running(); });
    // Killing the process when no window was found lets finish return at once instead of waiting
    // 60 s.
    if (!closed) process->kill();
    WindowRun run = finish(*process);
    // Checked after finish, so the process has been reaped before a failing assertion ends the
    // test.
    ASSERT_TRUE(closed) << "no window titled " << c.title;
    EXPECT_EQ(run.output, "KE_CANCELLED\n");
    EXPECT_EQ(run.exit.code, 1);
  }
}

// With empty DISPLAY and WAYLAND_DISPLAY, the window exits 2, writes nothing to stdout and writes
// an error starting "window: " to stderr.
TEST(LoginWindowFailure, without_a_display_the_window_fails_with_exit_code_2) {
  TempDir home;
  platform::ProcessSpec spec;
  spec.program = KE_LOGIN_WINDOW_PROBE;
  spec.args = {"http://127.0.0.1:9/start", "https://login.live.com/oauth20_desktop.srf"};
  spec.env = {{"KELVANE_HOME", home.path().string()}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}};
  auto process = platform::Process::start(spec);
  ASSERT_TRUE(process);
  std::string err = platform::read_all((*process)->take_stderr());
  std::string out = platform::read_all((*process)->take_stdout());
  auto status = (*process)->wait(std::chrono::seconds(60));
  ASSERT_TRUE(status);
  EXPECT_EQ(status->code, 2);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(err.starts_with("window: ")) << err;
}

} // namespace
} // namespace ke::test
