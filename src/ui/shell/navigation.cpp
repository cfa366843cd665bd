// The side panel (account area, page rows, footer) and the status line.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "i18n/i18n.hpp"
#include "ui/ads/banner.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/shell.hpp"
#include "ui/shell/sign_in.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// A navigation entry: the page it selects, its glyph and the translation key of its label.
struct PageRow {
  Page page;
  const char *icon;
  const char *key;
};
// Rows are drawn in this order. Each row's page value becomes its ImGui ID, so the rows can all
// share the label "##page" without colliding.
constexpr PageRow kRows[] = {
    {Page::Play, "▶", "nav.play"},         {Page::Profiles, "📂", "nav.profiles"}, {Page::Mods, "🔧", "nav.mods"},
    {Page::Recap, "📊", "nav.recap"},      {Page::Clips, "🎬", "nav.clips"},      {Page::Crashes, "💥", "nav.crashes"},
    {Page::Settings, "⚙", "nav.settings"}};

// The one popup id, shared by account_button's open check and by BeginPopup.
constexpr const char *kAccountMenu = "account-menu";

// True if any listed run is running. It decides both the footer's running badge and the extra
// height the banner must leave room for.
bool any_running(const App &app) {
  for (const RunningGame &g : app.running_games)
    if (g.running) return true;
  return false;
}

// Text vertically centred in a row, its left edge at x.
void row_text(ImDrawList *list, float x, float top, float height, std::string_view text, float size, Color color) {
  // For example, in a 44-high row, text 18 high is drawn at top + 13.
  ImVec2 t = text_size(text, size);
  draw_text(list, ImVec2(x, top + (height - t.y) / 2), text, size, color);
}

// A hand-drawn button 50 pixels high and full width. An invisible button takes the input, then the
// fill, logo and label are painted over its rectangle. While busy, it is dimmed and clicks are
// ignored, so no second sign-in starts during a job.
void sign_in_button(App &app) {
  Color accent = opaque(app.settings.theme.accent);
  ImVec2 p = ImGui::GetCursorScreenPos();
  float w = ImGui::GetContentRegionAvail().x;
  ImGui::InvisibleButton("##sign-in", ImVec2(w, 50));
  bool hovered = ImGui::IsItemHovered();
  bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
  Color fill = app.busy ? scaled(app.settings.theme.accent, 0.5f, 128)
               : hovered ? brightened(app.settings.theme.accent, 1.15f)
                         : accent;
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRectFilled(p, ImVec2(p.x + w, p.y + 50), u32(fill), 12);
  // The logo is placed by moving the cursor. Saving and restoring the cursor keeps the layout
  // after the button where InvisibleButton left it.
  ImVec2 keep = ImGui::GetCursorScreenPos();
  // 25 - 9 centres the 18-pixel logo vertically in the 50-pixel row.
  ImGui::SetCursorScreenPos(ImVec2(p.x + 16, p.y + 25 - 9));
  microsoft_logo(18);
  ImGui::SetCursorScreenPos(keep);
  row_text(list, p.x + 46, p.y, 50, tr("account.login"), 15, {255, 255, 255, 255});
  if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  if (clicked && !app.busy) start_sign_in(app);
}

