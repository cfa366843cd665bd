#pragma once
// Starting a game for a profile, stopping it, and what happens when it ends: the
// crash report, the relaunch the companion mod asked for, the crash notice.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ui/shell/app.hpp"

namespace ke::ui {

// The request file that asks the companion mod to save, name its relaunch target
// and end the game; the Mods page's reload button writes it.
inline constexpr std::string_view kRelaunchRequestName = "relaunch-request";
// The "kelvane" folder of the profile's game folder, where the launcher and the
// companion mod exchange files.
std::filesystem::path relaunch_exchange_dir(std::string_view profile_id);

// Turns a profile id into a launch: refuses without an account, remembers the
// profile, records a RunningGame and starts the launch job with the busy state.
// `extra_game_args` go after every other game argument (the quick-play pair).
void start_game(App &app, std::string profile_id, std::vector<std::string> extra_game_args);

// The stop control: ends the running game with this run id; its end then never
// counts as a crash.
void stop_run(App &app, std::uint64_t run_id);

// GameExited: closes the run, writes a crash report for an abnormal end, then
// relaunches when the companion mod left a target, else shows the crash notice.
void handle_game_exited(App &app, std::uint64_t run_id, std::int32_t exit_code);

// The quick-play pair for a relaunch target file's text: the single-player world
// first, else the server; nothing for anything else.
std::vector<std::string> quick_play_args(std::string_view relaunch_json);

// ProfileSaved of a launch: only the fields the launch changed reach the stored
// profile, and only while the user has not changed them meanwhile.
void merge_launched_profile(App &app, const Profile &launched_from, const Profile &after_launch);

} // namespace ke::ui
