#pragma once
// The running game: started without a shell, its two output streams turned into
// log lines (the access token masked), and a watcher that reports its end.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "platform/process.hpp"

namespace ke {

// Receives one shown line of game output (or a "[launcher] " line). Called from
// reader threads; copies share whatever the callback captured.
using LogSink = std::function<void(std::string)>;
// Receives the run id and the exit code once the game has ended.
using ExitSink = std::function<void(std::uint64_t run_id, int code)>;

// The one lock shared by the interface (stop control), the launch (stores the
// process) and the watcher (polls it and empties the slot once the game has
// ended). Nobody holds it across a wait.
struct ProcessSlot {
  std::mutex mutex;
  std::unique_ptr<platform::Process> process;
  // Set by the stop control before it ends the process; the watcher then reports 1.
  bool stopped_by_user = false;
};
using GameProcessSlot = std::shared_ptr<ProcessSlot>;

inline constexpr std::size_t kGameOutputBuffer = 8192;
inline constexpr std::uint64_t kWatchIntervalMs = 250;

// Starts the game and one reader per output pipe (standard output first), owned by
// the calling job's owner.
// Error: "failed to start Java" with the system's reason as its cause.
Result<std::unique_ptr<platform::Process>> spawn_game(const platform::ProcessSpec &command,
                                                      const std::string &access_token, LogSink log);

// Thread body: reads the pipe line by line until it ends or `stop` is requested,
// then closes it. A line that is not valid UTF-8 is shown with replacement characters.
void game_log_reader(int fd, std::string access_token, LogSink log, std::stop_token stop = {});

// The text to show for one output line, or nothing when the line is dropped:
// a log4j CDATA message is unwrapped, other log4j tags are dropped, any other
// line is kept as it is.
std::optional<std::string> extract_log_message(std::string_view line);

// Every occurrence of a token of at least 9 bytes replaced by "********".
std::string mask_token(std::string text, std::string_view token);

// Thread body: polls the slot every 250 ms until the game has ended, empties the
// slot, calls the plug-ins' exit hook (when `native_mods`), then reports the exit:
// the process's code (128 + signal when a signal ended it), 1 after a user stop,
// -1 when the slot was empty or the process's state could not be asked. When the thread's job owner asks it to stop, it
// returns without reporting and leaves the game running.
void watch_game_process(ExitSink exited, GameProcessSlot slot, std::uint64_t run_id, bool native_mods);

// The stop control: ends the game in the slot unless it has already ended.
// Returns true when it ended it (and marked the slot stopped by the user).
bool stop_game(ProcessSlot &slot);

} // namespace ke