// Draws the signed-in account as a framed row: skin head, name and account-type line, and a
// drop-down arrow. A button laid over the frame toggles the account popup.
void account_button(App &app) {
  static bool open_on_press = false;
  FrameStyle style = frame_style(white_alpha(8), 8, 12);
  style.full_width = true;
  begin_frame(style);
  skin_head(app.wardrobe.current_skin ? app.wardrobe.current_skin->texture.get() : nullptr, 36);
  ImGui::SameLine();
  ImGui::BeginGroup();
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, 1));
  label_strong(app.account ? app.account->name : std::string(), 15);
  microsoft_logo(10);
  ImGui::SameLine();
  label_weak(tr("account.microsoft"), 11.5f);
  ImGui::PopStyleVar();
  ImGui::EndGroup();
  ImGui::SameLine();
  float arrow_w = text_size("⏷", 14.5f).x;
  // Right-aligns the arrow 8 pixels from the content edge. Adding the window position turns the
  // window-local content maximum into screen space.
  float right = ImGui::GetWindowContentRegionMax().x - 8 - arrow_w + ImGui::GetWindowPos().x;
  ImGui::SetCursorScreenPos(ImVec2(right, ImGui::GetCursorScreenPos().y + 8));
  label_weak("⏷");
  ImRect rect = end_frame();

  // The frame is drawn first, then an invisible button of the same rectangle takes the clicks. The
  // cursor is restored so the layout continues below the frame.
  ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(rect.Min);
  ImGui::InvisibleButton("##account", rect.GetSize());
  ImGui::SetCursorScreenPos(after);
  if (ImGui::IsItemHovered()) {
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::GetWindowDrawList()->AddRect(rect.Min, rect.Max, u32(opaque(app.settings.theme.accent)), 12, 0, 1.5f);
  }
  // The press closes an open menu (a click outside it); the release must not
  // open it again.
  if (ImGui::IsItemActivated()) open_on_press = ImGui::IsPopupOpen(kAccountMenu);
  // Opens on a click, or on a release still over the button, unless the press found the menu
  // already open.
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left) || (ImGui::IsItemDeactivated() && ImGui::IsItemHovered())) {
    if (!open_on_press && !ImGui::IsPopupOpen(kAccountMenu)) ImGui::OpenPopup(kAccountMenu);
    open_on_press = false;
  }
  ImGui::SetNextWindowPos(ImVec2(rect.Min.x, rect.Max.y + 4));
  // The popup opens 4 pixels below the button, at least as wide as the button and never narrower
  // than 180.
  ImGui::SetNextWindowSizeConstraints(ImVec2(std::max(rect.GetWidth(), 180.0f), 0), ImVec2(FLT_MAX, FLT_MAX));
  if (ImGui::BeginPopup(kAccountMenu)) {
    account_menu(app);
    ImGui::EndPopup();
  }
}

void page_rows(App &app, Color text) {
  Color accent = opaque(app.settings.theme.accent);
  Color dim = scaled(app.settings.theme.text, 0.65f, 166);
  ImDrawList *list = ImGui::GetWindowDrawList();
  for (const PageRow &row : kRows) {
    ImVec2 p = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    ImGui::PushID(static_cast<int>(row.page));
    ImGui::InvisibleButton("##page", ImVec2(w, 44));
    ImGui::PopID();
    bool hovered = ImGui::IsItemHovered();
    bool current = row.page == app.page;
    ImVec2 q(p.x + w, p.y + 44);
    Color color = text;
    if (current) {
      list->AddRectFilled(p, q, u32(scaled(app.settings.theme.accent, 0.22f, 56)), 10);
      list->AddRectFilled(ImVec2(p.x, p.y + 10), ImVec2(p.x + 3.5f, p.y + 34), u32(accent), 2);
    } else {
      if (hovered) list->AddRectFilled(p, q, u32(white_alpha(10)), 10);
      color = dim;
    }
    row_text(list, p.x + 18, p.y, 44, row.icon, 17, color);
    row_text(list, p.x + 48, p.y, 44, tr(row.key), 15.5f, color);
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      // The page switches when the mouse is pressed over a row, not when it is released.
      if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) app.page = row.page;
    }
  }
}

void brand_mark(ImVec2 p, Color accent) {
  ImDrawList *list = ImGui::GetWindowDrawList();
  ImVec2 c(p.x + 9, p.y + 9);
  // A diamond 16 pixels across, centred at p + (9, 9) inside an 18-pixel square. The footer places
  // the name 18 pixels plus spacing after it.
  list->AddQuadFilled(ImVec2(c.x - 8, c.y), ImVec2(c.x, c.y - 8), ImVec2(c.x + 8, c.y), ImVec2(c.x, c.y + 8),
                      u32(accent));
}

} // namespace

