#pragma once
// The launch job: refreshes the sign-in, makes everything the game needs present
// on disk, builds the command, starts the game and hands it to the watcher. It
// reports only through its job link.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/job.hpp"
#include "config/account.hpp"
#include "config/profile.hpp"
#include "config/settings.hpp"
#include "core/error.hpp"
#include "game/launch/game_process.hpp"
#include "game/launch/java_command.hpp"

namespace ke {

using CancelFlag = std::shared_ptr<std::atomic<bool>>;

// Installs the outside VulkanMod renderer mod into the profile (the mod catalogue's
// ensure_vulkanmod, handed in by the interface's game start).
using VulkanModInstaller = std::function<Status(const Profile &profile)>;

// What the preparation and the long operations under it report through.
struct LaunchReporters {
  std::function<void(std::string)> status;
  std::function<void(float)> progress;
  // Shared with the game's output readers later on.
  LogSink log;
  CancelFlag cancel;
};

// Everything one launch needs, moved into its thread; the job never reads the
// interface's state.
struct LaunchRequest {
  JobLink link;
  Settings settings;
  Account account;
  Profile profile;
  // Appended after every other game argument, each as one argument (the quick-play
  // pair on a relaunch).
  std::vector<std::string> extra_game_args;
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  GameProcessSlot process = std::make_shared<ProcessSlot>();
  std::uint64_t run_id = 0;
  VulkanModInstaller ensure_vulkanmod;
};

// Thread body of a launch: ends with one Done or Failed message (unless
// close-on-launch ends the launcher 3 seconds after the start).
void launch_game_job(LaunchRequest request);

// Makes the profile's game present on disk; the profile may gain a loader version
// and an installed version id, or be migrated.
Result<PreparedLaunch> prepare_launch(Profile &profile, const Settings &settings, const LaunchReporters &reporters,
                                      const VulkanModInstaller &ensure_vulkanmod = {});

} // namespace ke
