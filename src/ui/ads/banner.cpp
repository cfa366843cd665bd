/*
 * Decides each frame whether and where the ads banner's web view appears, and draws the footer
 * pieces used beside or instead of it. place_ads_banner renews the folder listing and computes
 * this frame's rectangle. It passes the rectangle to AdsView::show with a key built from the
 * theme, language and listing. An empty rectangle, whether from a covering window, ads switched
 * off or fewer than three passes, hides the view.
 */
#include "ui/ads/banner.hpp"

#include <imgui.h>

#include "i18n/i18n.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {

bool ads_covered_by_window(const App &app) {
  return app.device_code_prompt || app.pending_profile_delete || app.new_profile_draft || app.import.open ||
         app.autofix_report || app.wardrobe.pending_skin_delete;
}

std::optional<BannerRect> ads_banner_rect(const App &app, int completed_passes) {
  // With completed_passes 2 (the third frame) the result is still empty; from 3 on, banner_rect is
  // returned.
  if (ads_covered_by_window(app) || !app.settings.show_ads || completed_passes < 3) return std::nullopt;
  return app.banner_rect;
}

void place_ads_banner(App &app) {
  refresh_ads_listing(app.ads_listing, app.ads_scan_time, ImGui::GetTime());
  // The frame being drawn is not yet completed, so one is subtracted from the frame count.
  int completed = ImGui::GetFrameCount() - 1;
  std::optional<BannerRect> rect = ads_banner_rect(app, completed);
  // The banner waits for three passes; these frames come without user input.
  if (app.settings.show_ads && completed < 3 && app.ctx.repaint) app.ctx.repaint();
  std::string key = ads_page_key(app.settings.theme, app.settings.language, app.ads_listing);
  // toolkit_wake is preferred for the view's wake-ups, and repaint is the fallback when it is
  // unset.
  app.ads_view.show(app.ctx.window, 1.0f, rect, key, builtin_ad_texts(), ads_page_colors(app.settings.theme),
                    app.ctx.toolkit_wake ? app.ctx.toolkit_wake : app.ctx.repaint);
}

void rotating_ad_text(App &app, ImVec2 min, ImVec2 max) {
  double now = ImGui::GetTime();
  // The index cycles 0, 1, 2, 3, giving keys "ads.1" to "ads.4", and moves on once more than 10
  // seconds have passed.
  if (now - app.ad_text_changed_at > 10.0) {
    app.ad_text_changed_at = now;
    app.ad_text_index = (app.ad_text_index + 1) % 4;
  }
  // Asks for a frame in 10 seconds so the text rotates without any input.
  if (app.ctx.repaint_after) app.ctx.repaint_after(10.0);
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRectFilled(min, max, u32(opaque(app.settings.theme.panel)), 12);
  std::string text = prepare_text(tr("ads." + std::to_string(app.ad_text_index + 1)));
  ImFont *f = font(13);
  list->AddText(f, f->FontSize, ImVec2(min.x + 12, min.y + 12), u32(current_style().text), text.data(),
                text.data() + text.size(), max.x - min.x - 24);
}

void ads_close_mark(App &app) {
  label("✖", 11, current_style().weak_text);
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", prepare_text(tr("ads.disable_hint")).c_str());
  hand_cursor_on_hover();
  if (ImGui::IsItemClicked()) app.page = Page::Settings;
}

} // namespace ke::ui
