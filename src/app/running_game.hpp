#pragma once
// One game started by the launcher, and the shared slot holding its process.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace ke {

// Filled by the launch job once the game has started, emptied by the watcher when
// it has ended; each holder keeps the lock for one short operation only.
struct ProcessSlot {
  std::mutex mutex;
  std::unique_ptr<platform::Process> process;
};
using GameProcessSlot = std::shared_ptr<ProcessSlot>;

struct RunningGame {
  std::string profile_id;
  std::vector<std::string> log;
  GameProcessSlot process;
  std::uint64_t run_id = 0;
  // Unix milliseconds when GameStarted arrived; 0 until then.
  std::uint64_t started_at_ms = 0;
  bool running = false;
  bool stopped_by_user = false;
};

} // namespace ke
