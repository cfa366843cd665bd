// The Play page: banner with the shown profile and its controls, the profile
// cards, and the game log of the shown profile's latest run.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "config/profile.hpp"
#include "config/settings.hpp"
#include "gpu/gpu.hpp"
#include "i18n/i18n.hpp"
#include "profiles/play.hpp"
#include "ui/play/play.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/game_start.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

constexpr Color kWhite{255, 255, 255, 255};
constexpr Color kStopFill{200, 60, 60, 255};

// Only the key is translated; the symbol is prefixed unchanged.
std::string with_symbol(std::string_view symbol, std::string_view key) { return std::string(symbol) + tr(key); }

// One-frame requests of the cards, carried out after the row is drawn.
struct CardRequests {
  // Each field holds a profile id. When several cards set the same field in one frame, the later
  // card's id wins.
  std::optional<std::string> select, launch, edit, remove;
};

// Starts the game with an empty third argument.
void start_profile(App &app, const std::string &id) { start_game(app, id, {}); }

void play_profile_info(App &app, const Profile &profile) {
  const Color fill = black_alpha(110);
  // Vanilla shows a bare name; any other loader shows its name and version, for example "Fabric
  // 0.15.0".
  std::string loader = profile.loader == Loader::Vanilla
                           ? std::string("Vanilla")
                           : std::string(loader_name(profile.loader)) + " " + profile.loader_version;
  badge(loader, fill, kWhite);
  ImGui::SameLine();
  GraphicsLine graphics = graphics_line(profile, app.settings);
  // The graphics badge text is green when graphics_line reports green, and amber otherwise.
  badge("\u26A1 " + graphics.text, fill, graphics.green ? Color{110, 210, 130, 255} : Color{235, 185, 80, 255});
  if (profile.modpack) {
    ImGui::SameLine();
    badge(*profile.modpack, fill, kWhite);
  }
}

// The size is the text size plus 28 horizontally and 12 vertically, raised to min_size. For
// example, 150×30 text with a 230×60 minimum gives 230×60. The four pushed colours, one style
// variable and the font must be popped in matching counts.
bool control_button(const std::string &text, Color fill, ImVec2 min_size, bool enabled) {
  ImGui::PushFont(font(22));
  ImGui::PushStyleColor(ImGuiCol_Button, u32(fill));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, u32(scaled_all(fill, 0.9f)));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, u32(scaled_all(fill, 0.8f)));
  ImGui::PushStyleColor(ImGuiCol_Text, u32(kWhite));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 14);
  begin_disabled(!enabled);
  // Measured on prepared text, the same form the button draws, so the padding is added to the
  // width actually shown.
  ImVec2 size = ImGui::CalcTextSize(prepare_text(text).c_str());
  size.x = std::max(size.x + 28, min_size.x);
  size.y = std::max(size.y + 12, min_size.y);
  bool clicked = button(text, size);
  end_disabled();
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(4);
  ImGui::PopFont();
  return clicked;
}