// The banner is 16:9 to the panel width, plus 12 for spacing and 22 for the corner line. The
// reserve is 70, or 104 with a game running. For example, width 240 gives a 135 banner and needs
// 169 + 70 = 239 pixels, or 273 with a game running.
bool banner_has_room(float available_height, float width, bool game_running) {
  float banner = std::round(9 * width / 16);
  float reserve = game_running ? 104 : 70;
  return available_height >= std::ceil(banner + 12 + 22) + reserve;
}

void navigation_panel(App &app, Color panel, Color text) {
  if (!app.account) sign_in_button(app);
  else account_button(app);
  // 22 pixels of gap, less the item spacing that ImGui adds anyway.
  ImGui::Dummy(ImVec2(0, 22 - ImGui::GetStyle().ItemSpacing.y));
  label_strong(tr("nav.menu"), 11);
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + 4 - ImGui::GetStyle().ItemSpacing.y);
  page_rows(app, text);
  float w = ImGui::GetContentRegionAvail().x;
  float h = ImGui::GetContentRegionAvail().y;
  // The footer is told whether the banner fits in the height left below the page rows.
  side_panel_footer(app, opaque(app.settings.theme.accent), banner_has_room(h, w, any_running(app)), panel);
}

// Each entry closes the popup after acting. Switch logs out and at once starts a new sign-in,
// while log out only clears the account.
void account_menu(App &app) {
  float w = std::max(ImGui::GetContentRegionAvail().x, 180.0f);
  if (button("👕  " + tr("account.wardrobe"), ImVec2(w, 0))) {
    app.page = Page::Play;
    app.wardrobe.tab = WardrobeTab::Skins;
    ImGui::CloseCurrentPopup();
  }
  if (button("🔄  " + tr("account.switch"), ImVec2(w, 0))) {
    app.log_out();
    start_sign_in(app);
    ImGui::CloseCurrentPopup();
  }
  if (button("⎋  " + tr("account.logout"), ImVec2(w, 0))) {
    app.log_out();
    ImGui::CloseCurrentPopup();
  }
}

// Lays out upwards from the bottom of the window content: version, brand, running badge, then
// banner and its corner line. Before each draw, y is lowered by that item's height plus spacing.
void side_panel_footer(App &app, Color accent, bool room, Color panel) {
  const ThemeStyle &style = current_style();
  float spacing = ImGui::GetStyle().ItemSpacing.y;
  float left = ImGui::GetCursorScreenPos().x;
  float w = ImGui::GetContentRegionAvail().x;
  float y = ImGui::GetWindowPos().y + ImGui::GetWindowContentRegionMax().y;
  ImDrawList *list = ImGui::GetWindowDrawList();

  ImVec2 version = text_size("v0.1.0", 11);
  y -= version.y;
  draw_text(list, ImVec2(left, y), "v0.1.0", 11, style.weak_text);

  y -= spacing + 18;
  brand_mark(ImVec2(left, y), accent);
  ImVec2 name = text_size("Kelvane", 16);
  draw_text(list, ImVec2(left + 18 + ImGui::GetStyle().ItemSpacing.x, y + (18 - name.y) / 2), "Kelvane", 16,
            style.strong_text);

  if (any_running(app)) {
    std::string text = "● " + tr("play.running");
    float badge_h = text_size(text, 12).y + 4;
    y -= spacing + 6 + badge_h;
    ImGui::SetCursorScreenPos(ImVec2(left, y));
    badge(text, {40, 120, 60, 255}, {255, 255, 255, 255});
  }

  // Reset every frame, so banner_rect holds a value only on frames where the banner is laid out.
  app.banner_rect.reset();
  if (app.settings.show_ads && room) {
    // Uses the same 16:9 height that banner_has_room assumed when it checked the room.
    float b = std::round(9 * w / 16);
    y -= spacing + 12 + b;
    app.banner_rect = std::array<float, 4>{left, y, left + w, y + b};
    // The web view covers this fill when shown.
    if (app.ads_view.failed) rotating_ad_text(app, ImVec2(left, y), ImVec2(left + w, y + b));
    else list->AddRectFilled(ImVec2(left, y), ImVec2(left + w, y + b), u32(panel), 12);
    ImVec2 ad = text_size(tr("ads.corner"), 11);
    y -= spacing + ad.y;
    draw_text(list, ImVec2(left, y), tr("ads.corner"), 11, style.weak_text);
    // Right-aligns the close mark on the corner line.
    ImGui::SetCursorScreenPos(ImVec2(left + w - text_size("✖", 11).x, y));
    ads_close_mark(app);
  }
}

