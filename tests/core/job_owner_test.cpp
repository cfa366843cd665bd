/*
 * Tests JobOwner, which starts jobs on threads that receive a stop token, counts the running
 * threads, and on shutdown requests a stop and joins them within a bounded wait. A job can reach
 * its owner and stop state through the current_job_* functions; outside owned threads these fall
 * back to process_job_owner. Several cases drop the last shared_ptr to an owner from inside one of
 * its own threads, where the destructor must not join itself. JobOwnerScope shuts its owner down
 * when the scope ends.
 */
#include "core/job_owner.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <utility>

namespace ke::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(JobOwner, shutdown_stops_waiting_threads_and_joins_them) {
  auto owner = std::make_shared<JobOwner>();
  std::atomic<int> ended{0};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(owner->start([&](std::stop_token stop) {
      // The loop ends only when sleep_unless_stopped returns true, so each job sleeps in 10 s
      // slices until shutdown's stop request ends the loop.
      while (!sleep_unless_stopped(stop, 10s)) {
      }
      ++ended;
    }));
  }
  EXPECT_EQ(owner->running(), 4u);
  auto began = Clock::now();
  EXPECT_TRUE(owner->shutdown());
  // Finishing well inside one 10 s sleep shows that the stop wakes sleeping jobs instead of
  // waiting them out.
  EXPECT_LT(Clock::now() - began, 2s);
  EXPECT_EQ(ended, 4);
  EXPECT_EQ(owner->running(), 0u);
}

TEST(JobOwner, a_shut_down_owner_starts_nothing) {
  auto owner = std::make_shared<JobOwner>();
  owner->shutdown();
  bool ran = false;
  // After shutdown, start returns false and never runs the job.
  EXPECT_FALSE(owner->start([&](std::stop_token) { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(JobOwner, a_thread_that_ignores_the_stop_is_left_after_the_bounded_wait) {
  auto owner = std::make_shared<JobOwner>();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> finished;
  ASSERT_TRUE(owner->start([released, &finished](std::stop_token) {
    released.wait();
    finished.set_value();
  }));
  auto began = Clock::now();
  // This job ignores its token, so shutdown gives up after the 100 ms bound and returns false.
  EXPECT_FALSE(owner->shutdown(100ms));
  EXPECT_GE(Clock::now() - began, 100ms);
  owner.reset(); // the straggler keeps only what it shares with the owner
  // The straggler is released only after the owner object is gone and must still finish.
  release.set_value();
  finished.get_future().wait();
}

TEST(JobOwner, helper_threads_of_a_job_belong_to_its_owner_and_see_its_stop) {
  auto owner = std::make_shared<JobOwner>();
  std::atomic<bool> helper_saw_stop{false};
  std::atomic<bool> job_saw_stop{false};
  std::promise<void> helper_started;
  ASSERT_TRUE(owner->start([&](std::stop_token) {
    EXPECT_EQ(current_job_owner(), owner);
    // A helper started from inside a job joins the same owner, so running() counts it and shutdown
    // stops it as well.
    current_job_owner()->start([&](std::stop_token) {
      helper_started.set_value();
      while (!current_job_stop_requested()) std::this_thread::sleep_for(1ms);
      helper_saw_stop = true;
    });
    while (!sleep_unless_stopped(current_job_stop_token(), 10s)) {
    }
    job_saw_stop = current_job_stop_requested();
  }));
  helper_started.get_future().wait();
  EXPECT_EQ(owner->running(), 2u);
  EXPECT_TRUE(owner->shutdown());
  EXPECT_TRUE(helper_saw_stop);
  EXPECT_TRUE(job_saw_stop);
  EXPECT_FALSE(current_job_stop_requested()); // outside owned threads
  // Outside owned threads, current_job_owner falls back to the process-wide owner.
  EXPECT_EQ(current_job_owner(), process_job_owner());
}

TEST(JobOwner, the_last_reference_dropped_on_its_own_thread_ends_without_a_self_join) {
  auto owner = std::make_shared<JobOwner>();
  std::promise<void> took_it;
  std::promise<void> done;
  // The job holds a second reference, so after owner.reset() below, its own thread holds the last
  // one.
  ASSERT_TRUE(owner->start([&, keep = owner](std::stop_token) mutable {
    took_it.get_future().wait();
    keep.reset(); // the owner's destructor runs here, on its own thread
    done.set_value();
  }));
  owner.reset();
  took_it.set_value();
  // done is set within 10 s only if the destructor, running on the job's own thread, did not try
  // to join that thread.
  EXPECT_EQ(done.get_future().wait_for(10s), std::future_status::ready);
}

TEST(JobOwner, the_last_reference_dropped_after_its_thread_ended_its_body_needs_no_self_join) {
  // The job's captures outlive its body: their destructor runs on the job's
  // thread after the thread has marked itself finished.
  struct LastHolder {
    std::shared_ptr<JobOwner> keep;
    std::promise<void> *released;
    // The holder carries the last owner reference and signals after dropping it.
    LastHolder(std::shared_ptr<JobOwner> owner, std::promise<void> *done) : keep(std::move(owner)), released(done) {}
    // The move clears released in the source, so only the last surviving copy signals when
    // destroyed.
    LastHolder(LastHolder &&other) noexcept
        : keep(std::move(other.keep)), released(std::exchange(other.released, nullptr)) {}
    ~LastHolder() {
      keep.reset();
      if (released) released->set_value();
    }
  };
  auto owner = std::make_shared<JobOwner>();
  std::promise<void> go;
  std::promise<void> released;
  ASSERT_TRUE(owner->start(
      [ready = go.get_future(), holder = LastHolder(owner, &released)](std::stop_token) { ready.wait(); }));
  owner.reset();
  go.set_value();
  EXPECT_EQ(released.get_future().wait_for(10s), std::future_status::ready);
}

TEST(JobOwner, wait_idle_returns_once_every_thread_has_ended) {
  auto owner = std::make_shared<JobOwner>();
  std::atomic<int> ran{0};
  for (int i = 0; i < 3; ++i) owner->start([&](std::stop_token) { ++ran; });
  // The three short jobs end on their own, and wait_idle returns true once none is running.
  EXPECT_TRUE(owner->wait_idle(10s));
  EXPECT_EQ(ran, 3);
  EXPECT_EQ(owner->running(), 0u);
  // An owner that is not stopped keeps starting.
  EXPECT_TRUE(owner->start([&](std::stop_token) { ++ran; }));
  EXPECT_TRUE(owner->wait_idle(10s));
}

TEST(JobOwnerScope, dropping_the_scope_stops_its_jobs) {
  std::atomic<bool> ended{false};
  std::shared_ptr<JobOwner> kept;
  {
    JobOwnerScope scope;
    kept = scope.owner();
    scope.owner()->start([&](std::stop_token stop) {
      sleep_unless_stopped(stop, 30s);
      ended = true;
    });
  }
  EXPECT_TRUE(ended);
  // Leaving the scope shut the owner down, so a reference kept past the scope can no longer start
  // jobs.
  EXPECT_FALSE(kept->start([](std::stop_token) {}));
}

} // namespace
} // namespace ke::test
