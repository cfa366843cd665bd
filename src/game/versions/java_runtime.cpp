#include "config/paths.hpp"
#include "core/files.hpp"
#include "game/versions/document.hpp"
#include "game/versions/hosts.hpp"
#include "game/versions/versions.hpp"

namespace ke {
namespace {

using namespace document;

struct RuntimeLink {
  fs::path path;
  std::string target; // relative, as the manifest gives it
};

struct RuntimeWalk {
  std::vector<DownloadItem> files;
  std::vector<fs::path> executables;
  std::vector<RuntimeLink> links;
};

// A link may only point at something inside the runtime's own folder.
Status check_link(const fs::path &base, const fs::path &link, const std::string &target) {
  if (target.empty() || target.find('\\') != std::string::npos || target.find('\0') != std::string::npos ||
      fs::path(target).is_absolute() || !is_inside(base, (link.parent_path() / target).lexically_normal()))
    return fail("runtime link " + link.string() + " points outside the runtime: \"" + target + "\"");
  return {};
}

// Where `path` leads on disk now: every link on the way followed, the parts that
// do not exist yet taken as written.
fs::path resolved(const fs::path &path) {
  std::error_code ec;
  fs::path out = fs::weakly_canonical(path, ec);
  return ec ? fs::path() : out;
}

// The written paths are checked when the manifest is read; links made earlier (in
// this walk or a previous one) can still lead elsewhere on disk. Before anything is
// created, removed or written at `path`, the folder it lands in must resolve into
// the runtime's real folder.
Status lands_inside(const fs::path &real_base, const fs::path &path) {
  const fs::path folder = resolved(path.parent_path());
  if (folder.empty() || !is_inside(real_base, folder))
    return fail("runtime path " + path.string() + " leads outside the runtime");
  return {};
}

// A made link must resolve inside the runtime as the disk stands once every link
// exists: a later link can redirect one that pointed inside when it was made.
Status resolves_inside(const fs::path &real_base, const fs::path &link) {
  const fs::path target = resolved(link);
  if (target.empty() || !is_inside(real_base, target))
    return fail("runtime link " + link.string() + " leads outside the runtime");
  return {};
}

// Creates the folders now and gathers what the batch and the finishing steps need.
Result<RuntimeWalk> walk_runtime_manifest(const Json &manifest, const fs::path &base, const fs::path &real_base) {
  RuntimeWalk walk;
  const Json *files = find_at(manifest, {"files"});
  if (files == nullptr || !files->is_object()) return walk;
  for (const auto &[path, file] : files->items()) {
    const std::string type = string_or_empty(file, {"type"});
    if (type != "file" && type != "directory" && type != "link") continue;
    auto dest = join_inside(base, path);
    if (!dest) return fail(std::move(dest).error().context("Java runtime file"));
    std::error_code ec;
    if (type == "directory") {
      if (auto inside = lands_inside(real_base, *dest / "."); !inside) return fail(inside.error());
      fs::create_directories(*dest, ec);
      if (ec) return fail("cannot create " + dest->string() + ": " + ec.message());
    } else if (type == "file") {
      const Json *raw = find_at(file, {"downloads", "raw"});
      if (raw == nullptr) continue;
      walk.files.push_back({string_or_empty(*raw, {"url"}), *dest, optional_string(*raw, {"sha1"})});
      if (const Json *executable = find_at(file, {"executable"}); executable != nullptr && *executable == true)
        walk.executables.push_back(*dest);
    } else {
      const std::string target = string_or_empty(file, {"target"});
      if (auto ok = check_link(base, *dest, target); !ok) return fail(ok.error());
      walk.links.push_back({*dest, target});
    }
  }
  return walk;
}

Status make_executable(const fs::path &real_base, const fs::path &file) {
  // The mode change follows links: the file itself must resolve inside too.
  if (auto inside = resolves_inside(real_base, file); !inside) return inside;
  std::error_code ec;
  fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                  ec);
  if (ec) return fail("cannot make " + file.string() + " executable: " + ec.message());
  return {};
}

Status make_link(const fs::path &real_base, const RuntimeLink &link) {
  if (auto inside = lands_inside(real_base, link.path); !inside) return inside;
  if (auto inside = lands_inside(real_base, link.path.parent_path() / link.target / "."); !inside)
    return fail("runtime link " + link.path.string() + " leads outside the runtime");
  std::error_code ec;
  const auto existing = fs::symlink_status(link.path, ec);
  if (fs::is_symlink(existing)) {
    // Another launch of the same runtime may have made it a moment ago, and may
    // be using it already.
    const fs::path current = fs::read_symlink(link.path, ec);
    if (!ec && current == fs::path(link.target)) return {};
  } else if (fs::exists(existing) && !fs::is_regular_file(existing)) {
    return fail("cannot make link " + link.path.string() + ": something else is there");
  }
  fs::create_directories(link.path.parent_path(), ec);
  // Made beside and renamed over, so that the path never goes missing under an
  // install running at the same time.
  const fs::path fresh = unique_temp_beside(link.path, ".link");
  fs::create_symlink(link.target, fresh, ec);
  if (!ec) fs::rename(fresh, link.path, ec);
  if (ec) {
    std::error_code ignored;
    fs::remove(fresh, ignored);
    return fail("cannot make link " + link.path.string() + ": " + ec.message());
  }
  return {};
}

} // namespace

