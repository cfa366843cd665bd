/*
 * Resolves the per-user data folder from KELVANE_HOME, else the platform's roaming folder, else
 * the working directory, and the folders below it, creating them on demand. ensure_dir records
 * each path it has handled in a mutex-guarded set, so later calls for the same path skip the
 * filesystem.
 */
#include "config/paths.hpp"

#include <cstdlib>
#include <mutex>
#include <set>
#include <system_error>

#include "platform/folders.hpp"

namespace ke {
namespace fs = std::filesystem;
namespace {

std::mutex created_mutex;
// Folders handled during this run; std::set compares paths component by component.
std::set<fs::path> created;

} // namespace

fs::path data_dir() {
  fs::path dir;
  if (const char *home = std::getenv("KELVANE_HOME"); home != nullptr) {
    dir = home;
  } else if (auto roaming = platform::roaming_data_dir()) {
    dir = *roaming / "Kelvane";
  } else {
    dir = fs::path(".") / "Kelvane";
  }
  std::error_code ignored;
  fs::create_directories(dir, ignored);
  return dir;
}

fs::path data_path(std::string_view name) {
  fs::path path = data_dir() / name;
  ensure_dir(path);
  return path;
}

void ensure_dir(const fs::path &path) {
  std::lock_guard lock(created_mutex);
  // A path handled once is never created again in this run, even if the folder has since been
  // removed.
  if (created.contains(path)) return;
  std::error_code ignored;
  fs::create_directories(path, ignored);
  // Recorded even when creation failed, so a failing folder is not retried on every call.
  created.insert(path);
}

fs::path profile_game_dir(std::string_view id) {
  fs::path dir = data_path("instances") / id;
  ensure_dir(dir / "mods");
  return dir;
}

fs::path profile_mods_dir(std::string_view id) { return profile_game_dir(id) / "mods"; }

} // namespace ke
