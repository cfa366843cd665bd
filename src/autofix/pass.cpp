/*
 * Runs the autofix over a profile's enabled mods. Jars are hashed, identified and grouped by
 * catalogue and project, and each group's version list is fetched in parallel. Each group then has
 * its older duplicates moved to the backup folder, and its newest jar is kept, replaced by a
 * download or disabled. The dependencies of kept and updated mods are then installed depth-first,
 * and every outcome, including per-file failures, goes into one AutofixReport.
 */
#include "autofix/pass.hpp"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "autofix/backup.hpp"
#include "autofix/identify.hpp"
#include "autofix/jars.hpp"
#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/job_owner.hpp"
#include "core/workers.hpp"
#include "i18n/i18n.hpp"
#include "mods/install.hpp"
#include "mods/requests.hpp"
#include "mods/version_choice.hpp"
#include "net/net.hpp"
#include "profiles/content.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

using GroupKey = std::pair<CatalogSource, std::string>;
// The identified version of each jar of one project, and the jar's name.
using Group = std::vector<std::pair<ModVersion, std::string>>;
using VersionList = Result<std::vector<ModVersion>>;

std::string_view catalog_name(CatalogSource source) {
  return source == CatalogSource::Modrinth ? "Modrinth" : "CurseForge";
}

// "{file}: {chain}"
std::string error_line(std::string_view file, const Error &error) {
  return std::string(file) + ": " + error.to_string();
}

// Two versions are the same file when their SHA-1 hashes are equal, whatever their names.
bool same_file(const ModVersion &a, const ModVersion &b) { return a.sha1 == b.sha1; }

// Shared state of the parallel look-up: workers claim indices through next, count finished ones
// through done, and store results in slots under slots_lock. total is at least 1, so the progress
// fraction never divides by zero.
struct Lookups {
  Lookups(const std::vector<GroupKey> &keys, const Profile &profile, std::string_view key, const StepReporter &status)
      : keys(keys), profile(profile), key(key), status(status), total(std::max<std::size_t>(keys.size(), 1)),
        slots(keys.size()) {}
  const std::vector<GroupKey> &keys;
  const Profile &profile;
  std::string_view key;
  const StepReporter &status;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::size_t total = 1;
  std::mutex slots_lock;
  std::vector<std::optional<VersionList>> slots;
};

void fetch_versions_worker(Lookups &work) {
  for (;;) {
    const std::size_t index = work.next.fetch_add(1);
    if (index >= work.keys.size()) return;
    const auto &[source, project] = work.keys[index];
    // Any exception from the look-up becomes a failed list, so one bad project cannot end a worker
    // or leave its slot empty.
    VersionList list = [&]() -> VersionList {
      try {
        return project_versions(source, project, work.profile.mc_version, work.profile.loader, work.key);
      } catch (const std::exception &e) {
        return fail(e.what());
      } catch (...) {
        return fail("version look-up failed");
      }
    }();
    // done counts completions in the order they finish; the third of 10 to finish reports 3/10 and
    // 0.3.
    const std::size_t done = work.done.fetch_add(1) + 1;
    if (work.status)
      work.status(tr_with("autofix.checking", {std::to_string(done), std::to_string(work.total)}),
                  static_cast<float>(done) / static_cast<float>(work.total));
    std::lock_guard lock(work.slots_lock);
    work.slots[index] = std::move(list);
  }
}

// The version list of every group, looked up with up to 8 threads.
std::vector<VersionList> fetch_version_lists(const std::vector<GroupKey> &keys, const Profile &profile,
                                             std::string_view curseforge_key, const StepReporter &status) {
  Lookups work(keys, profile, curseforge_key, status);
  const std::size_t thread_count = std::min(std::max<std::size_t>(keys.size(), 1), kMostLookupThreads);
  run_on_threads(thread_count, [&work] { fetch_versions_worker(work); });
  std::vector<VersionList> lists;
  lists.reserve(keys.size());
  for (auto &slot : work.slots) lists.push_back(std::move(*slot));
  return lists;
}

// Puts a downloaded file into place and moves aside what it replaces; on any
// failure everything moved goes back where it was.
class Replacement {
public:
  explicit Replacement(const Profile &profile) : profile_(profile) {}

  // Unless commit was called, destruction undoes every move, so each early return from replace_mod
  // restores the folder.
  ~Replacement() {
    if (!committed_) rollback();
  }

  Status move_aside(const fs::path &file) {
    Result<fs::path> moved = move_to_free_name(file, mods_backup_dir(profile_));
    if (!moved) return fail(moved.error());
    moved_.emplace_back(*moved, file);
    return {};
  }

