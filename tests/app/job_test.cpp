/*
 * Tests how job messages travel from a JobLink to the interface's receiver, and how start_job runs
 * jobs under a JobOwnerScope. Link wires a fresh channel into a JobLink, keeps the receiving end
 * and counts every repaint the link asks for. Each test posts through the link, or starts a job
 * that posts, and then reads the messages back in the order they were sent. Tests that need
 * background jobs wait with a bounded recv. The owner tests end a JobOwnerScope by hand and check
 * that its running jobs are stopped and that later starts do nothing.
 */
#include "app/job.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "net/net.hpp"
#include "support/eventually.hpp"
#include "support/fake_server.hpp"

namespace ke::test {
namespace {

struct Link {
  Link() {
    auto [sender, receiver] = make_channel<AppMsg>();
    link.tx = std::move(sender);
    rx = std::move(receiver);
    // The callback captures this, so repaints are counted on this Link. The std::atomic member
    // makes Link neither copyable nor movable, which keeps that pointer valid.
    link.repaint = [this] { ++repaints; };
    // By the time the constructor body runs, every member is built, jobs included, so its owner
    // can be read here even though jobs is declared last.
    link.owner = jobs.owner();
  }
  JobLink link;
  Receiver<AppMsg> rx;
  std::atomic<int> repaints{0};
  // Last: the jobs a test starts end before what they report to goes.
  JobOwnerScope jobs;
};

// Done and Failed are stamped with busy_job and AccountUpdated with account_generation, while
// Status carries neither. Each post asks for one repaint, so four posts give a count of 4.
TEST(JobLink, post_stamps_the_busy_owner_and_the_account_generation) {
  Link l;
  l.link.busy_job = 7;
  l.link.account_generation = 3;
  l.link.post(msg::Done{std::nullopt});
  l.link.post(msg::Failed{"x"});
  l.link.post(msg::AccountUpdated{Account{}});
  l.link.post(msg::Status{"s"});
  // try_recv hands messages back in the order they were posted, so each get names the type that
  // was posted at that position.
  EXPECT_EQ(std::get<msg::Done>(*l.rx.try_recv()).job, 7u);
  EXPECT_EQ(std::get<msg::Failed>(*l.rx.try_recv()).job, 7u);
  EXPECT_EQ(std::get<msg::AccountUpdated>(*l.rx.try_recv()).generation, 3u);
  EXPECT_EQ(std::get<msg::Status>(*l.rx.try_recv()).text, "s");
  EXPECT_EQ(l.repaints, 4);
}

TEST(JobLink, post_after_the_interface_is_gone_is_dropped_quietly) {
  Link l;
  // Assigning a default Receiver drops the only receiving end. The post below must still repaint
  // once and must not throw.
  l.rx = Receiver<AppMsg>();
  l.link.post(msg::Status{"late"});
  EXPECT_EQ(l.repaints, 1);
}

// Each step call posts a Status and then a Progress, even when the fraction is absent (a Progress
// holding nullopt). Two calls therefore give four messages.
TEST(Reporters, step_reporter_posts_status_then_the_optional_fraction) {
  Link l;
  auto step = step_reporter(l.link);
  step("Downloading", std::nullopt);
  step("Unpacking", 0.5f);
  EXPECT_EQ(std::get<msg::Status>(*l.rx.try_recv()).text, "Downloading");
  EXPECT_EQ(std::get<msg::Progress>(*l.rx.try_recv()).value, std::nullopt);
  EXPECT_EQ(std::get<msg::Status>(*l.rx.try_recv()).text, "Unpacking");
  EXPECT_EQ(std::get<msg::Progress>(*l.rx.try_recv()).value, 0.5f);
}

TEST(Reporters, log_line_reporter_carries_its_run_id) {
  Link l;
  // The reporter is bound to run id 42, and every line it is given becomes a GameLog carrying that
  // id.
  log_line_reporter(l.link, 42)("[12:00] Loading");
  auto line = std::get<msg::GameLog>(*l.rx.try_recv());
  EXPECT_EQ(line.run_id, 42u);
  EXPECT_EQ(line.line, "[12:00] Loading");
  // progress_reporter posts only a Progress, with no Status in front of it.
  progress_reporter(l.link)(0.25f);
  EXPECT_EQ(std::get<msg::Progress>(*l.rx.try_recv()).value, 0.25f);
}

TEST(StartJob, a_throwing_job_ends_as_failed_with_its_text) {
  Link l;
  l.link.busy_job = 5;
  // The job runs on another thread. Its exception is caught, its what() text becomes the Failed
  // text, and busy_job 5 is stamped on the message, so recv waits with a 10 s bound.
  start_job(l.link, [](const JobLink &) { throw std::runtime_error("disk full"); });
  auto message = l.rx.recv(std::chrono::seconds(10));
  ASSERT_TRUE(message);
  auto failed = std::get<msg::Failed>(*message);
  EXPECT_EQ(failed.text, "disk full");
  EXPECT_EQ(failed.job, 5u);
}

TEST(StartJob, the_job_runs_with_its_own_link_copy) {
  Link l;
  // The link the job receives still sends into the same channel as l.link.
  start_job(l.link, [](const JobLink &link) { link.post(msg::Done{"finished"}); });
  auto message = l.rx.recv(std::chrono::seconds(10));
  ASSERT_TRUE(message);
  EXPECT_EQ(std::get<msg::Done>(*message).text, "finished");
}

TEST(StartJob, jobs_run_on_the_links_owner_and_end_with_its_scope) {
  Link l;
  auto scope = std::make_unique<JobOwnerScope>();
  // A separate scope stands in for the Link's own owner so that the test can end it early.
  l.link.owner = scope->owner();
  std::atomic<bool> stopped{false};
  start_job(l.link, [&](const JobLink &) {
    EXPECT_EQ(current_job_owner(), l.link.owner);
    // sleep_unless_stopped returns true once the stop token fires, so the loop sleeps in 10 s
    // slices until the scope asks the job to stop.
    while (!sleep_unless_stopped(current_job_stop_token(), std::chrono::seconds(10))) {
    }
    stopped = true;
  });
  // Waiting until the owner counts one running job makes sure the reset below meets a job that is
  // already running.
  EXPECT_TRUE(eventually([&] { return l.link.owner->running() == 1; }));
  // Destroying the scope requests the stop and waits for the job, which is why stopped is already
  // true on the next line.
  scope.reset();
  EXPECT_TRUE(stopped);
  // A link whose owner is gone starts nothing.
  bool ran = false;
  start_job(l.link, [&](const JobLink &) { ran = true; });
  EXPECT_FALSE(ran);
}

// Repeated, so that a stop that comes before, during or after the request's start
// shows; the sanitizer build runs it too.
TEST(StartJob, quitting_while_a_request_hangs_on_the_fake_ends_within_the_bounded_wait) {
  FakeServer fake;
  ScopedFakeRouting routed(fake);
  fake.on("fake.test", "/hang",
          [](const RecordedRequest &) { return FakeReply::slow(std::string(64, 'a'), std::chrono::seconds(30), 1); });
  for (int round = 0; round < 5; ++round) {
    Link l;
    auto scope = std::make_unique<JobOwnerScope>();
    l.link.owner = scope->owner();
    // The fake outlives the rounds, so each round compares against the count taken before its own
    // request.
    const std::size_t requests_before = fake.count("fake.test", "/hang");
    start_job(l.link, [](const JobLink &link) {
      auto body = get_bytes(FakeServer::url("fake.test", "/hang"));
      // A body that arrives means the stop failed; otherwise the client's error text is posted,
      // and the test expects "cancelled".
      link.post(msg::Failed{body ? "not stopped" : body.error().to_string()});
    });
    // Half of the rounds quit before the request reaches the fake.
    if (round % 2 == 0) {
      ASSERT_TRUE(eventually([&] { return fake.count("fake.test", "/hang") > requests_before; }));
    }
    auto began = std::chrono::steady_clock::now();
    scope.reset();
    // The scope's reset must return within kJobShutdownWait, whichever moment the stop lands.
    EXPECT_LT(std::chrono::steady_clock::now() - began, kJobShutdownWait) << "round " << round;
    // try_recv is enough here because the job has already posted by the time the reset returns.
    auto message = l.rx.try_recv();
    ASSERT_TRUE(message) << "round " << round;
    EXPECT_EQ(std::get<msg::Failed>(*message).text, "cancelled") << "round " << round;
  }
}

} // namespace
} // namespace ke::test
