// The central panel: the current page with its columns and scroll areas, and the
// calls into the pages that draw themselves.
#include <imgui.h>

#include "i18n/i18n.hpp"
#include "ui/clips/clips.hpp"
#include "ui/crashes/crashes.hpp"
#include "ui/mods/mods.hpp"
#include "ui/play/play.hpp"
#include "ui/profiles/profiles.hpp"
#include "ui/recap/recap.hpp"
#include "ui/settings/settings.hpp"
#include "ui/shell/shell.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

void page_dispatcher(App &app) {
  ImVec2 avail = ImGui::GetContentRegionAvail();
  switch (app.page) {
  case Page::Play: {
    float side = play_side_width(avail.x);
    play_columns(
        avail.x, avail.y, side, [&] { play_page(app); }, [&] { wardrobe_window(app); });
    break;
  }
  case Page::Profiles:
    scroll_column("profiles-page", [&] { profiles_page(app); });
    break;
  case Page::Mods:
    mods_page(app);
    break;
  case Page::Recap:
    recap_page_flow(app, ImGui::GetTime());
    break;
  case Page::Clips:
    clips_page(app);
    break;
  case Page::Crashes:
    crash_logs_page(app);
    break;
  case Page::Settings:
    scroll_column("settings-page", [&] { settings_page(app); });
    break;
  }
}

} // namespace ke::ui
