// Custom cape files: the capes folder with its built-in capes, the active cape
// and its copy in a game folder for the companion mod.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "embedded/cape_diamant.hpp"
#include "embedded/cape_ender.hpp"
#include "embedded/cape_flamme.hpp"
#include "embedded/cape_ozean.hpp"
#include "embedded/cape_regenbogen.hpp"
#include "wardrobe/wardrobe.hpp"

namespace ke {
namespace {

fs::path capes_folder() { return data_path("capes"); }

// Process-wide cache of active.txt, for the capes folder it was read from.
struct ActiveCache {
  // The mutex guards every field, since `load_active_cape` and `forget_active_cape` both take it
  // before touching the cache.
  std::mutex mutex;
  bool loaded = false;
  fs::path folder;
  std::optional<fs::path> value;
};
ActiveCache &active_cache() {
  // A function-local static is built on first use and shared by every caller in the process.
  static ActiveCache cache;
  return cache;
}

void forget_active_cape() {
  std::lock_guard lock(active_cache().mutex);
  // Only the loaded flag is cleared, so the next `load_active_cape` reads active.txt again.
  active_cache().loaded = false;
}

// A bounded pool instead of a thread per file: a folder of many capes does not
// start hundreds of threads. Results keep the order of the paths.
std::vector<LoadedCape> load_all(const std::vector<fs::path> &paths) {
  // There is one slot per path, so the output keeps the order of `paths` whatever order the
  // workers finish in.
  std::vector<std::optional<LoadedCape>> results(paths.size());
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    // Each worker claims the next index atomically, so each path is loaded by exactly one thread.
    // A throwing load leaves its slot empty, and that cape is left out.
    for (std::size_t i; (i = next.fetch_add(1)) < paths.size();) {
      try {
        results[i] = load_custom_cape_file(paths[i]);
      } catch (const std::exception &) {
      }
    }
  };
  {
    // The jthreads join when this block ends, so every result is written before the results are
    // read below.
    std::vector<std::jthread> pool;
    // There are at most four workers, one of them this thread. An empty list gives zero workers,
    // and `work()` returns at once.
    std::size_t workers = std::min<std::size_t>(paths.size(), 4);
    try {
      // If a thread cannot be started, the threads already started and this one share the rest of
      // the paths.
      for (std::size_t i = 1; i < workers; ++i) pool.emplace_back(work);
    } catch (const std::system_error &) {
    }
    work();
  }
  std::vector<LoadedCape> out;
  for (auto &r : results)
    if (r) out.push_back(std::move(*r));
  return out;
}

bool is_builtin_cape(const fs::path &path) {
  // A file counts as built-in only when it sits directly in the capes folder under a built-in's
  // name.
  if (!path.has_parent_path() || path.parent_path() != capes_folder()) return false;
  std::string name = path.filename().string();
  return std::ranges::any_of(builtin_capes(), [&](const BuiltinCape &c) { return c.name == name; });
}

void install_builtins(const fs::path &folder) {
  // builtin.txt lists the built-ins already installed. A listed name is never written again, so a
  // built-in the user deleted stays deleted.
  auto text = read_file(folder / "builtin.txt");
  std::vector<std::string> lines;
  if (text)
    for (std::string_view line : text::split_lines(*text)) lines.emplace_back(line);
  bool changed = false;
  for (const BuiltinCape &cape : builtin_capes()) {
    if (std::ranges::find(lines, cape.name) != lines.end()) continue;
    std::error_code ec;
    // An entry that already exists under that name, even a symlink, is not overwritten and is only
    // recorded.
    bool exists = fs::exists(fs::symlink_status(folder / cape.name, ec)) && !ec;
    // A built-in whose write fails stays unlisted and is tried again on the next load.
    if (exists || write_file_atomic(folder / cape.name, cape.bytes)) {
      lines.emplace_back(cape.name);
      changed = true;
    }
  }
  if (!changed) return;
  std::string joined;
  // The names are joined by newlines, with none after the last.
  for (const std::string &line : lines) joined += (joined.empty() ? "" : "\n") + line;
  (void)write_file_atomic(folder / "builtin.txt", joined); // tried again by the next load
}

} // namespace

const std::array<BuiltinCape, 5> &builtin_capes() {
  // The table is built once, on the first call.
  static const std::array<BuiltinCape, 5> capes = {{
      {"flamme.gif", assets::cape_flamme()},
      {"regenbogen.gif", assets::cape_regenbogen()},
      {"ender.gif", assets::cape_ender()},
      {"ozean.gif", assets::cape_ozean()},
      {"diamant.gif", assets::cape_diamant()},
  }};
  return capes;
}

bool is_cape_file_name(std::string_view name) {
  std::string ext = file_extension_lower(name);
  return ext == "png" || ext == "gif";
}

std::vector<LoadedCape> load_capes() {
  const fs::path folder = capes_folder();
  install_builtins(folder);
  std::vector<fs::path> paths;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // If the folder cannot be opened, the list is empty.
  if (ec) return {};
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // An iteration error stops the scan and keeps the paths found so far.
    if (ec) break;
    std::error_code type_ec;
    if (it->is_directory(type_ec)) continue;
    if (is_cape_file_name(it->path().filename().string())) paths.push_back(it->path());
  }
  // Sorting gives a stable order, since directory iteration order is not specified.
  std::ranges::sort(paths);
  return load_all(paths);
}

