// The device-code sign-in with a clock that does not really sleep.
#include <gtest/gtest.h>

#include "auth/device_code.hpp"
#include "auth_fixture.hpp"

namespace ke::test {
namespace {

using DeviceCodeLogin = AuthTest;

// A clock that advances by the seconds slept; records each sleep.
struct FakeClock {
  // A fixed start time keeps the deadline arithmetic the same on every run.
  std::uint64_t now = 1'700'000'000;
  std::vector<std::uint64_t> sleeps;
  PollClock clock() {
    // sleep records the seconds and moves now forward, so the poller's deadline checks see
    // simulated time without really waiting.
    return {.now = [this] { return now; }, .sleep = [this](std::uint64_t s) { sleeps.push_back(s), now += s; }};
  }
};

TEST_F(DeviceCodeLogin, request_then_poll_until_the_user_is_done) {
  // Two pending answers and then success mean three polls, each made after a sleep.
  auth_.update([](FakeAuthScript &s) { s.poll_answers = {"authorization_pending", "authorization_pending", "ok"}; });
  auto code = request_device_code(own_client_id());
  ASSERT_TRUE(code) << code.error().to_string();
  EXPECT_EQ(code->user_code, "ABCD-EFGH");
  FakeClock clock;
  auto account = poll_device_code(own_client_id(), *code, clock.clock());
  ASSERT_TRUE(account) << account.error().to_string();
  EXPECT_FALSE(account->live);
  EXPECT_EQ(account->refresh_token, "ms-refresh-code");
  // The poller sleeps before every request, the first included, using the 5 s interval from the
  // device-code reply.
  EXPECT_EQ(clock.sleeps, (std::vector<std::uint64_t>{5, 5, 5}));
}

TEST_F(DeviceCodeLogin, poll_interval_is_at_least_two_seconds_and_grows_on_slow_down) {
  struct Case {
    std::uint64_t interval;
    std::vector<std::string> answers;
    std::vector<std::uint64_t> sleeps;
  };
  // Intervals below 2 are raised to 2. Each slow_down adds 5 s (5, 10, 15), and a later pending
  // answer keeps the raised interval.
  const Case cases[] = {
      {0, {"ok"}, {2}},
      {1, {"authorization_pending", "ok"}, {2, 2}},
      {2, {"ok"}, {2}},
      {5, {"authorization_pending", "ok"}, {5, 5}},
      {5, {"slow_down", "slow_down", "authorization_pending", "ok"}, {5, 10, 15, 15}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.interval);
    // A fake of its own per case, so its answers start from the first.
    FakeAuthScript script = auth_.script();
    script.poll_answers = c.answers;
    FakeAuth fresh(server_, script);
    // expires_in of 900 leaves plenty of room, so only the answers decide how the poll ends.
    DeviceCode code{auth_.script().device_code, "U", "https://www.microsoft.com/link", c.interval, 900};
    FakeClock clock;
    auto account = poll_device_code(own_client_id(), code, clock.clock());
    ASSERT_TRUE(account) << account.error().to_string();
    EXPECT_EQ(clock.sleeps, c.sleeps);
  }
}

TEST_F(DeviceCodeLogin, the_deadline_second_still_polls_and_the_next_one_expires) {
  struct Case {
    std::uint64_t expires_in;
    std::size_t requests;
    std::string error;
  };
  // Interval 5: requests at +5, +10, +15 ... A pending answer at +10 with expires_in 10
  // is at the deadline (one more poll); with expires_in 9 it is past it.
  const Case cases[] = {{10, 3, "login code expired"}, {9, 2, "login code expired"}};
  // Every poll is answered as pending, so each case can end only at the deadline.
  auth_.update([](FakeAuthScript &s) { s.poll_answers = {"authorization_pending"}; });
  for (const Case &c : cases) {
    SCOPED_TRACE(c.expires_in);
    // Clearing the log makes the count below cover this case's requests only. Both cases end with
    // the same error, so that count is what tells the deadline rule apart.
    server_.clear_log();
    DeviceCode code{auth_.script().device_code, "U", "https://www.microsoft.com/link", 5, c.expires_in};
    FakeClock clock;
    auto account = poll_device_code(own_client_id(), code, clock.clock());
    ASSERT_FALSE(account);
    EXPECT_EQ(account.error().to_string(), c.error);
    EXPECT_EQ(server_.count("login.microsoftonline.com", "/consumers/oauth2/v2.0/token"), c.requests);
  }
}

TEST_F(DeviceCodeLogin, other_answers_end_the_poll) {
  struct Case {
    FakeReply reply;
    std::string error;
  };
  // A string error gives "login failed: " plus the code and drops the description. A body that is
  // not JSON, or an error that is not a string, gives plain "login failed". A success reply
  // without refresh_token reports the parser's message and position.
  const Case cases[] = {
      {FakeReply::json(R"({"error":"authorization_declined"})", 400), "login failed: authorization_declined"},
      {FakeReply::json(R"({"error":"expired_token","error_description":"x"})", 400), "login failed: expired_token"},
      {FakeReply::bytes("<html>oops</html>", 400), "login failed"},
      {FakeReply::json(R"({"error":7})", 400), "login failed"},
      {FakeReply::json(R"({"access_token":"only"})", 200), "missing field `refresh_token` at line 1 column 23"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.error);
    server_.script("login.microsoftonline.com", "/consumers/oauth2/v2.0/token", {c.reply});
    DeviceCode code{"d", "U", "https://www.microsoft.com/link", 5, 900};
    FakeClock clock;
    auto account = poll_device_code(own_client_id(), code, clock.clock());
    ASSERT_FALSE(account);
    EXPECT_EQ(account.error().to_string(), c.error);
  }
}

TEST_F(DeviceCodeLogin, request_failures) {
  // A blank id is refused before anything is sent, as the zero request count shows.
  auto blank = request_device_code(" \t ");
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().to_string(), "No Microsoft client ID set. Enter it under Settings › Accounts & APIs.");
  EXPECT_EQ(server_.requests().size(), 0u);

  auth_.update([](FakeAuthScript &s) { s.device_code_status = 400; });
  auto refused = request_device_code(own_client_id());
  ASSERT_FALSE(refused);
  // A refused request puts the endpoint's raw body after the prefix.
  EXPECT_EQ(refused.error().to_string(),
            R"(device code request failed: {"error":"invalid_request","error_description":"refused"})");

  server_.on("login.microsoftonline.com", "/consumers/oauth2/v2.0/devicecode",
             [](const RecordedRequest &) { return FakeReply::json(R"({"device_code":"d","user_code":"u"})"); });
  auto partial = request_device_code(own_client_id());
  ASSERT_FALSE(partial);
  // A reply without verification_uri fails to parse, and the parser's message reports where.
  EXPECT_EQ(partial.error().to_string(), "missing field `verification_uri` at line 1 column 35");

  server_.on("login.microsoftonline.com", "/consumers/oauth2/v2.0/devicecode",
             [](const RecordedRequest &) { return FakeReply::reset(); });
  auto unsent = request_device_code(own_client_id());
  ASSERT_FALSE(unsent);
  // A transport failure keeps the client's error as the only entry, with no prefix added.
  EXPECT_EQ(unsent.error().chain, std::vector<std::string>{std::string(kResetText)}); // the client's own error
}

} // namespace
} // namespace ke::test
