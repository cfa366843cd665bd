// The Profiles page: header buttons, the profile tiles in two sections, and the
// editor card with the content tabs for the selected profile, saved at the end
// of the frame in which it changed.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <imgui.h>
#include <imgui_internal.h>

#include "autofix/job.hpp"
#include "config/paths.hpp"
#include "i18n/i18n.hpp"
#include "platform/opener.hpp"
#include "profiles/play.hpp"
#include "ui/import/import_window.hpp"
#include "ui/mods/mods.hpp"
#include "ui/play/play.hpp"
#include "ui/profiles/editor.hpp"
#include "ui/profiles/profiles.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/game_start.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// The nested optional on select separates three cases: an empty outer value means no change, an
// inner nullopt means deselect, and an id means select that profile.
struct TileRequests {
  std::optional<std::optional<std::string>> select;
  std::optional<std::string> remove, play;
};

// The content tab shown below the editor, shared by every profile for the run.
std::uint8_t content_tab = 0;

void start_profile(App &app, const std::string &id) { start_game(app, id, {}); }

// A button's width is its label measured at 14.5 plus the frame padding on both sides. It is used
// to right-align the header buttons.
float button_width(const std::string &text) { return text_size(text, 14.5f).x + 2 * ImGui::GetStyle().FramePadding.x; }

void profiles_header_buttons(App &app, Color accent) {
  const std::string import = "\U0001F4E5 " + tr("import.title");
  const std::string modpack = "\U0001F4E6 " + tr("profiles.install_modpack");
  const std::string create = "\u2795 " + tr("profiles.new");
  const float spacing = ImGui::GetStyle().ItemSpacing.x;
  // Three buttons have two gaps between them.
  const float total = button_width(import) + button_width(modpack) + button_width(create) + 2 * spacing;
  // The max keeps the buttons right-aligned, but when the window is narrow they start after the
  // title instead of overlapping it.
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - total));
  ImGui::PushStyleColor(ImGuiCol_Button, u32(accent));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
  // Setting the draft is what opens the new-profile window: host_new_profile_window shows it while
  // a draft exists.
  if (button(create)) app.new_profile_draft = Profile::create();
  ImGui::PopStyleColor(2);
  ImGui::SameLine();
  // A modpack install has no target profile, hence the nullopt.
  if (button(modpack)) show_mods_for(app, std::nullopt, ContentKind::Modpack);
  ImGui::SameLine();
  if (button(import)) start_launcher_scan(app);
  hover_text(tr("import.button_hint"));
}

void profile_tile_menu(const Profile &p, TileRequests &requests) {
  // This is called right after the tile's InvisibleButton, so the context menu attaches to the
  // tile.
  if (!ImGui::BeginPopupContextItem("tile-menu")) return;
  if (ImGui::Selectable(prepare_text("\u25B6 " + tr("play.play")).c_str())) requests.play = p.id;
  if (ImGui::Selectable(prepare_text("\u270F " + tr("profiles.edit")).c_str())) requests.select = p.id;
  if (ImGui::Selectable(prepare_text("\U0001F4C2 " + tr("profiles.open_folder")).c_str()))
    (void)platform::open_path(profile_game_dir(p.id));
  ImGui::Dummy(ImVec2(0, 3));
  ImGui::Separator();
  ImGui::Dummy(ImVec2(0, 3));
  // Deleting from the menu only requests it, like the overlay button does.
  if (ImGui::Selectable(prepare_text("\U0001F5D1 " + tr("profiles.delete")).c_str())) requests.remove = p.id;
  ImGui::EndPopup();
}