std::optional<LoadedCape> load_custom_cape_file(const fs::path &path) {
  auto bytes = read_file(path);
  if (!bytes) return std::nullopt;
  std::string content = std::move(*bytes);
  // The result differs from the file only when a front picture was converted. A full texture comes
  // back unchanged and is not rewritten.
  if (auto cape = load_cape_image(content); cape && *cape != content) {
    // Converted once: the file becomes the full texture, replaced whole so that a
    // failed write leaves the user's picture as it was.
    (void)write_file_atomic(path, *cape);
    content = std::move(*cape);
  }
  auto image = decode_wardrobe_image(custom_cape_texture_name(path), content);
  if (!image) return std::nullopt;
  return LoadedCape{path, std::move(*image), is_builtin_cape(path)};
}

std::optional<fs::path> load_active_cape() {
  ActiveCache &cache = active_cache();
  const fs::path folder = capes_folder();
  std::lock_guard lock(cache.mutex);
  // A cached value is reused only for the same capes folder, so a changed data path reads the file
  // again.
  if (cache.loaded && cache.folder == folder) return cache.value;
  cache.loaded = true;
  cache.folder = folder;
  // The cache is marked loaded before reading, so a missing or invalid file is also cached as no
  // active cape.
  cache.value.reset();
  auto text = read_file(folder / "active.txt");
  if (!text) return std::nullopt;
  // Only a plain cape file name inside the capes folder counts: a hand-edited
  // file naming anything else deploys nothing.
  std::string name(text::trim_unicode_space(text::decode_utf8_lossy(*text)));
  if (!is_plain_name(name) || !is_cape_file_name(name)) return std::nullopt;
  std::error_code ec;
  (void)fs::status(folder / name, ec);
  // The path is kept only when querying its status reports no error.
  if (!ec) cache.value = folder / name;
  return cache.value;
}

Status save_active_cape(const std::optional<fs::path> &path) {
  // The cache is dropped before writing, so the next load reads the file even if this write fails.
  forget_active_cape();
  const fs::path file = capes_folder() / "active.txt";
  // Only the file name is stored, and `load_active_cape` resolves it against the capes folder.
  if (path && path->has_filename()) return write_file_atomic(file, file_name_text(*path));
  std::error_code ec;
  fs::remove(file, ec);
  // A missing active.txt already means no active cape, so it counts as success.
  if (ec && ec != std::errc::no_such_file_or_directory) return fail("cannot remove active.txt: " + ec.message());
  return {};
}

Result<bool> delete_custom_cape(WardrobeState &state, const fs::path &path) {
  std::error_code ec;
  fs::remove(path, ec);
  // A file that is already gone is not an error, and the state is still cleaned up.
  if (ec && ec != std::errc::no_such_file_or_directory)
    return fail("cannot delete " + file_name_text(path) + ": " + ec.message());
  // The comparison is made before active.txt is reset, and its result is what the function
  // returns.
  bool was_active = load_active_cape() == path;
  if (was_active) (void)save_active_cape(std::nullopt); // the file is gone: it no longer deploys anyway
  std::erase_if(state.custom_capes, [&](const CapeEntry &e) { return e.path == path; });
  if (auto *custom = state.selected_cape ? std::get_if<cape_choice::Custom>(&*state.selected_cape) : nullptr;
      custom && custom->path == path)
    state.selected_cape.reset();
  return was_active;
}

Status deploy_active_cape(const fs::path &game_dir) {
  const fs::path target = game_dir / "kelvane";
  std::optional<fs::path> active = load_active_cape();
  std::optional<std::string> ext;
  // An active GIF is deployed as cape.gif, and any other active file as cape.png.
  if (active) ext = file_extension_lower(active->filename().string()) == "gif" ? "gif" : "png";
  for (std::string_view kind : {"png", "gif"}) {
    // The kind not in use is removed, and both kinds when no cape is active, so only the active
    // kind's file remains.
    if (ext == kind) continue;
    std::error_code ignored;
    fs::remove(target / ("cape." + std::string(kind)), ignored);
  }
  if (!active) return {};
  std::error_code ignored;
  // Errors from creating the folder are ignored, since the write below reports any real failure.
  fs::create_directories(target, ignored);
  auto bytes = read_file(*active);
  if (!bytes) return fail(bytes.error());
  return write_file_atomic(target / ("cape." + *ext), *bytes);
}

Result<fs::path> add_custom_cape_file(WardrobeState &state, const fs::path &source) {
  auto bytes = read_file(source);
  // Every rejection, including an unreadable source, is reported as the same `kNotACape` error.
  if (!bytes) return fail(std::string(kNotACape));
  auto cape = load_cape_image(*bytes);
  if (!cape) return fail(std::string(kNotACape));
  std::string name = file_name_text(source);
  // The source's file name is kept, even after a conversion. A cape of the same name in the folder
  // is replaced.
  if (!is_plain_name(name) || !is_cape_file_name(name)) return fail(std::string(kNotACape));
  fs::path destination = capes_folder() / name;
  if (auto written = write_file_atomic(destination, *cape); !written) return fail(written.error());
  state.capes_requested = false;
  return destination;
}

} // namespace ke
