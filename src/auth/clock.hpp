#pragma once
// Wall-clock seconds and the sleeps of the device-code poll, replaceable in tests.

#include <cstdint>
#include <functional>

namespace ke {

// The current Unix time in whole seconds.
std::uint64_t unix_now();

struct PollClock {
  std::function<std::uint64_t()> now;
  std::function<void(std::uint64_t seconds)> sleep;
};

// The real clock: unix_now and a sleep of the calling thread.
PollClock system_poll_clock();

} // namespace ke