// The banner is a fixed 300 tall. ItemSize reserves that space in the layout, while drawing goes
// straight to the draw list. The content is then placed in a child window over the image, and the
// cursor is restored to just below the banner afterwards.
void banner(App &app, const Profile *shown, std::optional<std::string> &play_request) {
  const Theme &theme = app.settings.theme;
  const Color accent = opaque(theme.accent);
  const float width = ImGui::GetContentRegionAvail().x;
  const ImVec2 min = ImGui::GetCursorScreenPos();
  const ImRect rect(min, ImVec2(min.x + width, min.y + 300));
  ImGui::ItemSize(rect);
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->PushClipRect(rect.Min, rect.Max, true);
  if (gpu::Texture *texture = hero_banner(app, theme.accent, theme.panel))
    list->AddImageRounded(static_cast<ImTextureID>(texture), rect.Min, rect.Max, ImVec2(0, 0), ImVec2(1, 1),
                          IM_COL32_WHITE, 20);
  // A dark strip 20 wide with left rounding matches the image's rounding of 20. The gradient
  // beyond it fades from the same dark to transparent at 60% of the width.
  list->AddRectFilled(rect.Min, ImVec2(rect.Min.x + 20, rect.Max.y), u32(black_alpha(120)), 20,
                      ImDrawFlags_RoundCornersLeft);
  list->AddRectFilledMultiColor(ImVec2(rect.Min.x + 20, rect.Min.y), ImVec2(rect.Min.x + 0.6f * width, rect.Max.y),
                                u32(black_alpha(120)), 0, 0, u32(black_alpha(120)));
  list->PopClipRect();

  ImRect content(rect.Min.x + 32, rect.Min.y + 28, rect.Max.x - 32, rect.Max.y - 28);
  // The content rectangle is inset by 32 and 28. For example, a 900-wide banner gives 836 > 520,
  // so a 244-square avatar (300 − 56) is drawn and the content starts 272 further right.
  if (content.GetWidth() > 520 && shown) {
    const float side = rect.GetHeight() - 56;
    profile_avatar(app, ImRect(content.Min, ImVec2(content.Min.x + side, content.Min.y + side)), *shown, 18, accent);
    content.Min.x += side + 28;
  }
  // Saved before moving the cursor into the banner. Restoring it after EndChild lets the following
  // items continue below the 300-high banner.
  const ImVec2 after = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(content.Min);
  ImGui::BeginChild("play-banner-content", content.GetSize(), false,
                    ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
  if (!shown) {
    label(tr("play.no_profiles"), 18, kWhite);
    if (button(tr("profiles.new"))) app.page = Page::Profiles;
  } else {
    label("MINECRAFT " + shown->mc_version, 13, Color{200, 200, 200, 200});
    // A long name ends with "…" inside the banner, as on the cards.
    label(fit_with_ellipsis(shown->name, 40, ImGui::GetContentRegionAvail().x), 40, kWhite);
    play_profile_info(app, *shown);
    float remaining = ImGui::GetContentRegionAvail().y;
    // Pushes the controls to the bottom, leaving 64 for them, with the gap snapped to 1/32. For
    // example, 150 remaining gives a gap of 86. The dummy subtracts item spacing because spacing
    // is added after it anyway.
    float gap = std::round(std::max(0.0f, remaining - 64) * 32) / 32;
    ImGui::Dummy(ImVec2(0, std::max(0.0f, gap - ImGui::GetStyle().ItemSpacing.y)));
    play_controls(app, shown->id, accent, play_request);
  }
  ImGui::EndChild();
  ImGui::SetCursorScreenPos(after);
}

void play_header(App &app) {
  label_strong(tr("play.your_profiles"), 17);
  std::string text = with_symbol("\u2795 ", "profiles.new");
  // Estimated from the text at 14.5 plus frame padding, so the button lands flush with the right
  // edge. The max keeps it from going left of zero.
  float w = text_size(text, 14.5f).x + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SameLine(std::max(0.0f, ImGui::GetWindowContentRegionMax().x - w));
  if (button(text)) app.new_profile_draft = Profile::create();
}

void profile_card_menu(const std::string &id, CardRequests &requests) {
  // The popup attaches to the last item. Draw-list calls submit no items, so this is still the
  // card's invisible button, and a right click on the card opens it.
  if (!ImGui::BeginPopupContextItem("card-menu")) return;
  if (ImGui::Selectable(prepare_text(with_symbol("\u270F ", "profiles.edit")).c_str())) requests.edit = id;
  if (ImGui::Selectable(prepare_text(with_symbol("\U0001F5D1 ", "profiles.delete")).c_str())) requests.remove = id;
  ImGui::EndPopup();
}

void profile_cards(App &app, const std::vector<Profile> &profiles, const std::optional<std::string> &shown,
                   CardRequests &requests) {
  const Theme &theme = app.settings.theme;
  const Color accent = opaque(theme.accent), panel = opaque(theme.panel), text = opaque(theme.text);
  // Each channel is 60% of the text colour, rounded by +0.5. For example, 200 becomes 120, with
  // alpha 153.
  const Color weak{static_cast<std::uint8_t>(text.r * 0.6f + 0.5f), static_cast<std::uint8_t>(text.g * 0.6f + 0.5f),
                   static_cast<std::uint8_t>(text.b * 0.6f + 0.5f), 153};
  for (const Profile &p : profiles) {
    ImGui::PushID(p.id.c_str());
    // Comparing the optional with the id is false when no profile is shown.
    const bool is_shown = shown == p.id;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    // Each card is a fixed 196×84. SameLine after each one lays them in a single row, which the
    // horizontal scrollbar of the enclosing child can scroll, and NewLine ends the row.
    const ImRect rect(min, ImVec2(min.x + 196, min.y + 84));
    bool clicked = ImGui::InvisibleButton("card", rect.GetSize());
    bool hovered = ImGui::IsItemHovered();
    ImDrawList *list = ImGui::GetWindowDrawList();
    Color fill = is_shown ? scaled_all(accent, 0.3f) : hovered ? white_alpha(16) : panel;
    list->AddRectFilled(rect.Min, rect.Max, u32(fill), 14);
    if (is_shown)
      list->AddRect(rect.Min + ImVec2(0.75f, 0.75f), rect.Max - ImVec2(0.75f, 0.75f), u32(accent), 14, 0, 1.5f);
    profile_avatar(app, ImRect(rect.Min + ImVec2(12, 12), rect.Min + ImVec2(72, 72)), p, 10, accent);
    // Long texts end with "…" inside the card.
    const float text_width = rect.GetWidth() - 84 - 12;
    draw_text_ellipsis(list, rect.Min + ImVec2(84, 24), p.name, 14.5f, text, text_width);
    draw_text_ellipsis(list, rect.Min + ImVec2(84, 46), std::string(loader_name(p.loader)) + " \u00B7 " + p.mc_version,
                       12, weak, text_width);
    profile_card_menu(p.id, requests);
    if (hovered) {
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (!is_shown)
        list->AddRect(rect.Min + ImVec2(0.5f, 0.5f), rect.Max - ImVec2(0.5f, 0.5f), u32(scaled_all(accent, 0.8f)), 14);
    }
    if (clicked || (hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left))) requests.select = p.id;
    if (hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) requests.launch = p.id;
    ImGui::PopID();
    ImGui::SameLine();
  }
  ImGui::NewLine();
}

} // namespace

