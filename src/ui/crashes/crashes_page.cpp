#include <imgui.h>

#include <algorithm>

#include "config/paths.hpp"
#include "i18n/i18n.hpp"
#include "platform/opener.hpp"
#include "ui/crashes/crashes.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

namespace fs = std::filesystem;

constexpr Color kReasonColor = premul(235, 130, 130, 255);

// What the user asked for in this frame; applied once the columns are drawn.
struct CrashRequests {
  std::optional<fs::path> select;
  std::optional<fs::path> remove;
  bool copied = false;
};

void crash_page_buttons(CrashPageState &state) {
  if (button(tr("crashes.open_folder"))) (void)platform::open_path(data_path("crashlogs"));
  ImGui::SameLine();
  if (button(tr("crashes.refresh"))) refresh_crash_list(state);
  if (state.entries.empty()) return;
  ImGui::SameLine();
  if (button(tr("crashes.delete_all"))) delete_all_crash_reports(state);
}

void crash_page_empty() { label_weak(tr("crashes.none")); }

void crash_code_view(const CrashSummary &entry) {
  label_strong(entry.time, 14.5f);
  const std::string code = " \u00B7 " + tr("crashes.code") + " " + entry.exit_code.substr(0, entry.exit_code.find(' '));
  // A long profile name gives way, so the exit code stays in the row.
  const float name_width = frame_available_width() - text_size(code, 12).x;
  label_weak(fit_with_ellipsis(entry.profile, 12, name_width) + code, 12);
  if (!entry.reason.empty()) label_wrapped(entry.reason, 12, kReasonColor);
}

void crash_list_row(const CrashPageState &state, Color accent, Color panel, CrashRequests &requests) {
  for (std::size_t i = 0; i < state.entries.size(); ++i) {
    const CrashSummary &entry = state.entries[i];
    ImGui::PushID(static_cast<int>(i));
    const bool selected = state.selected == entry.path;
    FrameStyle style = frame_style(selected ? scaled_all(accent, 0.25f) : panel, 10, 10);
    style.full_width = true;
    begin_frame(style);
    crash_code_view(entry);
    end_frame();
    // end_frame leaves the card's whole rectangle as the last item.
    if (ImGui::IsItemClicked()) requests.select = entry.path;
    hand_cursor_on_hover();
    ImGui::Dummy(ImVec2(0, 4));
    ImGui::PopID();
  }
}

void crash_entry_buttons(const CrashPageState &state, CrashRequests &requests) {
  if (button(tr("crashes.copy"))) {
    ImGui::SetClipboardText(state.text.c_str());
    requests.copied = true;
  }
  ImGui::SameLine();
  if (button(tr("crashes.show_file"))) (void)platform::open_path(*state.selected);
  ImGui::SameLine();
  if (button(tr("crashes.delete"))) requests.remove = *state.selected;
}

} // namespace

void crash_logs_page(App &app) {
  CrashPageState &state = app.crash_page;
  if (!state.loaded) refresh_crash_list(state);
  const Color accent = opaque(app.settings.theme.accent);
  const Color panel = opaque(app.settings.theme.panel);
  page_header(tr("crashes.title"), tr("crashes.subtitle"));
  crash_page_buttons(state);
  ImGui::Dummy(ImVec2(0, 8));
  if (state.entries.empty()) {
    begin_frame(card_frame_style(panel));
    crash_page_empty();
    end_frame();
    return;
  }

  settle_crash_selection(state);
  CrashRequests requests;
  const ImVec2 avail = ImGui::GetContentRegionAvail();
  const float h = avail.y - 6;
  crash_columns(
      avail.x, avail.y, [&] { crash_list_row(state, accent, panel, requests); },
      [&] {
        crash_entry_buttons(state, requests);
        ImGui::Dummy(ImVec2(0, 4));
        const FrameStyle card = card_frame_style(panel);
        // The text takes the room the buttons leave, so the card ends inside the
        // column with its border; h - 70 alone overruns it by the buttons' row.
        const float room = ImGui::GetContentRegionAvail().y - card.margin_top - card.margin_bottom;
        begin_frame(card);
        report_text_view(std::min(h - 70, room), state.text);
        end_frame();
      });

  if (requests.copied) app.info_notice(tr("crashes.copied"));
  if (requests.select) state.selected = *requests.select;
  if (requests.remove) delete_crash_report(state, *requests.remove);
  // The list and the text follow these changes from the next frame on.
  if ((requests.select || requests.remove) && app.ctx.repaint_after) app.ctx.repaint_after(0);
}

} // namespace ke::ui
