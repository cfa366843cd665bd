/*
 * Finds the user's home, data and configuration folders. Each environment value counts only when
 * it is set, non-empty and absolute. Otherwise the home folder comes from the password database,
 * and the XDG folders fall back to fixed paths below it. Each lookup yields none when nothing
 * usable is found.
 */
#include "platform/folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace ke::platform {
namespace {

// XDG base folders count only when absolute; a relative value is ignored.
std::optional<std::filesystem::path> absolute_env(const char *name) {
  const char *value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  std::filesystem::path p(value);
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> xdg_folder(const char *variable, const char *below_home) {
  if (auto p = absolute_env(variable)) return p;
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / below_home;
}

} // namespace

std::optional<std::filesystem::path> home_dir() {
  if (auto home = absolute_env("HOME")) return home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when the system states no limit; a fixed buffer size is used then.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd *found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return std::nullopt;
  // A password entry without a home, or with a relative one, is rejected, like a relative $HOME.
  if (found->pw_dir == nullptr || found->pw_dir[0] != '/') return std::nullopt;
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> roaming_data_dir() { return xdg_folder("XDG_DATA_HOME", ".local/share"); }

std::optional<std::filesystem::path> user_config_dir() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

} // namespace ke::platform
