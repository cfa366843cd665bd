#pragma once
// The launcher's application state, owned by the interface thread. Pages, windows
// and panels read and change it during the frame; jobs only see copies and report
// through AppMsg.

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_msg.hpp"
#include "app/job.hpp"
#include "app/running_game.hpp"
#include "auth/records.hpp"
#include "config/account.hpp"
#include "config/profile.hpp"
#include "config/settings.hpp"
#include "core/channel.hpp"
#include "game/versions/versions.hpp"
#include "import/candidate.hpp"
#include "mods/page_state.hpp"
#include "recap/crash_list.hpp"
#include "recap/period.hpp"
#include "recap/session.hpp"
#include "ui/ads/ads_view.hpp"
#include "ui/clips/clips_state.hpp"
#include "ui/shell/web_images.hpp"
#include "wardrobe/state.hpp"

namespace ke::gpu {
class Renderer;
}

namespace ke::ui {

// What the window shell gives the application: the repaint handle (any thread),
// delayed repaints and closing (interface thread), and the renderer for textures.
// Without a window (tests) every handle may be empty.
struct ShellContext {
  // A frame at once: a job's message, a loaded picture.
  RepaintHandle repaint;
  // Runs the web views' toolkit loop without drawing a frame (any thread): the web
  // view paints itself. Empty: `repaint` does both.
  RepaintHandle toolkit_wake;
  // A frame after the delay, for what only animates or runs out: such frames come
  // at most once per 30 ms (0: the next one the pace allows).
  std::function<void(double seconds)> repaint_after;
  // The next frame as soon as `interval` seconds have passed since the last one
  // began: a playing clip shows its pictures at its own frame rate, also where that
  // is faster than the animation pace.
  std::function<void(double interval)> repaint_every;
  std::function<void()> close;
  gpu::Renderer *renderer = nullptr;
  // The main window, as the parent of the ads banner's web view.
  SDL_Window *window = nullptr;
  // The window's App starts the version list and account jobs; an App made without
  // one (tests) talks to no service unless asked to.
  bool start_up_jobs = false;
};

enum class Page : std::uint8_t { Play = 0, Profiles, Mods, Recap, Clips, Crashes, Settings };

// KE_START_PAGE's value to a page: exact, case-sensitive; anything else is Play.
Page start_page_from(std::optional<std::string_view> value);

struct Notice {
  std::string text;
  bool is_error = false;
  // Seconds of interface time; 0.0 until first drawn.
  double shown_at = 0.0;
};

struct ImportDialog {
  std::string filter;
  // The last scan's result; none while a scan runs (and before the first).
  std::optional<std::vector<ImportCandidate>> candidates;
  bool open = false;
  bool skip_worlds = false;
  bool skip_autofix = false;
};

// The report of the last autofix and its profile's name; the report window is
// open while it is set.
struct AutofixReportView {
  std::string profile_name;
  AutofixReport report;
};

struct PerfSample {
  std::string label;
  double average_ms = 0;
  double max_ms = 0;
};

struct PerfTrace {
  std::string output_path;
  std::vector<PerfSample> samples;
  std::uint64_t frames = 0;
  std::vector<double> frame_ms;
};

struct App {
  Settings settings;
  std::vector<Profile> profiles;
  std::optional<Account> account;
  std::optional<McProfile> mc_profile;
  Sender<AppMsg> tx;
  ShellContext ctx;
  Receiver<AppMsg> rx;
  std::string status_text;
  std::optional<Notice> notice;
  std::optional<DeviceCode> device_code_prompt;
  std::vector<VersionEntry> game_versions;
  std::optional<std::string> selected_profile;
  std::optional<Profile> new_profile_draft;
  std::map<std::pair<Loader, std::string>, std::vector<std::string>> loader_versions_cache;
  std::optional<std::string> pending_profile_delete;
  ImportDialog import;
  std::optional<AutofixReportView> autofix_report;
  std::vector<RunningGame> running_games;
  std::optional<std::string> launching_profile;
  std::shared_ptr<std::atomic<bool>> launch_cancel = std::make_shared<std::atomic<bool>>(false);
  std::optional<PerfTrace> perf_trace;
  Page page = Page::Play;
  bool busy = false;
  bool launching = false;
  bool show_game_log = false;
  std::optional<float> progress;
  std::uint64_t run_counter = 0;
  std::optional<std::array<float, 4>> banner_rect;
  AdsView ads_view;
  std::string ads_listing;
  // Interface seconds of the last ads folder listing; the first frame lists it.
  double ads_scan_time = -10.0;
  std::size_t ad_text_index = 0;
  double ad_text_changed_at = 0.0;
  std::vector<Session> recap_sessions;
  double recap_loaded_at = -std::numeric_limits<double>::infinity();
  std::optional<RecapPeriod> recap_period;
  std::uint8_t recap_tab = 0;
  CrashPageState crash_page;
  std::optional<Theme> applied_theme;
  ClipsPageState clips_page = ClipsPageState::create();
  WardrobeState wardrobe;
  ModsPageState mods;
  // Started with the start page "mods-detail": the first search's first hit opens.
  bool open_first_hit = false;
  WebImages web_images;

  // The job that owns the busy state (0: none). Only its Done/Failed end it.
  std::uint64_t busy_job = 0;
  std::uint64_t job_counter = 0;
  // Raised by every sign-out; account messages of older jobs are dropped.
  std::uint64_t account_generation = 0;

  // The owner of every job this App starts; last, so that its threads are stopped
  // and joined before anything they might still post to goes away.
  JobOwnerScope jobs;

  // Loads settings, profiles and the account, reads KE_START_PAGE and KE_PROFILE,
  // and starts the start-up jobs.
  static App create(ShellContext ctx);

  // One frame: messages, theme, panels, page, windows, status area.
  void update();
  // Asks every job to stop, saves settings and profiles, then waits for the jobs
  // (bounded) and releases the wardrobe's textures. False when a job was still
  // running after the wait.
  bool on_exit();
  // (12, 12, 12) at alpha 180, premultiplied.
  static std::array<float, 4> clear_color();

  // Applies one job message.
  void apply(AppMsg message);
  // Applies every message waiting, without blocking.
  void drain_messages();

  // A job link for a look-up job (no busy state).
  JobLink job_link() const;
  // Sets the busy state with the status text and returns the link of the job that
  // owns it.
  JobLink begin_busy_job(std::string status);

  void upsert_profile(Profile profile);
  void log_out();
  void info_notice(std::string text);
  void error_notice(std::string text);

  const Profile *find_profile(std::string_view id) const;
};

} // namespace ke::ui
