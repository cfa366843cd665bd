#pragma once
// One game started by the launcher. Its process lives in the launch's shared slot
// (game/launch/game_process.hpp), which the stop control and the watcher use too.

#include <cstdint>
#include <string>
#include <vector>

#include "game/launch/game_process.hpp"

namespace ke {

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
