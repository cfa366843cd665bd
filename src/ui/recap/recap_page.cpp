// The Recap page's frame: the period switch, the empty state, the headline card
// and the statistic card style.
#include <imgui.h>

#include "i18n/i18n.hpp"
#include "ui/recap/recap.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Age in seconds the loaded sessions may reach before refresh_recap reads them again; the test is
// strict, so with a load at 14 a call at 24 keeps the old sessions and one at 24.5 reloads.
constexpr double kReloadSeconds = 10;
// Colours of a change line, shared by recap_card and recap_header: kGood when the change counts as
// good or up, kBad otherwise.
constexpr Color kGood = premul(110, 210, 130, 255);
constexpr Color kBad = premul(235, 120, 110, 255);
// Height every recap card reaches at least, through reserve_height, so a card with few lines is
// not shorter than this.
constexpr float kCardMinHeight = 120;

// Frame of the playtime headline: the accent scaled by 0.25 as the fill and by 0.6 as a 1-pixel
// outline, spanning the full width.
FrameStyle headline_card(Color accent) {
  FrameStyle s = frame_style(scaled_all(accent, 0.25f), 20, 14);
  s.stroke_width = 1;
  s.stroke = scaled_all(accent, 0.6f);
  s.full_width = true;
  return s;
}

// Drawn inside a panel by recap_page when the period has no sessions.
void recap_empty_state() {
  label_strong(tr("recap.empty"), 16);
  label_wrapped(tr("recap.empty_hint"), 14.5f, current_style().weak_text);
}

// The cursor position is taken before the icon so reserve_height can measure everything the card
// drew and pad it up to kCardMinHeight.
void recap_card(const RecapCardContent &c) {
  const float top = ImGui::GetCursorPosY();
  label(c.icon, 16, opaque(c.accent));
  ImGui::SameLine();
  label_strong(c.title, 13);
  label_strong(c.value, 28);
  // With no change value the line is left out and change_good is not read.
  if (c.change) label(*c.change, 12, c.change_good ? kGood : kBad);
  for (const std::string &line : c.lines) label_wrapped(line, 12.5f, current_style().weak_text);
  reserve_height(top, kCardMinHeight);
}

// Both columns share the width equally; when BeginTable fails nothing is drawn and EndTable must
// not be called, hence the early return.
void recap_stats_grid(const RecapTotals &cur, Color accent, Color panel) {
  if (!ImGui::BeginTable("recap-stats-grid", 2, ImGuiTableFlags_SizingStretchSame)) return;
  ImGui::TableNextColumn();
  recap_panel(panel, [&] { top_servers_block(cur, accent); });
  ImGui::TableNextColumn();
  recap_panel(panel, [&] { top_slot_block(cur, accent); });
  ImGui::EndTable();
}

// Reloads the sessions when the last load is more than 10 seconds old, gives the
// period its first value (this UTC month) and returns today's UTC date.
UtcDate refresh_recap(App &app, double now) {
  // recap_loaded_at starts at negative infinity, so the first call always loads.
  if (now - app.recap_loaded_at > kReloadSeconds) {
    app.recap_sessions = load_recap_sessions();
    app.recap_loaded_at = now;
  }
  // Today comes from the system clock, while `now` only times the reloads.
  const UtcDate today = utc_today(system_clock_unix_ms());
  // Set only while empty, so a period the user picked stays across frames.
  if (!app.recap_period) app.recap_period = RecapPeriod::month_of(today.year, today.month);
  return today;
}

} // namespace

// Pads with an invisible item so the content since `top` spans at least `height`; the item spacing
// Dummy adds after itself is subtracted. With top 100, cursor 160, height 120 and spacing 4, the
// Dummy is 56 high and the cursor ends at 220, exactly top plus 120; when used is already at least
// height nothing is added.
void reserve_height(float top, float height) {
  const float used = ImGui::GetCursorPosY() - top;
  if (used < height) ImGui::Dummy(ImVec2(0, height - used - ImGui::GetStyle().ItemSpacing.y));
}