// Stop and cancel clicks are only recorded inside the loop and acted on afterwards, so the button
// list drawn this frame stays the one computed at the top. Buttons are 170 wide next to instances
// and 230 when Play stands alone.
void play_controls(App &app, const std::string &shown_id, Color accent, std::optional<std::string> &play_request) {
  auto launching = launching_run(app.running_games, app.launching, app.launching_profile, shown_id);
  auto instances = running_instances_of_profile(app.running_games, shown_id, launching);
  const ImVec2 min_size = instances.empty() ? ImVec2(230, 60) : ImVec2(170, 60);
  std::optional<std::uint64_t> stop;
  bool cancel = false;
  for (std::size_t n = 0; n < instances.size(); ++n) {
    const Instance &instance = instances[n];
    std::string text = instance.running ? "\u25A0   " + tr("play.stop") : "\u2716   " + tr("play.cancel");
    // With two or more instances the labels are numbered, for example "Stop 1" and "Stop 2".
    // PushID keeps every button's id distinct.
    if (instances.size() >= 2) text += " " + std::to_string(n + 1);
    ImGui::PushID(static_cast<int>(n));
    if (control_button(text, kStopFill, min_size, true)) {
      if (instance.running)
        stop = instance.run_id;
      else
        cancel = true;
    }
    if (instance.running) hover_text(tr("play.stop_hint"));
    ImGui::PopID();
    ImGui::SameLine();
  }
  if (stop) stop_run(app, *stop);
  // Cancelling acts only while app.launching is set. It raises the shared flag that the launch
  // checks, and it updates the status text.
  if (cancel && app.launching) {
    app.launch_cancel->store(true);
    app.status_text = tr("status.cancelling");
  }
  // While this profile is launching, the Play button is hidden. Otherwise Play is disabled while
  // the app is busy.
  if (!launching) {
    if (control_button("\u25B6   " + tr("play.play"), accent, min_size, !app.busy)) play_request = shown_id;
    ImGui::SameLine();
  }
  if (app.busy) {
    // Subtracting the item spacing makes the visible gap exactly 8.
    ImGui::Dummy(ImVec2(8 - ImGui::GetStyle().ItemSpacing.x, 0));
    ImGui::SameLine();
    ImGui::BeginGroup();
    ImGui::Dummy(ImVec2(0, 10));
    label(app.status_text, 14.5f, kWhite);
    if (app.progress) {
      ImGui::PushStyleColor(ImGuiCol_PlotHistogram, u32(kWhite));
      // The progress is clamped to 0..1 before drawing.
      ImGui::ProgressBar(std::clamp(*app.progress, 0.0f, 1.0f), ImVec2(240, 0), "");
      ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
  } else {
    // Ends the SameLine row when no status group follows.
    ImGui::NewLine();
  }
}

// A fixed 240-high child. When the view sits within 1 of the bottom it is scrolled back to the
// end; a view the user scrolled up stays where it is.
void game_log_view(const std::vector<std::string> &lines) {
  ImGui::BeginChild("play-game-log", ImVec2(0, 240), false);
  ImGui::PushFont(mono_font(11));
  for (const std::string &line : lines) ImGui::TextUnformatted(line.data(), line.data() + line.size());
  ImGui::PopFont();
  if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1) ImGui::SetScrollHereY(1.0f);
  ImGui::EndChild();
}

