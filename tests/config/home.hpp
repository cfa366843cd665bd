#pragma once
// A data folder and a per-user configuration folder of their own for each test,
// with no session bus, so secrets are sealed under a key file in the test's folder.

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace ke::test {

struct ConfigHome {
  TempHome home;
  TempDir user;
  ScopedEnv config{"XDG_CONFIG_HOME", (user.path() / "config").string()};
  ScopedEnv data{"XDG_DATA_HOME", (user.path() / "share").string()};
  ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
  ScopedEnv runtime{"XDG_RUNTIME_DIR", (user.path() / "run").string()};

  const std::filesystem::path &path() const { return home.path(); }
  std::filesystem::path file(const std::string &name) const { return home.path() / name; }
  // Files named "<name>.invalid-..." beside the record file.
  int set_aside_count(const std::string &name) const {
    int count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(home.path()))
      if (entry.path().filename().string().starts_with(name + ".invalid-")) ++count;
    return count;
  }
};

} // namespace ke::test