Result<fs::path> ensure_java_runtime(std::string_view component, const CountProgress &progress,
                                     const std::atomic<bool> *cancel, const GamePlatform &platform) {
  const std::string name(component);
  if (!is_plain_name(name)) return fail("Java runtime name not usable as a folder: \"" + name + "\"");
  const fs::path runtimes = data_path("runtimes");
  const fs::path base = runtimes / name;
  const fs::path java = base / platform.java_executable;
  const fs::path marker = runtimes / (name + ".ok");
  std::error_code ec;
  if (fs::exists(java, ec) && fs::exists(marker, ec)) return java;

  auto index = get_json(game_hosts::runtime_index_url());
  if (!index) return fail(index.error());
  const Json *entries = find_at(*index, {platform.runtime_key, name});
  if (entries == nullptr || !entries->is_array() || entries->empty())
    return fail("no Java runtime '" + name + "' for " + std::string(platform.runtime_key));
  const std::string *manifest_url = string_at((*entries)[0], {"manifest", "url"});
  if (manifest_url == nullptr) return fail("runtime manifest url");
  auto manifest = get_json(*manifest_url);
  if (!manifest) return fail(manifest.error());

  fs::create_directories(base, ec);
  const fs::path real_base = resolved(base);
  if (ec || real_base.empty()) return fail("cannot create " + base.string() + (ec ? ": " + ec.message() : ""));
  auto walk = walk_runtime_manifest(*manifest, base, real_base);
  if (!walk) return fail(walk.error());
  for (const DownloadItem &file : walk->files)
    if (auto inside = lands_inside(real_base, file.dest); !inside) return fail(inside.error());
  if (auto fetched = download_all(std::move(walk->files), progress, cancel); !fetched) return fail(fetched.error());
  for (const fs::path &file : walk->executables)
    if (auto ok = make_executable(real_base, file); !ok) return fail(ok.error());
  for (const RuntimeLink &link : walk->links)
    if (auto ok = make_link(real_base, link); !ok) return fail(ok.error());
  for (const RuntimeLink &link : walk->links) {
    if (auto ok = resolves_inside(real_base, link.path); !ok) {
      // Only the links themselves go, latest first, each while its folder still
      // resolves inside; what they point at is not ours.
      for (auto made = walk->links.rbegin(); made != walk->links.rend(); ++made)
        if (lands_inside(real_base, made->path) && fs::is_symlink(fs::symlink_status(made->path, ec)))
          fs::remove(made->path, ec);
      return fail(ok.error());
    }
  }
  if (auto written = write_file_atomic(marker, "ok"); !written) return fail(written.error());
  return java;
}

} // namespace ke