  void commit() { committed_ = true; }

private:
  void rollback() {
    // Undone newest first; a rename that fails during rollback is ignored.
    for (auto it = moved_.rbegin(); it != moved_.rend(); ++it) (void)rename_no_replace(it->first, it->second);
  }

  const Profile &profile_;
  std::vector<std::pair<fs::path, fs::path>> moved_; // (where it went, where it was)
  bool committed_ = false;
};

// Downloads the candidate beside its target, moves the old file and whatever has
// the target name into "mods_backup", then renames the new file into place.
Status replace_mod(const Profile &profile, const fs::path &mods, const std::string &old_name,
                   const ModVersion &candidate) {
  const fs::path target = mods / candidate.file_name;
  // The download goes to a temporary name beside the target, so a failed download leaves the
  // existing mod files where they are.
  const fs::path temp = unique_temp_beside(target, ".download");
  DownloadItem item{candidate.url.value_or(""), temp, candidate.sha1};
  if (Status got = download_file(item); !got) return got;
  Replacement replacement(profile);
  // Each failure after the download removes the temporary file; returning also destroys
  // replacement, which moves the set-aside files back.
  auto give_up = [&](Error error) -> Status {
    std::error_code ec;
    fs::remove(temp, ec);
    return fail(std::move(error));
  };
  // When the new file keeps the old name, the old file is the target itself and is moved aside by
  // the next check instead.
  if (candidate.file_name != old_name)
    if (Status moved = replacement.move_aside(mods / old_name); !moved) return give_up(moved.error());
  std::error_code ec;
  // symlink_status also catches a dangling link holding the target name; an error while checking
  // counts as absent.
  if (fs::exists(fs::symlink_status(target, ec)))
    if (Status moved = replacement.move_aside(target); !moved) return give_up(moved.error());
  if (Status placed = rename_no_replace(temp, target); !placed) return give_up(placed.error());
  replacement.commit();
  return {};
}

// One run's state: mods is the profile's mods folder, present holds the project ids already
// judged, and kept feeds the dependency step.
struct Pass {
  const Profile &profile;
  bool keep_compatible;
  std::string_view key;
  const StepReporter &status;
  fs::path mods;
  AutofixReport report{};
  // (version, file name) of every mod that ends ok or updated.
  std::vector<std::pair<ModVersion, std::string>> kept{};
  std::set<std::string> present{};

  void report_status(std::string text) {
    if (status) status(std::move(text), std::nullopt);
  }

  void judge(Group &group, const VersionList &versions);
  void install_dependencies();
};

void Pass::judge(Group &group, const VersionList &versions) {
  // Latest first; equal dates keep the folder listing order.
  std::ranges::stable_sort(group, std::greater<>{},
                           [](const auto &entry) -> const std::string & { return entry.first.date; });
  // Every jar after the newest is a duplicate moved to mods_backup: with dates B, C, A where C is
  // latest, the C jar stays and the other two are backed up.
  for (std::size_t i = 1; i < group.size(); ++i) {
    const std::string &name = group[i].second;
    if (Result<fs::path> moved = backup_mod(profile, name))
      report.duplicates.push_back(name);
    else
      report.errors.push_back(error_line(name, moved.error()));
  }
  const auto &[current, name] = group.front();
  // Without a version list the newest jar is left as it is and only the error is reported.
  if (!versions) {
    report.errors.push_back(error_line(name, versions.error()));
    return;
  }
  const ModVersion *candidate = nullptr;
  // A compatible jar is replaced only when keep_compatible is off and a newer best version exists
  // whose stability_rank is not above the current one and which is a different file.
  const bool fits = is_version_compatible(current, profile.mc_version, profile.loader);
  if (fits) {
    if (!keep_compatible) {
      const ModVersion *newer = pick_best_version(*versions, profile.mc_version, profile.loader, current.date);
      if (newer && stability_rank(newer->version_type) <= stability_rank(current.version_type) &&
          !same_file(*newer, current))
        candidate = newer;
    }
    if (!candidate) {
      report.ok.push_back(name);
      kept.emplace_back(current, name);
      return;
    }
  } else {
    candidate = pick_best_version(*versions, profile.mc_version, profile.loader, std::nullopt);
  }
  if (candidate) {
    if (!is_catalogue_file_name(candidate->file_name)) {
      report.errors.push_back(error_line(name, Error::msg("invalid file name")));
      return;
    }
    if (Status replaced = replace_mod(profile, mods, name, *candidate); !replaced) {
      report.errors.push_back(error_line(name, replaced.error()));
      return;
    }
    // The new file name is what dependency errors will name as required_by.
    report.updated.emplace_back(name, candidate->file_name);
    kept.emplace_back(*candidate, candidate->file_name);
    return;
  }
  // A jar with no candidate is disabled through toggle_mod_enabled rather than removed.
  if (Status off = toggle_mod_enabled({name, mods / name, true}); !off)
    report.errors.push_back(error_line(name, off.error()));
  else
    report.disabled.push_back(name);
}

