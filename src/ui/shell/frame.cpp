// One frame: messages first, then the theme, the side panel, the page, the modal
// windows and the status area.
#include <imgui.h>
#include <imgui_internal.h>

#include <chrono>

#include "app/startup.hpp"
#include "i18n/i18n.hpp"
#include "ui/ads/banner.hpp"
#include "ui/autofix/report_window.hpp"
#include "ui/import/import_window.hpp"
#include "ui/profiles/profiles.hpp"
#include "ui/shell/app.hpp"
#include "ui/shell/benchmark.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/shell.hpp"
#include "ui/shell/sign_in.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// The central panel starts at this x offset and takes the rest of the width.
constexpr float kSidePanelWidth = 236;
// Shared by both full-height panels: no title bar or moving, nothing saved to the settings file,
// no rising when clicked, and no keyboard navigation.
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoNav;

void side_panel(App &app) {
  const Theme &theme = app.settings.theme;
  // scaled_all dims every channel, alpha included: in a dark theme a channel of 40 becomes 30, and
  // alpha 255 becomes 191.
  Color fill = scaled_all(opaque(theme.background), theme.dark ? 0.75f : 0.95f);
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->Pos);
  ImGui::SetNextWindowSize(ImVec2(kSidePanelWidth, vp->Size.y));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(14, 14));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, u32(fill));
  ImGui::Begin("##side-panel", nullptr, kPanelFlags | ImGuiWindowFlags_NoScrollWithMouse);
  ImVec2 min = ImGui::GetWindowPos();
  ImVec2 size = ImGui::GetWindowSize();
  // A 1-pixel outline in faint premultiplied white around the whole panel.
  ImGui::GetWindowDrawList()->AddRect(min, ImVec2(min.x + size.x, min.y + size.y), u32(white_alpha(8)), 0, 0, 1);
  navigation_panel(app, opaque(theme.panel), opaque(theme.text));
  ImGui::End();
  ImGui::PopStyleColor();
  // Pops exactly the three style variables and the one colour pushed above.
  ImGui::PopStyleVar(3);
}

void central_panel(App &app) {
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  // Starts to the right of the side panel, level with its top edge.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + kSidePanelWidth, vp->Pos.y));
  // Margins 26 left and right, 22 on top, 10 at the bottom: the window reaches 12
  // below the screen so its symmetric padding leaves 10 there.
  ImGui::SetNextWindowSize(ImVec2(vp->Size.x - kSidePanelWidth, vp->Size.y + 12));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(26, 22));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, u32(opaque(app.settings.theme.background)));
  ImGui::Begin("##central-panel", nullptr,
               kPanelFlags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  // The window has already taken its padding, rounding and border at Begin, so the page's own
  // windows see the previous values again.
  ImGui::PopStyleVar(3);
  page_dispatcher(app);
  ImGui::End();
  // The background colour stays pushed until the window ends.
  ImGui::PopStyleColor();
}

// A titled window in the middle of the main window. Returns false when its close
// button was pressed.
template <class Body>
bool modal_window(const std::string &title, const char *id, bool closable, std::optional<ImVec2> default_size,
                  Body &&body) {
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  // Re-centred every frame, with pivot (0.5, 0.5), so its middle stays at the viewport centre as
  // its size changes.
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGuiWindowFlags flags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;
  // With a default size the window may be resized after it appears; without one, it fits its
  // contents every frame.
  if (default_size)
    ImGui::SetNextWindowSize(*default_size, ImGuiCond_Appearing);
  else
    flags |= ImGuiWindowFlags_AlwaysAutoResize;
  // Stays true unless the close button, offered only when closable, clears it.
  bool open = true;
  // Text after "###" is the window's identity, so the visible title can change language or carry
  // wide symbols while the window stays the same.
  std::string name = prepare_text(title) + "###" + id;
  // End must be called whether or not Begin reports the window visible; the body runs only when it
  // does.
  if (ImGui::Begin(name.c_str(), closable ? &open : nullptr, flags)) body();
  ImGui::End();
  return open;
}