void play_page(App &app) {
  // Works on a copy, so shown stays valid for the whole frame while the actions below save or
  // change app.profiles.
  const std::vector<Profile> profiles = clone_profiles(app.profiles);
  const std::optional<std::string> shown_id = shown_profile_id(profiles, app.settings.last_profile);
  const Profile *shown = nullptr;
  for (const Profile &p : profiles)
    if (shown_id == p.id) shown = &p;

  std::optional<std::string> play_request;
  banner(app, shown, play_request);
  // The play request is carried out only after the banner is fully drawn.
  if (play_request) start_profile(app, *play_request);

  ImGui::Dummy(ImVec2(0, 14 - ImGui::GetStyle().ItemSpacing.y));
  play_header(app);

  CardRequests requests;
  // Height is the card height 84 plus the scrollbar and 8, so the horizontal scrollbar sits below
  // the cards, not over them.
  ImGui::BeginChild("play-profile-cards", ImVec2(0, 84 + ImGui::GetStyle().ScrollbarSize + 8), false,
                    ImGuiWindowFlags_HorizontalScrollbar);
  profile_cards(app, profiles, shown_id, requests);
  ImGui::EndChild();

  // Selecting a card stores it as the last profile and saves both settings and profiles.
  if (requests.select) {
    app.settings.last_profile = requests.select;
    save_settings(app.settings);
    save_profiles(app.profiles);
  }
  if (requests.launch) start_profile(app, *requests.launch);
  if (requests.edit) {
    app.selected_profile = requests.edit;
    app.page = Page::Profiles;
  }
  if (requests.remove) app.pending_profile_delete = requests.remove;

  if (!shown_id) return;
  const RunningGame *latest = nullptr;
  for (const RunningGame &game : app.running_games)
    if (game.profile_id == *shown_id) latest = &game;
  if (!latest || latest->log.empty()) return;
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
  checkbox(tr("play.show_log"), &app.show_game_log);
  if (!app.show_game_log) return;
  // The lines are copied before drawing.
  const std::vector<std::string> lines = latest->log;
  FrameStyle style = frame_style(opaque(app.settings.theme.panel), 16, 14);
  style.stroke_width = 1;
  style.stroke = white_alpha(10);
  begin_frame(style);
  game_log_view(lines);
  end_frame();
}

} // namespace ke::ui
