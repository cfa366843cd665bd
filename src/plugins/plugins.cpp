/*
 * Keeps the process-wide plug-in list: scanning a folder replaces all entries, loading each
 * plug-in file through NativeLibrary and asking it for its name and version. The hook functions
 * walk the loaded entries under the list's mutex, so no rescan or unload can drop a library while
 * one of its functions runs. Switching a plug-in unloads everything, renames the file and scans
 * again.
 */
#include "plugins/plugins.hpp"

#include <memory>
#include <mutex>
#include <system_error>

#include "config/paths.hpp"
#include "core/text.hpp"
#include "plugins/native_library.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDisabledSuffix = ".disabled";

struct PluginEntry {
  PluginInfo info;
  std::unique_ptr<NativeLibrary> library;
};

struct PluginList {
  std::mutex mutex;
  std::vector<PluginEntry> entries;
};

// Never torn down: plug-ins may still be called from detached threads at exit.
PluginList &plugin_list() {
  static auto *list = new PluginList();
  return *list;
}

// Byte test on the whole path text; "a.so.disabled" ends with the suffix.
bool ends_with_disabled(const std::string &text) { return text.ends_with(kDisabledSuffix); }

bool is_plugin_extension(const fs::path &path) {
  const std::string ext = path.extension().string();
  return ext == ".dll" || ext == ".so" || ext == ".dylib";
}

// path is the file as found, effective the same path with one ".disabled" removed; the stem of
// effective is the fallback name, so "foo.so.disabled" is listed as "foo".
PluginEntry load_entry(const fs::path &path, const fs::path &effective, bool disabled, bool load) {
  PluginEntry entry;
  entry.info.path = path;
  entry.info.name = text::decode_utf8_lossy(effective.stem().string());
  entry.info.enabled = !disabled;
  if (disabled || !load) return entry;

  auto library = NativeLibrary::open(fs::absolute(path));
  if (!library) {
    entry.info.error = library.error().to_string();
    return entry;
  }
  // A library without this export is not kept: its entry has the error but no library, and so gets
  // no hook calls.
  auto name = call_plugin_string(**library, "ke_plugin_name");
  if (!name) {
    entry.info.error = "missing ke_plugin_name";
    return entry; // the library unloads here
  }
  entry.info.name = std::move(*name);
  entry.info.version = call_plugin_string(**library, "ke_plugin_version").value_or("");
  entry.info.loaded = true;
  entry.library = std::move(*library);
  return entry;
}

template <class Fn> void for_each_loaded(Fn &&fn) {
  auto &list = plugin_list();
  // std::mutex is not recursive, so a plug-in function that called back into this list from the
  // same thread would block.
  std::lock_guard lock(list.mutex);
  for (auto &entry : list.entries)
    if (entry.library) fn(*entry.library);
}

} // namespace

void scan_plugins(bool load) { scan_plugins_in(data_path("native_mods"), load); }

void scan_plugins_in(const fs::path &folder, bool load) {
  auto &list = plugin_list();
  std::lock_guard lock(list.mutex);
  // Clearing first unloads every earlier library before any file is loaded again.
  list.entries.clear();
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path path = it->path();
    const std::string text = text::decode_utf8_lossy(path.string());
    const bool disabled = ends_with_disabled(text);
    // replace_extension drops only the last extension, so "foo.so.disabled.disabled" gives
    // "foo.so.disabled" and is not listed at all.
    const fs::path effective = disabled ? fs::path(text).replace_extension() : fs::path(text);
    if (!is_plugin_extension(effective)) continue;
    // load_entry runs under the lock, so the name and version exports run with it held as well.
    list.entries.push_back(load_entry(path, effective, disabled, load));
  }
}

std::vector<PluginInfo> list_plugins() {
  auto &list = plugin_list();
  std::lock_guard lock(list.mutex);
  std::vector<PluginInfo> out;
  out.reserve(list.entries.size());
  for (const auto &entry : list.entries) out.push_back(entry.info);
  return out;
}

void unload_plugins() {
  auto &list = plugin_list();
  std::lock_guard lock(list.mutex);
  list.entries.clear();
}

void set_plugin_enabled(const fs::path &path, bool enabled, bool load) {
  std::string target = path.string();
  if (enabled) {
    while (ends_with_disabled(target)) target.resize(target.size() - kDisabledSuffix.size());
  } else {
    target += kDisabledSuffix;
  }
  // No plug-in file may stay loaded while it is renamed.
  unload_plugins();
  std::error_code ec;
  fs::rename(path, target, ec); // a failed rename shows in the rescan as the old state
  // Rescans the renamed file's own folder, which need not be native_mods.
  scan_plugins_in(path.parent_path(), load);
}

std::optional<std::string> call_plugin_string(const NativeLibrary &library, const char *export_name) {
  using Fn = const char *(*)();
  auto fn = reinterpret_cast<Fn>(library.symbol(export_name));
  if (!fn) return std::nullopt;
  const char *text = fn();
  if (!text) return std::nullopt;
  // The returned pointer is copied here, before any other plug-in call.
  return text::decode_utf8_lossy(text);
}

std::vector<std::string> plugins_extra_jvm_args(const std::string &game_version) {
  // A version with a NUL byte cannot be passed as a C string; pass "" instead.
  const std::string version = game_version.find('\0') == std::string::npos ? game_version : std::string();
  std::vector<std::string> args;
  using Fn = const char *(*)(const char *);
  for_each_loaded([&](const NativeLibrary &library) {
    auto fn = reinterpret_cast<Fn>(library.symbol("ke_extra_jvm_args"));
    if (!fn) return;
    const char *result = fn(version.c_str());
    if (!result) return;
    const std::string text = text::decode_utf8_lossy(result);
    // Each non-empty trimmed line is one argument, so "-Xmx2G\n\n  -Dfoo=1 " gives two; plug-ins
    // add theirs in list order.
    for (std::string_view line : text::split_lines(text)) {
      line = text::trim_unicode_space(line);
      if (!line.empty()) args.emplace_back(line);
    }
  });
  return args;
}

void plugins_on_game_start(std::uint32_t pid) {
  using Fn = void (*)(std::uint32_t);
  for_each_loaded([&](const NativeLibrary &library) {
    // Plug-ins without this export are passed over.
    if (auto fn = reinterpret_cast<Fn>(library.symbol("ke_on_game_start"))) fn(pid);
  });
}

void plugins_on_game_exit(std::int32_t code) {
  using Fn = void (*)(std::int32_t);
  for_each_loaded([&](const NativeLibrary &library) {
    if (auto fn = reinterpret_cast<Fn>(library.symbol("ke_on_game_exit"))) fn(code);
  });
}

} // namespace ke