namespace {
// The status box's width; a notice wraps within it.
constexpr float kStatusWidth = 420;
constexpr float kProgressWidth = 380;
} // namespace

// The box shows either the busy row (spinner, status text, cancel while launching, progress bar)
// or, when idle, the current notice with a close button. With neither, it is an empty box.
void status_bar(App &app, Color panel) {
  FrameStyle frame = frame_style(panel, 14, 14);
  frame.stroke_width = 1;
  frame.stroke = white_alpha(18);
  frame.shadow = true;
  // Room for the shadow inside the floating area.
  ImGui::SetCursorPos(ImVec2(24, 18));
  begin_frame(frame);
  float spacing = ImGui::GetStyle().ItemSpacing.y;
  const float start_x = ImGui::GetCursorPosX();
  // A zero-height dummy of kStatusWidth sets the box's minimum width. The cursor is then moved
  // back by the spacing so the dummy adds no height.
  ImGui::Dummy(ImVec2(kStatusWidth, 0));
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() - spacing);
  if (app.busy) {
    spinner(ImGui::GetFrameHeight(), current_style().text);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    label_strong(app.status_text);
    if (app.launching) {
      ImGui::SameLine();
      if (button("✖ " + tr("play.cancel"))) {
        // Cancelling only raises launch_cancel and changes the text. The busy state stays until
        // the launching job's Done or Failed ends it.
        app.launch_cancel->store(true);
        app.status_text = tr("status.cancelling");
      }
    }
    if (app.progress) {
      // The bar stands in the middle of the box, as far from its right edge as
      // from its left.
      const float row_width = ImGui::GetItemRectMax().x - ImGui::GetWindowPos().x - start_x;
      const float content_width = std::max(kStatusWidth, row_width);
      ImGui::SetCursorPosX(start_x + std::round((content_width - kProgressWidth) / 2));
      ImGui::PushStyleColor(ImGuiCol_PlotHistogram, u32(opaque(app.settings.theme.accent)));
      // The progress value is clamped, so a value outside 0..1 still draws a valid bar.
      ImGui::ProgressBar(std::clamp(*app.progress, 0.0f, 1.0f), ImVec2(kProgressWidth, 12), "");
      ImGui::PopStyleColor();
    }
  } else if (app.notice) {
    bool error = app.notice->is_error;
    ImGui::AlignTextToFramePadding();
    label(error ? "⚠" : "✔", 18, error ? Color{240, 100, 100, 255} : Color{110, 210, 130, 255});
    ImGui::SameLine();
    // A long notice (a raw error text) wraps inside the box, beside its mark and
    // before the close button.
    const float gap = ImGui::GetStyle().ItemSpacing.x;
    const float close = ImGui::CalcTextSize(prepare_text("✖").c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
    // The wrap width is what remains of kStatusWidth after the mark, the gap and the close button.
    // It is never less than 120, so long text never wraps into a very narrow column.
    const float room = std::max(120.0f, kStatusWidth - (ImGui::GetCursorPosX() - start_x) - gap - close);
    ImGui::BeginGroup();
    ImGui::AlignTextToFramePadding();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + room);
    label(app.notice->text);
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
    ImGui::SameLine();
    if (small_button("✖")) app.notice.reset();
  }
  end_frame();
  ImGui::Dummy(ImVec2(24, 18));
}

} // namespace ke::ui
