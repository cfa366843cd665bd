// The central panel: the current page with its columns and scroll areas, and the
// frames of the Recap, Clips and Crash logs pages.
#include <imgui.h>

#include <chrono>

#include "i18n/i18n.hpp"
#include "ui/mods/mods.hpp"
#include "ui/play/play.hpp"
#include "ui/profiles/profiles.hpp"
#include "ui/settings/settings.hpp"
#include "ui/shell/shell.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

void recap_frame(App &app) {
  // The recap sessions are (re)loaded here, at most every 10 seconds, once recap
  // reading exists.
  using namespace std::chrono;
  auto now_ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
  auto [year, month] = utc_year_month(now_ms);
  if (!app.recap_period) app.recap_period = RecapPeriod{RecapKind::Month, year, month};
  page_header(tr("recap.title"), tr("recap.subtitle"));
  // The period switch, the two totals (this period and preceding_period) and the
  // recap page body land with recap.
}

void clips_frame(App &) {
  // Listing clips, thumbnails and export results are taken here once clips exist.
  page_header(tr("clips.title"), tr("clips.subtitle"));
  // Header buttons, the tile grid and the player (clips_columns) land with clips.
}

void crashes_frame(App &) {
  // The crash list is refreshed here on first view once the crash list exists.
  page_header(tr("crashes.title"), tr("crashes.subtitle"));
  // Page buttons, the list and the report (crash_columns) land with crash logs.
}

} // namespace

RecapPeriod preceding_period(RecapPeriod p) {
  if (p.kind == RecapKind::Year) return {RecapKind::Year, p.year - 1, p.month};
  if (p.month <= 1) return {RecapKind::Month, p.year - 1, 12};
  return {RecapKind::Month, p.year, p.month - 1};
}

std::pair<std::int32_t, std::uint32_t> utc_year_month(std::int64_t unix_ms) {
  using namespace std::chrono;
  std::int64_t days_since = unix_ms < 0 ? 0 : unix_ms / 86'400'000;
  year_month_day ymd{sys_days{days{days_since}}};
  return {static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month())};
}

void page_dispatcher(App &app) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  switch (app.page) {
  case Page::Play: {
    float side = play_side_width(avail.x);
    play_columns(
        avail.x, avail.y, side, [&] { play_page(app); }, [] { /* wardrobe_panel lands with the wardrobe */ });
    break;
  }
  case Page::Profiles:
    scroll_column("profiles-page", [&] { profiles_page(app); });
    break;
  case Page::Mods:
    mods_page(app);
    break;
  case Page::Recap:
    recap_frame(app);
    break;
  case Page::Clips:
    clips_frame(app);
    break;
  case Page::Crashes:
    crashes_frame(app);
    break;
  case Page::Settings:
    scroll_column("settings-page", [&] { settings_page(app); });
    break;
  }
}

} // namespace ke::ui
