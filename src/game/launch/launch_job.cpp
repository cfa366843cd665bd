/*
 * Prepares and starts the game on a job thread. prepare_launch runs a fixed sequence against disk
 * and network: it resolves the base version document, ensures a Java runtime, installs the loader
 * if needed, downloads libraries and assets, then deploys optional mods. It checks the shared
 * cancel flag between steps. launch_game_job first refreshes the sign-in, then runs that
 * preparation, builds and spawns the Java command, and parks the process in the slot shared with
 * the watcher thread. Finally it either ends the launcher or posts Done, and it reports everything
 * through JobLink messages.
 */
#include "game/launch/launch_job.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <system_error>
#include <thread>

#include "auth/refresh.hpp"
#include "config/paths.hpp"
#include "core/text.hpp"
#include "game/launch/companion.hpp"
#include "game/loaders/loaders.hpp"
#include "i18n/i18n.hpp"
#include "net/net.hpp"
#include "plugins/plugins.hpp"

namespace ke {
namespace {

namespace fs = std::filesystem;

// A null cancel flag is allowed; then only a stop request of the current job cancels.
Status cancel_check(const CancelFlag &cancel) {
  if ((cancel && cancel->load()) || current_job_stop_requested()) return std::unexpected(Error::cancelled());
  return {};
}

std::string loader_display_name(Loader loader) { return std::string(loader_name(loader)); }

std::string java_component(const VersionJson &doc) {
  const Json::json_pointer ptr("/javaVersion/component");
  return doc.contains(ptr) && doc[ptr].is_string() ? doc[ptr].get<std::string>() : "jre-legacy";
}

// The version to launch: the game version for Vanilla, else the loader's installed
// version (installed now when its document is not on disk).
Result<std::string> launch_version_id(Profile &profile, const VersionJson &base, const fs::path &java,
                                      const LaunchReporters &reporters) {
  // Vanilla needs no install, so the game version itself is the launch id.
  if (profile.loader == Loader::Vanilla) return profile.mc_version;
  if (profile.installed_version_id) {
    auto path = version_json_path(*profile.installed_version_id);
    std::error_code ec;
    // A recorded id is reused only while its document exists; an error while checking counts as
    // absent and leads to a reinstall.
    if (path && fs::exists(*path, ec)) return *profile.installed_version_id;
  }
  const std::string name = loader_display_name(profile.loader);
  // With no loader version chosen, the first listed one is taken and written into the profile, so
  // later launches keep it; an empty list means the loader has no build for this game version.
  if (profile.loader_version.empty()) {
    auto versions = list_loader_versions(profile.loader, profile.mc_version);
    if (!versions) return std::unexpected(std::move(versions.error()));
    if (versions->empty()) return fail(tr_with("error.loader_unsupported", {name, profile.mc_version}));
    profile.loader_version = versions->front();
  }
  reporters.status(tr_with("status.installing_loader", {name, profile.loader_version}));
  auto client = client_jar_download(base);
  if (!client) return std::unexpected(std::move(client.error()));
  // The client jar is fetched only when client_jar_download yields a download for the base
  // document.
  if (client->download) {
    if (auto ok = download_file(*client->download); !ok) return std::unexpected(std::move(ok.error()));
  }
  auto id = install_loader(
      profile.loader, profile.mc_version, profile.loader_version, java,
      [&](const std::string &text) { reporters.status(text); }, reporters.cancel.get());
  if (!id) return id;
  // Recording the id lets the next launch skip installation at the check above.
  profile.installed_version_id = *id;
  return id;
}

void deploy_companion(Profile &profile, const Settings &settings, const LaunchReporters &reporters) {
  // Companion problems are only logged; they never fail the launch.
  const auto log_failure = [&](const Status &ok) {
    if (!ok) reporters.log("[launcher] Tamsor: " + ok.error().to_string());
  };
  // Three cases: a Tamsor profile syncs the companion mod, a profile with supported client mods
  // gets the plain jar, and any other profile has companion jars removed.
  if (profile.tamsor) {
    reporters.status(tr("status.tamsor"));
    log_failure(sync_companion_mod(profile, [&](std::string line) { reporters.log(std::move(line)); }));
    write_companion_theme(profile, settings.theme);
  } else if (profile.client_mods && client_mods_supported(profile.mc_version, profile.loader)) {
    reporters.status(tr("status.tamsor"));
    log_failure(deploy_companion_jar(profile));
    write_companion_theme(profile, settings.theme);
  } else {
    remove_companion_jars(profile);
  }
}

// Ends the whole launcher at once: the game is on its own now, and no exit
// handling of the interface may run.
[[noreturn]] void end_launcher() {
  // _Exit runs no atexit handlers or destructors and flushes nothing, so all C streams are flushed
  // first.
  std::fflush(nullptr);
  std::_Exit(0);
}

} // namespace

Result<PreparedLaunch> prepare_launch(Profile &profile, const Settings &settings, const LaunchReporters &reporters,
                                      const VulkanModInstaller &ensure_vulkanmod) {
  // Migration comes before anything reads the profile's companion state.
  if (profile.tamsor) migrate_companion_profile(profile);
  reporters.status(tr_with("status.resolving", {profile.mc_version}));
  // A warm launch makes no request: the manifest is fetched only while the game
  // version's document is not on disk (a document missing further on fetches it then).
  std::optional<Manifest> manifest;
  std::error_code ec;
  if (auto path = version_json_path(profile.mc_version); !path || !fs::exists(*path, ec)) {
    // A failed manifest fetch is ignored here; loading then goes on without version entries.
    if (auto fetched = fetch_version_manifest()) manifest = std::move(*fetched);
  }
  const std::vector<VersionEntry> *entries = manifest ? &manifest->versions : nullptr;
  auto base = load_version_json(profile.mc_version, entries);
  if (!base) return std::unexpected(std::move(base.error()));
  if (auto ok = cancel_check(reporters.cancel); !ok) return std::unexpected(std::move(ok.error()));

  const std::string component = java_component(*base);
  reporters.status(tr_with("status.java", {component}));
  // A whitespace-only override counts as empty and selects the managed runtime.
  fs::path java(std::string(text::trim_unicode_space(settings.java_path_override)));
  if (java.empty()) {
    auto runtime = ensure_java_runtime(
        component,
        [&](std::size_t done, std::size_t total) {
          // A total of 0 reports nothing rather than dividing by zero.
          if (total > 0) reporters.progress(static_cast<float>(done) / static_cast<float>(total));
        },
        reporters.cancel.get());
    if (!runtime) return std::unexpected(std::move(runtime.error()));
    java = *runtime;
  }

  auto version_id = launch_version_id(profile, *base, java, reporters);
  if (!version_id) return std::unexpected(std::move(version_id.error()));
  if (auto ok = cancel_check(reporters.cancel); !ok) return std::unexpected(std::move(ok.error()));
  // The document used from here on belongs to the loader's id (equal to the game version for
  // Vanilla), not the base game.
  auto doc = load_version_json(*version_id, entries);
  if (!doc) return std::unexpected(std::move(doc.error()));

  reporters.status(tr("status.libraries"));
  std::vector<DownloadItem> items;
  for (auto &library : library_downloads(*doc))
    if (library.download) items.push_back(std::move(*library.download));
  auto client = client_jar_download(*doc);
  if (!client) return std::unexpected(std::move(client.error()));
  if (client->download) items.push_back(*client->download);
  // The logging config is downloaded only when the document declares one.
  if (auto logging = logging_config(*doc)) items.push_back(logging->download);
  const FractionProgress progress = [&](float fraction) { reporters.progress(fraction); };
  if (auto ok = cancel_check(reporters.cancel); !ok) return std::unexpected(std::move(ok.error()));
  // Libraries, client jar and logging config go in one batch with shared progress.
  if (auto ok = download_all(std::move(items), progress, reporters.cancel.get()); !ok)
    return std::unexpected(std::move(ok.error()));

  reporters.status(tr("status.assets"));
  auto assets = asset_downloads(*doc);
  if (!assets) return std::unexpected(std::move(assets.error()));
  if (auto ok = cancel_check(reporters.cancel); !ok) return std::unexpected(std::move(ok.error()));
  if (auto ok = download_all(assets->objects, progress, reporters.cancel.get()); !ok)
    return std::unexpected(std::move(ok.error()));
  if (assets->copy_to_resources) {
    if (auto ok = copy_asset_resources(*assets, profile_game_dir(profile.id)); !ok)
      return std::unexpected(std::move(ok.error()));
  }

  // VulkanMod is only attempted for Fabric profiles with Vulkan chosen, the option enabled, and a
  // game version that has no graphics backend option; without an installer it fails with "not
  // available in this build". Either way failure is only logged.
  if (settings.graphics == GraphicsApi::Vulkan && settings.vulkanmod_for_old_versions &&
      profile.loader == Loader::Fabric && !has_graphics_backend_option(profile.mc_version)) {
    reporters.status(tr("status.vulkanmod"));
    Status ok = ensure_vulkanmod ? ensure_vulkanmod(profile) : Status(fail("not available in this build"));
    if (!ok) reporters.log("[launcher] VulkanMod not installed: " + ok.error().to_string());
  }
  // The companion is deployed only after every download has succeeded.
  deploy_companion(profile, settings, reporters);

  return PreparedLaunch{*version_id, java, std::move(*doc)};
}

void launch_game_job(LaunchRequest request) {
  const JobLink &link = request.link;
  // Once the cancel flag is set, any error ends the job as Done with the cancelled text instead of
  // Failed.
  const auto failure = [&](const Error &error) {
    if (request.cancel->load()) {
      link.post(msg::Done{tr("status.launch_cancelled")});
    } else {
      link.post(msg::Failed{error.to_string()});
    }
  };

  // The refreshed account is posted at once, so new tokens are kept even if a later step fails.
  auto refreshed = refresh_login(request.settings.msa_client_id, request.account);
  if (!refreshed) return failure(refreshed.error());
  request.account = std::move(*refreshed);
  link.post(msg::AccountUpdated{request.account});
  if (auto ok = cancel_check(request.cancel); !ok) return failure(ok.error());

  const LogSink log = log_line_reporter(link, request.run_id);
  const LaunchReporters reporters{status_reporter(link), progress_reporter(link), log, request.cancel};
  // The profile as it was before preparation travels with ProfileSaved beside the changed one.
  const Profile launched_from = request.profile;
  auto prepared = prepare_launch(request.profile, request.settings, reporters, request.ensure_vulkanmod);
  auto saved = std::make_shared<std::promise<void>>();
  std::future<void> profile_on_disk = saved->get_future();
  // ProfileSaved is posted before the preparation result is checked, because preparation may
  // already have changed the profile (loader version, installed id) before failing; the promise
  // lets this thread wait until it is written.
  link.post(msg::ProfileSaved{request.profile, launched_from, std::move(saved)});
  if (!prepared) return failure(prepared.error());

  auto command = build_java_command(*prepared, request.profile, request.settings, request.account, log);
  if (!command) return failure(command.error());
  // Extra arguments go after every built argument.
  std::ranges::move(request.extra_game_args, std::back_inserter(command->args));
  // The variable is set only when the launcher stays open.
  if (!request.settings.close_on_launch) command->env["KELVANE_RELAUNCH"] = "1";
  if (auto ok = cancel_check(request.cancel); !ok) return failure(ok.error());

  auto process = spawn_game(*command, request.account.access_token, log);
  if (!process) return failure(process.error());
  // The pid is read before the process is moved into the shared slot.
  const auto pid = static_cast<std::uint32_t>((*process)->pid());
  {
    // The slot is shared with the watcher, so the handoff is locked.
    std::lock_guard lock(request.process->mutex);
    request.process->process = std::move(*process);
  }
  link.post(msg::GameStarted{request.run_id});
  const bool native_mods = request.settings.enable_native_mods;
  if (native_mods) plugins_on_game_start(pid);

  // The watcher gets its own copy of the link, since the request ends with this function.
  ExitSink exited = [watcher_link = link](std::uint64_t run_id, int code) {
    watcher_link.post(msg::GameExited{run_id, code});
  };
  // The watcher runs as a separate job with captured copies and ignores its stop token.
  current_job_owner()->start([exited = std::move(exited), slot = request.process, run_id = request.run_id,
                              native_mods](std::stop_token) { watch_game_process(exited, slot, run_id, native_mods); });

  if (request.settings.close_on_launch) {
    // The launcher closing meanwhile ends it anyway.
    if (sleep_unless_stopped(current_job_stop_token(), std::chrono::seconds(3))) return;
    // What the launch changed in the profile must be on disk before the launcher goes.
    profile_on_disk.wait();
    end_launcher();
  }
  // Done is reached only when the launcher stays open or the close-on-launch wait did not end it.
  link.post(msg::Done{tr("status.game_started")});
}

} // namespace ke