void Pass::install_dependencies() {
  report_status(tr("autofix.dependencies"));
  struct Wanted {
    CatalogSource source;
    std::string project_id;
    std::string required_by; // the file name of the mod that needs it
  };
  // A stack of projects to install, seeded with the dependencies of every kept mod; required_by
  // names the file shown in errors.
  std::vector<Wanted> stack;
  for (const auto &[version, file] : kept)
    for (const std::string &id : version.dependencies) stack.push_back({version.source, id, file});
  // Projects already judged start as visited, keyed by id alone, so each project is handled at
  // most once even when several mods need it; a stop request ends the walk.
  std::set<std::string> visited = present;
  while (!stack.empty() && !current_job_stop_requested()) {
    Wanted wanted = std::move(stack.back());
    stack.pop_back();
    if (!visited.insert(wanted.project_id).second) continue;
    // A dependency that cannot be installed leaves its mod unable to load: that is
    // reported, never passed over.
    auto missing = [&](const std::string &why) {
      report.errors.push_back(
          wanted.required_by + ": " +
          tr_with("autofix.dependency_missing", {std::string(catalog_name(wanted.source)), wanted.project_id, why}));
    };
    VersionList versions = project_versions(wanted.source, wanted.project_id, profile.mc_version, profile.loader, key);
    if (!versions) {
      missing(versions.error().to_string());
      continue;
    }
    const ModVersion *chosen = pick_best_version(*versions, profile.mc_version, profile.loader, std::nullopt);
    if (!chosen) {
      missing(tr_with("mods.no_version_for", {profile.mc_version, std::string(loader_name(profile.loader))}));
      continue;
    }
    if (!is_catalogue_file_name(chosen->file_name)) {
      report.errors.push_back(error_line(chosen->file_name, Error::msg("invalid file name")));
      continue;
    }
    const fs::path dest = mods / chosen->file_name;
    std::error_code ec;
    // A file already holding the chosen name counts as installed, and its dependencies are not
    // followed.
    if (fs::exists(fs::symlink_status(dest, ec))) continue;
    if (Status got = download_file({chosen->url.value_or(""), dest, chosen->sha1}); !got) {
      report.errors.push_back(error_line(chosen->file_name, got.error()));
      continue;
    }
    report.deps_added.push_back(chosen->file_name);
    // A new download's dependencies are pushed with the same catalogue as the mod that wanted it.
    for (const std::string &id : chosen->dependencies) stack.push_back({wanted.source, id, chosen->file_name});
  }
}

} // namespace

Result<AutofixReport> run_autofix(const Profile &profile, bool keep_compatible, std::string_view curseforge_key,
                                  const StepReporter &status) {
  // A Vanilla profile is refused before any file is read.
  if (profile.loader == Loader::Vanilla) return fail(tr("autofix.vanilla"));
  Pass pass{profile, keep_compatible, curseforge_key, status, profile_mods_dir(profile.id)};
  std::vector<std::string> names;
  // Only enabled mods take part; disabled ones are neither hashed nor reported.
  for (const ContentFile &file : list_profile_mods(profile))
    if (file.enabled) names.push_back(file.file_name);
  if (names.empty()) return pass.report;

  pass.report_status(tr("autofix.identifying"));
  // Unreadable jars are missing from the hashes and so end up in unknown below.
  const auto identified = identify_mods(hash_mods_parallel(pass.mods, names), curseforge_key);
  std::map<GroupKey, Group> groups;
  // Jars identified as the same project share a group, which is how duplicates are found; the map
  // keeps groups in key order.
  for (const std::string &name : names) {
    auto found = identified.find(name);
    if (found == identified.end())
      pass.report.unknown.push_back(name);
    else
      groups[{found->second.source, found->second.project_id}].emplace_back(found->second, name);
  }

  std::vector<GroupKey> keys;
  for (const auto &[key, group] : groups) keys.push_back(key);
  const std::vector<VersionList> lists = fetch_version_lists(keys, profile, curseforge_key, status);
  // keys and lists follow the map's order, so index walks both in step.
  std::size_t index = 0;
  for (auto &[key, group] : groups) {
    // A stopped job (the launcher is closing) leaves what is done so far.
    if (current_job_stop_requested()) return pass.report;
    // present grows as groups are judged, including groups that end disabled or in error, so the
    // dependency step never reinstalls their projects.
    pass.present.insert(key.second);
    pass.judge(group, lists[index++]);
  }
  pass.install_dependencies();
  return pass.report;
}

} // namespace ke
