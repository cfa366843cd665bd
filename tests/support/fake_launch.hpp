#pragma once
// A launch of the installed "fake-1" version (fake_version.hpp) by a signed-in
// test account, with little memory and no native mods, so that the fake game
// starts quickly on any machine.

#include <string>

#include "game/launch/launch_job.hpp"
#include "support/fake_version.hpp"

namespace ke::test {

inline constexpr const char *kFakeAccessToken = "access-token-0123456789";

inline LaunchRequest fake_version_launch(JobLink link, std::string java) {
  LaunchRequest request;
  request.link = std::move(link);
  request.settings = Settings::defaults("en");
  request.settings.java_path_override = std::move(java);
  request.settings.min_ram_mb = 32;
  request.settings.max_ram_mb = 256;
  request.settings.enable_native_mods = false;
  request.account = Account{"Steve", "uuid-1", kFakeAccessToken, "refresh", "xuid", 4'000'000'000ull, false};
  request.profile = Profile::create();
  request.profile.mc_version = kFakeVersion;
  return request;
}

} // namespace ke::test
