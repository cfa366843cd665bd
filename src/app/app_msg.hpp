#pragma once
// The messages a background job sends to the interface. Each is applied by the
// frame on the interface thread, in arrival order.

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "auth/records.hpp"
#include "autofix/report.hpp"
#include "config/account.hpp"
#include "config/profile.hpp"
#include "game/versions/versions.hpp"
#include "import/candidate.hpp"
#include "mods/records.hpp"

namespace ke::msg {

struct Status {
  std::string text;
};

// None removes the progress bar's value.
struct Progress {
  std::optional<float> value;
};

// The successful end of a job that runs with the busy state. `job` is stamped by
// JobLink::post: only the job that owns the busy state may end it.
struct Done {
  std::optional<std::string> text;
  std::uint64_t job = 0;
};

struct Failed {
  std::string text;
  std::uint64_t job = 0;
  // A version list's cache key when its request failed, so that the list can be
  // asked for again; empty for every other job.
  std::string versions_key{};
};

struct GameVersions {
  std::vector<VersionEntry> versions;
};

struct ShowDeviceCode {
  DeviceCode code;
};

// `generation` is stamped by JobLink::post: an account job that finishes after
// the user signed out must not bring the account back.
struct AccountUpdated {
  Account account;
  std::uint64_t generation = 0;
};

struct McProfileLoaded {
  McProfile profile;
  std::uint64_t generation = 0;
};

// The worn skin's PNG file.
struct SkinImage {
  std::vector<std::uint8_t> png;
  std::uint64_t generation = 0;
};

struct CapeImage {
  std::string cape_id;
  std::vector<std::uint8_t> png;
  std::uint64_t generation = 0;
};

struct LoaderVersions {
  Loader loader;
  std::string game_version;
  std::vector<std::string> versions;
};

struct ProfileSaved {
  Profile profile;
  // A launch's copy as it started: then only the fields the launch changed are
  // merged into the stored profile (edits made meanwhile stay, a profile deleted
  // meanwhile stays deleted). None: the profile replaces the stored one whole.
  std::optional<Profile> launched_from = std::nullopt;
  // Kept until the interface has saved the profile (or dropped the message): a
  // launch that ends the launcher waits for its future first.
  std::shared_ptr<std::promise<void>> saved = nullptr;
};

// Named apart from `generation`, which JobLink::post stamps with the account's.
struct SearchResults {
  std::uint64_t search_generation = 0;
  std::vector<ProjectHit> hits;
  std::uint64_t total = 0;
};

struct Categories {
  CatalogSource source = CatalogSource::Modrinth;
  ContentKind kind = ContentKind::Mod;
  std::vector<Category> categories;
};

struct ProjectPageLoaded {
  std::string project_id;
  ProjectPage page;
};

// Stored under the cache key the job was given.
struct ProjectVersions {
  std::string key;
  std::vector<ModVersion> versions;
};

struct ModsInstalled {
  std::string profile_id;
  std::vector<std::string> names;
};

// "<profile id>:<project id>", or "pack:<project id>" for a modpack.
struct MarkInstalled {
  std::string key;
};

// An autofix pass finished for the named profile; opens the report window.
struct AutofixFinished {
  std::string profile_name;
  AutofixReport report;
};

struct GameLog {
  std::uint64_t run_id = 0;
  std::string line;
};

struct SelectProfile {
  std::string profile_id;
};

struct GameStarted {
  std::uint64_t run_id = 0;
};

// The other launchers' instances found by one scan.
struct ImportCandidates {
  std::vector<ImportCandidate> candidates;
};

struct GameExited {
  std::uint64_t run_id = 0;
  std::int32_t exit_code = 0;
};

} // namespace ke::msg

namespace ke {

// Variants whose payloads belong to the import join this list when those records
// exist.
using AppMsg = std::variant<msg::Status, msg::Progress, msg::Done, msg::Failed, msg::GameVersions, msg::ShowDeviceCode,
                            msg::AccountUpdated, msg::McProfileLoaded, msg::SkinImage, msg::CapeImage,
                            msg::LoaderVersions, msg::ProfileSaved, msg::ModsInstalled, msg::MarkInstalled,
                            msg::GameLog, msg::SelectProfile, msg::GameStarted, msg::GameExited, msg::SearchResults,
                            msg::Categories, msg::ProjectPageLoaded, msg::ProjectVersions, msg::AutofixFinished,
                            msg::ImportCandidates>;

} // namespace ke