void profile_list(App &app, const std::vector<const Profile *> &section, TileRequests &requests) {
  const Theme &theme = app.settings.theme;
  const Color accent = opaque(theme.accent), panel = opaque(theme.panel), text = opaque(theme.text);
  // The weak text colour is 60% of each text channel, rounded. A channel of 255 gives 153.5, which
  // becomes 153; alpha is fixed at 153.
  const Color weak{static_cast<std::uint8_t>(text.r * 0.6f + 0.5f), static_cast<std::uint8_t>(text.g * 0.6f + 0.5f),
                   static_cast<std::uint8_t>(text.b * 0.6f + 0.5f), 153};
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(12, 12));
  bool first = true;
  for (const Profile *p : section) {
    if (!first) ImGui::SameLine();
    first = false;
    wrap_before(196);
    // Pushing the profile id keeps "tile", "tile-menu" and "del-profile" distinct across tiles.
    // Two profiles with the same id would share them.
    ImGui::PushID(p->id.c_str());
    const bool selected = app.selected_profile == p->id;
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImRect rect(min, min + ImVec2(196, 186));
    const bool clicked = ImGui::InvisibleButton("tile", rect.GetSize());
    // The delete button drawn over the tile takes the pointer from it.
    ImGui::SetItemAllowOverlap();
    // Hover is tested against the rectangle rather than the item, and is allowed while another
    // item is active. The tile therefore stays hovered while the pointer is on its delete button.
    const bool hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem) &&
                         ImGui::IsMouseHoveringRect(rect.Min, rect.Max);
    const bool double_clicked = hovered && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left);
    profile_tile_menu(*p, requests);
    ImDrawList *list = ImGui::GetWindowDrawList();
    // The fill is the accent at 25% when selected, a faint white when hovered, and the panel
    // colour otherwise. Corners are rounded by 14.
    list->AddRectFilled(rect.Min, rect.Max,
                        u32(selected  ? scaled_all(accent, 0.25f)
                            : hovered ? white_alpha(16)
                                      : panel),
                        14);
    // The outline is 2 px on the selected tile and 1 px on a hovered one.
    if (selected || hovered) list->AddRect(rect.Min, rect.Max, u32(accent), 14, 0, selected ? 2.0f : 1.0f);
    // The avatar is inset 10 px, giving an area of 176 by 112 above the two text lines.
    profile_avatar(app, ImRect(rect.Min + ImVec2(10, 10), rect.Min + ImVec2(186, 122)), *p, 10, accent);
    // Long texts end inside the tile.
    draw_text_ellipsis(list, rect.Min + ImVec2(12, 132), p->name, 15, text, rect.GetWidth() - 24);
    draw_text_ellipsis(list, rect.Min + ImVec2(12, 154),
                       p->mc_version + " \u00B7 " + std::string(loader_name(p->loader)), 12, weak,
                       rect.GetWidth() - 24);
    // Clicking the selected tile deselects it; clicking any other tile selects it.
    if (clicked) requests.select = selected ? std::nullopt : std::optional<std::string>(p->id);
    if (hovered) {
      const ImVec2 centre(rect.Max.x - 20, rect.Min.y + 20);
      // Over the tile, taking no room: the tiles after it stay where they are.
      const bool remove = overlay_button("del-profile", ImRect(centre - ImVec2(12, 12), centre + ImVec2(12, 12)));
      // IsItemHovered here refers to the overlay button, so the circle turns red only under the
      // pointer.
      const bool over = ImGui::IsItemHovered();
      list->AddCircleFilled(centre, 12, u32(over ? Color{220, 70, 70, 255} : black_alpha(170)));
      const ImVec2 size = text_size("\U0001F5D1", 12);
      draw_text(list, centre - size * 0.5f, "\U0001F5D1", 12, Color{255, 255, 255, 255});
      hover_text(tr("profiles.delete"));
      if (remove) requests.remove = p->id;
    }
    // A double click asks to play; the requests are applied after both sections are drawn.
    if (double_clicked) requests.play = p->id;
    ImGui::PopID();
  }
  ImGui::PopStyleVar();
}

void editor_card(App &app, Profile &working, bool &play_request) {
  const Color accent = opaque(app.settings.theme.accent);
  ImGui::BeginGroup();
  profile_picture_editor(app, working, accent);
  ImGui::EndGroup();
  // The picture column and the form sit side by side, 12 px apart.
  ImGui::SameLine(0, 12);
  ImGui::BeginGroup();
  profile_editor(app, working, accent, play_request);
  ImGui::EndGroup();
}

// The card is the opaque panel colour with a 1 px faint white stroke, at full width. The editor
// card and the content card both use it.
FrameStyle card_style(const Theme &theme) {
  FrameStyle style = frame_style(opaque(theme.panel), 16, 14);
  style.stroke_width = 1;
  style.stroke = white_alpha(10);
  style.full_width = true;
  return style;
}

} // namespace

void profiles_page(App &app) {
  const Color accent = opaque(app.settings.theme.accent);
  label_strong(tr("nav.profiles"), 28);
  ImGui::SameLine();
  profiles_header_buttons(app, accent);
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));

  // The sections hold pointers into this local copy, which lives until the end of the function.
  const std::vector<Profile> profiles = clone_profiles(app.profiles);
  auto [own, packs] = split_profiles_by_modpack(profiles);
  TileRequests requests;
  // A section with no profiles is skipped, title included.
  for (auto [key, section] : {std::pair{"profiles.installed", &own}, std::pair{"profiles.modpacks", &packs}}) {
    if (section->empty()) continue;
    label_strong(tr(key));
    profile_list(app, *section, requests);
    ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
  }
  // Requests are applied only after both sections are drawn. A select may hold nullopt, which
  // clears the selection.
  if (requests.select) app.selected_profile = *requests.select;
  if (requests.remove) app.pending_profile_delete = requests.remove;
  if (requests.play) start_profile(app, *requests.play);

  if (!app.selected_profile) {
    label_weak(tr("profiles.select_hint"));
    return;
  }
  // A selected id with no matching profile draws nothing below the tiles.
  const Profile *stored = app.find_profile(*app.selected_profile);
  if (!stored) return;
  // The form edits `working`, and `unchanged` keeps the stored state to compare against at the end
  // of the frame.
  const Profile unchanged = *stored;
  Profile working = *stored;

  bool play_request = false;
  begin_frame(card_style(app.settings.theme));
  editor_card(app, working, play_request);
  end_frame();
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));

  ContentRequests content;
  // The tabs are given the working copy, so edits made this frame already show there.
  profile_content_tabs(app, working, content_tab, content);
  begin_frame(card_style(app.settings.theme));
  profile_content(working, content_tab);
  end_frame();

  // The profile is stored only when profile_edited finds a difference, and before the play
  // request, which passes only the id.
  if (profile_edited(unchanged, working)) app.upsert_profile(working);
  if (play_request) start_profile(app, working.id);
  if (content.autofix) {
    // The job holds the busy link and receives the working copy and the CurseForge API key.
    JobLink link = app.begin_busy_job(tr_with("autofix.running", {working.name}));
    start_autofix_job(std::move(link), working, app.settings.curseforge_api_key, false);
  }
  // The tab's content kind arrives as a byte and is cast back to ContentKind.
  if (content.add_content) show_mods_for(app, working.id, static_cast<ContentKind>(*content.add_content));
}

} // namespace ke::ui
