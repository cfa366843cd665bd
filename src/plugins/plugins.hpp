#pragma once
// Native plug-ins: shared libraries in the data folder's native_mods, loaded into
// the launcher and called around a game launch. One process-wide list behind one
// lock, which is held while any plug-in function runs.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ke {

class NativeLibrary;

struct PluginInfo {
  // Full path as found, with its ".disabled" suffix when it has one.
  std::filesystem::path path;
  // The plug-in's own name, or the file stem until that is known.
  std::string name;
  std::string version;
  // Why the plug-in is not loaded; absent when loaded or disabled.
  std::optional<std::string> error;
  bool enabled = true;
  // Its library is loaded now (and so its hooks are called).
  bool loaded = false;
};

// Rebuilds the list from native_mods. With `load` false every file is listed but
// none is loaded (the plug-in setting is off). Switching the setting runs it
// again, so plug-ins load and unload at once.
void scan_plugins(bool load = true);
// The same, from a given folder (tests, and scan_plugins itself).
void scan_plugins_in(const std::filesystem::path &folder, bool load = true);

std::vector<PluginInfo> list_plugins();

// Switches one file on or off by renaming it, then rescans with `load`.
void set_plugin_enabled(const std::filesystem::path &path, bool enabled, bool load = true);

// Drops every entry and unloads every library.
void unload_plugins();

std::vector<std::string> plugins_extra_jvm_args(const std::string &game_version);
void plugins_on_game_start(std::uint32_t pid);
void plugins_on_game_exit(std::int32_t code);

// Calls an export that takes nothing and returns a NUL-terminated string; gives a
// copy (invalid UTF-8 replaced), or nothing when it is missing or returns null.
std::optional<std::string> call_plugin_string(const NativeLibrary &library, const char *export_name);

} // namespace ke
