// Quitting while jobs run: the App's jobs are stopped and joined within the
// bounded wait, and nothing of them runs once the App is gone.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>

#include "config/home.hpp"
#include "net/net.hpp"
#include "support/eventually.hpp"
#include "support/fake_server.hpp"
#include "ui/shell/app.hpp"

namespace ke::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(Shutdown, quitting_while_a_request_hangs_ends_within_the_bounded_wait) {
  ConfigHome home;
  FakeServer fake;
  ScopedFakeRouting routed(fake);
  fake.on("fake.test", "/hang", [](const RecordedRequest &) { return FakeReply::slow(std::string(64, 'a'), 30s, 1); });
  // Repeated, so that a race between the stop and the request's start shows.
  for (int round = 0; round < 5; ++round) {
    auto app = std::make_unique<ui::App>(ui::App::create({}));
    auto finished = std::make_shared<std::atomic<bool>>(false);
    start_job(app->job_link(), [finished](const JobLink &link) {
      auto body = get_bytes(FakeServer::url("fake.test", "/hang"));
      link.post(msg::Failed{body ? "not stopped" : body.error().to_string()});
      *finished = true;
    });
    ASSERT_TRUE(eventually([&] { return fake.count("fake.test", "/hang") == std::size_t(round + 1); }));
    auto began = Clock::now();
    EXPECT_TRUE(app->on_exit());
    app.reset();
    EXPECT_LT(Clock::now() - began, kJobShutdownWait) << "round " << round;
    EXPECT_TRUE(*finished) << "round " << round;
  }
}

TEST(Shutdown, an_app_that_is_dropped_joins_its_jobs_and_starts_no_more) {
  ConfigHome home;
  std::shared_ptr<JobOwner> owner;
  auto stopped = std::make_shared<std::atomic<bool>>(false);
  {
    ui::App app = ui::App::create({});
    owner = app.job_link().owner;
    start_job(app.job_link(), [stopped](const JobLink &) {
      while (!sleep_unless_stopped(current_job_stop_token(), 10s)) {
      }
      *stopped = true;
    });
  }
  EXPECT_TRUE(*stopped);
  bool ran = false;
  start_job(JobLink{.owner = owner}, [&](const JobLink &) { ran = true; });
  EXPECT_FALSE(ran);
}

} // namespace
} // namespace ke::test