void modal_windows(App &app) {
  if (app.device_code_prompt) {
    // Closed by the sign-in job's Done/Failed.
    const DeviceCode code = *app.device_code_prompt;
    modal_window(tr("login.title"), "sign-in-code", false, std::nullopt, [&] { device_code_window(code); });
  }
  if (app.pending_profile_delete) {
    // Copied out of app before the body runs, since the body is given app itself.
    const std::string id = *app.pending_profile_delete;
    modal_window(tr("profiles.delete"), "delete-profile", false, std::nullopt, [&] { delete_profile_window(app, id); });
  }
  // These two windows decide for themselves whether to show; each is handed a wrapper that draws
  // its body in modal_window and returns whether the window stayed open.
  host_new_profile_window(app, [](const std::function<void()> &body) {
    return modal_window(tr("profiles.new"), "new-profile", true, std::nullopt, body);
  });
  host_import_window(app, [](const std::function<void()> &body) {
    // The title starts with a wide symbol, which prepare_text inside modal_window maps to its
    // private-use glyph.
    return modal_window("\U0001F4E5 " + tr("import.title"), "import", true, ImVec2(640, 520), body);
  });
  if (app.autofix_report) {
    const std::string title = "\U0001F527 " + tr_with("autofix.report_title", {app.autofix_report->profile_name});
    const AutofixReport &report = app.autofix_report->report;
    // Closing the window discards the report, so it is not shown again.
    if (!modal_window(title, "autofix-report", true, ImVec2(560, 420), [&] { autofix_report_window(report); }))
      app.autofix_report.reset();
  }
}

void notices_and_status(App &app) {
  double now = ImGui::GetTime();
  if (app.notice) {
    // A shown_at of 0 marks a notice that has not been drawn yet, so its clock starts on the first
    // frame that reaches it.
    if (app.notice->shown_at == 0.0) app.notice->shown_at = now;
    double limit = app.notice->is_error ? 12.0 : 6.0;
    if (now - app.notice->shown_at > limit) app.notice.reset();
    // One frame when it expires; nothing else changes meanwhile.
    else if (app.ctx.repaint_after)
      app.ctx.repaint_after(limit - (now - app.notice->shown_at) + 0.05);
  }
  // The status area exists only while there is a notice or a busy job.
  if (!app.notice && !app.busy) return;
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  // Pinned 18 pixels from the bottom-right corner; the pivot (1, 1) makes it grow up and to the
  // left as its contents change.
  ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - 18, vp->Pos.y + vp->Size.y - 18), ImGuiCond_Always,
                          ImVec2(1, 1));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, 0);
  // Room around the frame for its shadow.
  ImGui::Begin("##status-area", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav);
  // The padding and border are popped once the window has taken them; the transparent background
  // stays pushed until End.
  ImGui::PopStyleVar(2);
  status_bar(app, opaque(app.settings.theme.panel));
  ImGui::End();
  ImGui::PopStyleColor();
}

} // namespace

void App::update() {
  auto t0 = std::chrono::steady_clock::now();
  // Messages are drained first so that every window below draws this frame's state.
  drain_messages();
  // Applied on the first frame and whenever the settings' theme differs from the one recorded as
  // last applied.
  if (!applied_theme || *applied_theme != settings.theme) {
    apply_theme(settings.theme);
    applied_theme = settings.theme;
  }
  side_panel(*this);
  central_panel(*this);
  modal_windows(*this);
  notices_and_status(*this);
  place_ads_banner(*this);
  // Interactive widgets show the pointing hand; text fields keep their own cursor.
  if (ImGui::IsAnyItemHovered() && ImGui::GetMouseCursor() == ImGuiMouseCursor_Arrow)
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  // The frame count is at most 1 only during the first frame, so the trace is written once.
  if (ImGui::GetFrameCount() <= 1) boot_trace("first frame");
  double frame_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (perf_trace) {
    // During a benchmark each frame reports its time; a finished benchmark closes the window, and
    // otherwise a repaint is requested so frames keep coming without input.
    if (benchmark_step(*perf_trace, page, frame_ms) == BenchmarkAction::Finished) {
      if (ctx.close) ctx.close();
    } else if (ctx.repaint) {
      ctx.repaint();
    }
  }
}

} // namespace ke::ui
