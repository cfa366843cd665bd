/*
 * Supplies the real clock behind PollClock: whole-second Unix time, truncated by duration_cast,
 * and blocking sleeps of the calling thread.
 */
#include "auth/clock.hpp"

#include <chrono>
#include <thread>

namespace ke {

std::uint64_t unix_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

PollClock system_poll_clock() {
  return {.now = unix_now,
          .sleep = [](std::uint64_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); }};
}

} // namespace ke
