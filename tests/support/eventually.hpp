#pragma once
// Waiting, bounded, for something another thread does.

#include <chrono>
#include <functional>
#include <thread>

namespace ke::test {

// Polls `pred` until it holds or `bound` passes; true when it held.
inline bool eventually(const std::function<bool()> &pred,
                       std::chrono::steady_clock::duration bound = std::chrono::seconds(20)) {
  for (auto end = std::chrono::steady_clock::now() + bound; std::chrono::steady_clock::now() < end;
       std::this_thread::sleep_for(std::chrono::milliseconds(2)))
    if (pred()) return true;
  return pred();
}

} // namespace ke::test
