#include "game/launch/game_process.hpp"

#include <unistd.h>

#include <chrono>

#include "core/job_owner.hpp"

#include "core/text.hpp"
#include "plugins/plugins.hpp"

namespace ke {

Result<std::unique_ptr<platform::Process>> spawn_game(const platform::ProcessSpec &command,
                                                      const std::string &access_token, LogSink log) {
  auto process = platform::Process::start(command);
  if (!process) return fail(Error::msg(process.error().to_string()).context("failed to start Java"));
  // The readers belong to the launching job's owner: they stop with the launcher,
  // while the game itself runs on.
  const std::shared_ptr<JobOwner> owner = current_job_owner();
  for (int fd : {(*process)->take_stdout(), (*process)->take_stderr()}) {
    if (fd < 0) continue;
    bool started = owner->start(
        [fd, access_token, log](std::stop_token stop) { game_log_reader(fd, access_token, log, std::move(stop)); });
    if (!started) ::close(fd);
  }
  return std::move(*process);
}

void game_log_reader(int fd, std::string access_token, LogSink log, std::stop_token stop) {
  platform::read_lines(
      fd, kGameOutputBuffer,
      [&](std::string raw) {
        std::string line = text::is_valid_utf8(raw) ? std::move(raw) : text::decode_utf8_lossy(raw);
        auto text = extract_log_message(line);
        if (!text) return;
        log(mask_token(std::move(*text), access_token));
      },
      std::move(stop));
}

std::optional<std::string> extract_log_message(std::string_view line) {
  const std::string_view t = text::trim_unicode_space(line);
  constexpr std::string_view open = "<![CDATA[";
  if (auto at = t.find(open); at != std::string_view::npos) {
    std::string_view rest = t.substr(at + open.size());
    return std::string(rest.substr(0, rest.find("]]>")));
  }
  if (t.starts_with("<log4j:") || t.starts_with("</log4j:")) return std::nullopt;
  return std::string(line);
}

std::string mask_token(std::string text, std::string_view token) {
  if (token.size() < 9) return text;
  constexpr std::string_view mask = "********";
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + mask.size()))
    text.replace(at, token.size(), mask);
  return text;
}

void watch_game_process(ExitSink exited, GameProcessSlot slot, std::uint64_t run_id, bool native_mods) {
  const std::stop_token stop = current_job_stop_token();
  int code = -1;
  for (;;) {
    {
      std::lock_guard lock(slot->mutex);
      if (!slot->process) break;
      auto state = slot->process->try_wait();
      // A state that cannot be asked ends the watch too, with -1: polling on would
      // never report the game's end.
      if (!state || *state) {
        code = !state ? -1 : slot->stopped_by_user ? 1 : (*state)->code;
        slot->process.reset();
        break;
      }
    }
    // The launcher is closing: the game runs on, unwatched.
    if (sleep_unless_stopped(stop, std::chrono::milliseconds(kWatchIntervalMs))) return;
  }
  if (native_mods) plugins_on_game_exit(code);
  exited(run_id, code);
}

bool stop_game(ProcessSlot &slot) {
  std::lock_guard lock(slot.mutex);
  // An ended game (reaped or not) is never signalled: its id may be reused.
  if (!slot.process || !slot.process->running()) return false;
  slot.stopped_by_user = true;
  slot.process->kill();
  return true;
}

} // namespace ke
