/*
 * Checks that run_on_threads runs the given function count times on distinct threads, one of them
 * the caller, and returns only after every run has finished; a count of zero still gives one run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "core/workers.hpp"

namespace ke {
namespace {

TEST(RunOnThreads, every_run_finishes_before_the_call_returns) {
  std::atomic<int> runs{0};
  std::atomic<std::size_t> next{0};
  std::vector<int> done(1000, 0);
  std::mutex lock;
  std::set<std::thread::id> threads;
  run_on_threads(8, [&] {
    ++runs;
    {
      std::lock_guard guard(lock);
      threads.insert(std::this_thread::get_id());
    }
    // Runs share the work through an atomic index, so each of the 1000 slots is claimed exactly
    // once, however the work splits among threads.
    for (std::size_t i = next.fetch_add(1); i < done.size(); i = next.fetch_add(1)) ++done[i];
  });
  EXPECT_EQ(runs, 8);
  EXPECT_EQ(threads.size(), 8u);
  EXPECT_TRUE(threads.contains(std::this_thread::get_id())) << "the caller is one of the workers";
  EXPECT_EQ(std::count(done.begin(), done.end(), 1), 1000);
}

TEST(RunOnThreads, a_count_of_zero_still_runs_once) {
  int runs = 0;
  // A count of zero is treated as a single run.
  run_on_threads(0, [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace ke