void recap_panel(Color panel, const std::function<void()> &body) {
  // begin_frame and end_frame stay paired around the body.
  begin_frame(card_frame_style(panel));
  body();
  end_frame();
}

void recap_card_panel(Color panel, const RecapCardContent &content) {
  recap_panel(panel, [&] { recap_card(content); });
}

// Precondition: app.recap_period is set, which refresh_recap makes sure of. The widgets only
// gather clicks into a PeriodSwitchInput; switch_period turns them and today into the next period.
void recap_period_switch(App &app, const UtcDate &today) {
  // A copy taken before any widget, so the label and the later comparison both use the period at
  // the start of the frame.
  const RecapPeriod shown = *app.recap_period;
  PeriodSwitchInput input;
  input.tab_changed = show_tab_strip({{0, tr("recap.monthly")}, {1, tr("recap.yearly")}}, app.recap_tab,
                                     opaque(app.settings.theme.accent));
  input.tab = app.recap_tab;
  ImGui::SameLine(0, 12);
  input.previous_clicked = button("◀");
  ImGui::SameLine();
  label_strong(recap_period_label(shown), 18);
  ImGui::SameLine();
  // Next is disabled while the current period is shown, so the switch cannot step past today.
  begin_disabled(is_current_period(shown, today));
  input.next_clicked = button("▶");
  end_disabled();
  // Always assigned; the result may equal the period shown.
  app.recap_period = switch_period(shown, input, today);
  // The label shows a new period from the next frame on, which must be drawn.
  if (*app.recap_period != shown && app.ctx.repaint_after) app.ctx.repaint_after(0);
}

void recap_header(const RecapTotals &cur, const RecapTotals &prev) {
  label_strong(format_duration_secs(cur.seconds), 42);
  // With no change value only the total is drawn.
  auto change = change_vs_previous(cur.seconds, prev.seconds);
  if (!change) return;
  ImGui::SameLine();
  label(change->text, 13, change->up ? kGood : kBad);
}

void recap_page(const RecapTotals &cur, const RecapTotals &prev, const RecapPeriod &period, Color accent, Color panel) {
  // The empty state is chosen by session count, not by seconds played.
  if (cur.sessions == 0) {
    recap_panel(panel, recap_empty_state);
    return;
  }
  // Drawn with begin_frame directly because the headline uses its own frame style, not
  // recap_panel's.
  begin_frame(headline_card(accent));
  playtime_card(cur, prev, period);
  end_frame();
  ImGui::Dummy(ImVec2(0, 10));
  recap_card_rows(cur, prev, accent, panel);
  ImGui::Dummy(ImVec2(0, 10));
  recap_stats_grid(cur, accent, panel);
  ImGui::Dummy(ImVec2(0, 10));
  recap_panel(panel, [&] { top_blocks_block(cur, accent); });
}

// Order matters: refresh_recap sets the period that recap_period_switch dereferences, and the
// totals are aggregated only after the switch has had its say.
void recap_page_flow(App &app, double now) {
  const UtcDate today = refresh_recap(app, now);
  page_header(tr("recap.title"), tr("recap.subtitle"));
  recap_period_switch(app, today);
  ImGui::Dummy(ImVec2(0, 10));
  // The switch is drawn first, so a period picked in this frame shows at once.
  const RecapPeriod period = *app.recap_period;
  const RecapTotals cur = aggregate_recap(app.recap_sessions, period);
  // The previous period's totals are the baseline for every change shown on the page.
  const RecapTotals prev = aggregate_recap(app.recap_sessions, period.previous());
  const Color accent = opaque(app.settings.theme.accent);
  const Color panel = opaque(app.settings.theme.panel);
  // The header and the period switch are drawn before, and outside, the scroll column.
  scroll_column("recap-page", [&] { recap_page(cur, prev, period, accent, panel); });
}

} // namespace ke::ui
