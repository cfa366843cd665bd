// The Mods page's layout: header, kind tabs, results bar, the filter column and the
// result cards with their pager; the detail view replaces all of it while a
// project is open.
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "gpu/gpu.hpp"
#include "i18n/i18n.hpp"
#include "mods/display.hpp"
#include "ui/mods/mods.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Byte values of the five content kinds in tab order; a picked tab is cast straight back to
// ContentKind.
constexpr std::uint8_t kKinds[] = {0, 1, 2, 3, 4};

// The return after the switch covers values outside the enumerators, as the switch has no default.
std::string_view sort_key(SortOrder sort) {
  switch (sort) {
  case SortOrder::Relevance:
    return "sort.relevance";
  case SortOrder::Downloads:
    return "sort.downloads";
  case SortOrder::Follows:
    return "sort.follows";
  case SortOrder::Newest:
    return "sort.newest";
  case SortOrder::Updated:
    return "sort.updated";
  }
  // Out-of-range sort values fall back to the relevance key.
  return "sort.relevance";
}

std::string_view search_hint_key(ContentKind kind) {
  switch (kind) {
  case ContentKind::Mod:
    return "mods.search_hint";
  case ContentKind::Modpack:
    return "mods.search_hint_packs";
  case ContentKind::Shader:
    return "mods.search_hint_shaders";
  case ContentKind::ResourcePack:
    return "mods.search_hint_resourcepacks";
  case ContentKind::DataPack:
    return "mods.search_hint_datapacks";
  }
  return "mods.search_hint";
}

// True when Enter was pressed this frame.
bool enter_pressed() {
  // Repeat is off so a held key counts once; main and keypad Enter both count.
  return ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
         ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false);
}

// True when the primary button completed a click anywhere this frame.
bool primary_clicked() { return ImGui::IsMouseReleased(ImGuiMouseButton_Left) && !ImGui::IsMouseDragPastThreshold(0); }

// True when the topmost window under the pointer is the one the cards are drawn
// on (or a child of it), never a menu or popup opened from it.
bool card_layer_on_top() {
  const ImGuiWindow *hovered = GImGui->HoveredWindow;
  const ImGuiWindow *current = ImGui::GetCurrentWindow();
  // Walks from the hovered window up its parents: a popup or tooltip gives false, reaching the
  // current window gives true, and a non-child window on the way means another window covers the
  // pointer.
  for (; hovered; hovered = hovered->ParentWindow) {
    if (hovered->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) return false;
    if (hovered == current) return true;
    if (!(hovered->Flags & ImGuiWindowFlags_ChildWindow)) return false;
  }
  return false;
}

void mods_search_box(ModsPageState &mods, bool &restart) {
  label_weak("\U0001F50D");
  ImGui::SameLine();
  // Leaves 300 pixels for the sort combo and result count, clamped to 200..520; e.g. 900 available
  // gives 520, 400 gives 200.
  const float width = std::clamp(ImGui::GetContentRegionAvail().x - 300, 200.0f, 520.0f);
  ImGui::SetNextItemWidth(width);
  const std::string hint = tr(search_hint_key(mods.kind));
  const bool changed = ImGui::InputTextWithHint("##mod-search", hint.c_str(), &mods.search_text);
  // Typing alone does not search: a search restarts when the field loses focus with Enter pressed,
  // or when an edit leaves the text empty so the full list returns.
  if (ImGui::IsItemDeactivated() && enter_pressed()) restart = true;
  if (changed && mods.search_text.empty()) restart = true;
}

void mods_results_bar(App &app, Color panel, bool &restart) {
  ModsPageState &mods = app.mods;
  FrameStyle frame = frame_style(panel, 0, 12);
  // Horizontal margins 12 and vertical 6 keep the search box inset inside its panel.
  frame.margin_left = frame.margin_right = 12;
  frame.margin_top = frame.margin_bottom = 6;
  begin_frame(frame);
  mods_search_box(mods, restart);
  end_frame();
  ImGui::SameLine();
  const SortOrder before = mods.sort;
  const std::string closed = tr("sort.label") + ": " + tr(sort_key(mods.sort));
  ImGui::SetNextItemWidth(180);
  if (ImGui::BeginCombo("##mod-sort", closed.c_str())) {
    for (SortOrder s :
         {SortOrder::Relevance, SortOrder::Downloads, SortOrder::Follows, SortOrder::Newest, SortOrder::Updated})
      if (ImGui::Selectable(tr(sort_key(s)).c_str(), s == mods.sort)) mods.sort = s;
    ImGui::EndCombo();
  }
  hand_cursor_on_hover();
  // A new sort order restarts the search from the first page in the caller.
  if (mods.sort != before) restart = true;
  ImGui::SameLine();
  // While a search runs a spinner stands in for the result count.
  if (mods.searching) {
    spinner(current_style().interact_height, current_style().weak_text);
  } else {
    ImGui::AlignTextToFramePadding();
    label_weak(tr_with("mods.results", {compact_count(mods.result_total)}));
  }
}

void mods_header(App &app, Color accent) {
  label_strong(tr("mods.title"), 28);
  // Reserves the width of both catalogue labels plus 80 so the switch ends at the right edge; the
  // max keeps it from sliding over the title in a narrow window.
  const float width = text_size("CurseForge", 14.5f).x + text_size("Modrinth", 14.5f).x + 80;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
  source_switch(app, accent);
}

void result_tag_badges(const ProjectHit &hit, Rgb accent_rgb, Color accent, Color text) {
  // Loader badges use the accent at a quarter as fill and a brightened accent as text.
  const Color loader_fill = scaled_all(accent, 0.25f);
  const Color loader_text = brightened(accent_rgb, 1.6f);
  // Category text is the theme text at three quarters, rounded, with alpha 191.
  const Color category_text{static_cast<std::uint8_t>(text.r * 0.75f + 0.5f),
                            static_cast<std::uint8_t>(text.g * 0.75f + 0.5f),
                            static_cast<std::uint8_t>(text.b * 0.75f + 0.5f), 191};
  // Narrows the gap between badges to 4 while keeping vertical spacing; popped after both loops.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(4, ImGui::GetStyle().ItemSpacing.y));
  bool first = true;
  // Each badge after the first goes on the same line, and wrap_before moves it down when its
  // width, text plus 16, would not fit.
  auto item = [&](const std::string &word, Color fill, Color color) {
    if (!first) ImGui::SameLine();
    first = false;
    wrap_before(text_size(word, 14.5f).x + 16);
    badge(word, fill, color);
  };
  // Every loader is shown, but at most the first 5 categories.
  for (const std::string &loader : hit.loaders) item(loader, loader_fill, loader_text);
  for (std::size_t i = 0; i < hit.categories.size() && i < 5; ++i)
    item(hit.categories[i], premul(61, 61, 61, 12), category_text);
  ImGui::PopStyleVar();
}

// The card's content; returns the right-hand column's rectangle.
ImRect result_card_body(App &app, const ProjectHit &hit, Color accent, Color text) {
  const float full = ImGui::GetContentRegionAvail().x;
  const ImVec2 start = ImGui::GetCursorScreenPos();
  project_icon_tile(app, hit.icon_url, 76, hit.title, accent);
  ImGui::SameLine(0, 4 + ImGui::GetStyle().ItemSpacing.x);
  // The text column gets what is left after the 76 icon, 4 gap and 150 for the side column, never
  // less than 50; e.g. 700 wide gives 470.
  const float text_width = std::max(50.0f, full - 76 - 4 - 150);
  // A fixed 90-high child clips long descriptions and badge rows, so cards keep one height.
  ImGui::BeginChild("card-text", ImVec2(text_width, 90), false,
                    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoBackground);
  label_strong(hit.title, 18);
  ImGui::SameLine();
  label_weak(tr("mods.by") + " " + hit.author);
  label_wrapped(hit.description, 13.5f);
  result_tag_badges(hit, app.settings.theme.accent, accent, text);
  ImGui::EndChild();
  ImGui::SameLine();
  const ImVec2 side_start = ImGui::GetCursorScreenPos();
  ImGui::BeginGroup();
  label_strong("\u2B07 " + compact_count(hit.downloads));
  label_weak("\u2665 " + compact_count(hit.follows));
  label_weak("\U0001F553 " + relative_date_text(hit.date_modified), 12);
  ImGui::Dummy(ImVec2(0, 4));
  install_buttons(app, hit);
  ImGui::EndGroup();
  const ImVec2 side_end = ImGui::GetItemRectMax();
  // The right column's rectangle reaches at least the card's right edge, so the area later
  // excluded from card clicks covers the install controls and everything right of them.
  return ImRect(side_start, ImVec2(std::max(side_end.x, start.x + full), side_end.y));
}

void mods_pager(App &app, std::uint64_t pages, Color text, Color accent) {
  ModsPageState &mods = app.mods;
  const std::uint64_t c = mods.result_page;
  std::optional<std::uint64_t> chosen;
  begin_disabled(c == 0);
  // The previous button is disabled on the first page.
  if (button("\u2039")) chosen = c - 1;
  end_disabled();
  std::optional<std::uint64_t> previous;
  // pager_indices gives the pages to show; a gap of more than one between neighbours draws an
  // ellipsis, e.g. 0, 1, 5 shows 1 2 … 6.
  for (std::uint64_t t : pager_indices(pages, c)) {
    ImGui::SameLine();
    if (previous && *previous + 1 < t) {
      ImGui::AlignTextToFramePadding();
      label("\u2026");
      ImGui::SameLine();
    }
    previous = t;
    const bool current = t == c;
    ImGui::PushStyleColor(ImGuiCol_Button, u32(current ? accent : premul(56, 56, 56, 10)));
    ImGui::PushStyleColor(ImGuiCol_Text, current ? IM_COL32_WHITE : u32(text));
    ImGui::PushID(static_cast<int>(t));
    // Pages are zero-based in state and shown one-based.
    const std::string number = std::to_string(t + 1);
    // Clicking the current page picks nothing; each button is at least 34 wide.
    if (button(number, ImVec2(std::max(34.0f, text_size(number, 14.5f).x + 16), 30)) && !current) chosen = t;
    ImGui::PopID();
    ImGui::PopStyleColor(2);
  }
  ImGui::SameLine();
  // The next button is disabled on the last page; e.g. 3 pages and c 2 gives 3 >= 3.
  begin_disabled(c + 1 >= pages);
  if (button("\u203A")) chosen = c + 1;
  end_disabled();
  // A pick changes only the page and searches again, keeping every filter.
  if (chosen) {
    mods.result_page = *chosen;
    start_mods_search(app);
  }
}

void mods_results_page(App &app, Color accent, Color panel, Color text) {
  ModsPageState &mods = app.mods;
  const std::vector<ProjectHit> &results = mods.results;
  // The no-results message is shown only when no search is running, so a pending search never
  // flashes it.
  if (results.empty() && !mods.searching) {
    ImGui::Dummy(ImVec2(0, 40));
    const std::string none = tr("mods.no_results");
    const float w = text_size(none, 16).x;
    // Centres the message, never left of the current cursor.
    ImGui::SetCursorPosX(std::max(ImGui::GetCursorPosX(), (ImGui::GetContentRegionAvail().x - w) / 2));
    label_weak(none, 16);
  }
  for (std::size_t i = 0; i < results.size(); ++i) {
    const ProjectHit &hit = results[i];
    ImGui::PushID(static_cast<int>(i));
    begin_frame(frame_style(panel, 14, 14));
    const ImRect side = result_card_body(app, hit, accent, text);
    const ImRect card = end_frame();
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // A card reacts only outside its right-hand column, so install buttons work without opening
    // the project, and only when no popup, such as the install menu, covers it.
    if (card.Contains(mouse) && !side.Contains(mouse) && card_layer_on_top()) {
      // The outline is inset half a pixel so the 1-pixel line sits on pixel centres, with rounding
      // 14 as the frame.
      ImGui::GetWindowDrawList()->AddRect(ImVec2(card.Min.x + 0.5f, card.Min.y + 0.5f),
                                          ImVec2(card.Max.x - 0.5f, card.Max.y - 0.5f), u32(scaled_all(accent, 0.7f)),
                                          14, 0, 1);
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      // Opens on a release that was not a drag, so a drag starting on a card does not open it.
      if (primary_clicked()) ensure_project_page(app, hit);
    }
    ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
    ImGui::PopID();
  }
  const std::uint64_t pages = result_page_count(mods.result_total);
  // The pager is drawn only for more than one page.
  if (pages > 1) {
    ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
    mods_pager(app, pages, text, accent);
  }
}

void mods_filter_panel(App &app, Color panel) {
  // Collects edits from every filter section this frame; one search then covers them all from page
  // 0, since the old page may not exist under the new filters.
  bool changed = false;
  // As wide as the column, so that the drop-downs, separators and the right
  // margin and corners all stay inside it.
  FrameStyle style = frame_style(panel, 14, 14);
  style.full_width = true;
  begin_frame(style);
  mods_filter_bar(app, changed);
  end_frame();
  if (changed) {
    app.mods.result_page = 0;
    start_mods_search(app);
  }
}

} // namespace

void mods_page(App &app) {
  ModsPageState &mods = app.mods;
  const Theme &theme = app.settings.theme;
  const Color accent = opaque(theme.accent), panel = opaque(theme.panel), text = opaque(theme.text);
  // The first draw of the page starts a search on its own, so results appear without any input.
  if (!mods.searched_once) start_mods_search(app);
  if (mods.open_project) {
    // While a project is open only its detail view is drawn, in a child filling the page; the copy
    // stays valid even if open_project is changed while drawing.
    const ProjectHit hit = *mods.open_project;
    ImGui::BeginChild("mods-detail", ImVec2(0, 0), false);
    project_detail_page(app, hit);
    ImGui::EndChild();
    return;
  }
  mods_header(app, accent);
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
  FrameStyle tabs = frame_style(black_alpha(60), 3, 10);
  begin_frame(tabs);
  auto kind = static_cast<std::uint8_t>(mods.kind);
  bool kind_changed = false;
  tab_strip(content_kind_labels({std::begin(kKinds), std::end(kKinds)}), kind, accent, kind_changed);
  end_frame();
  // A new kind clears the selected categories and cached version lists, which belong to the old
  // kind, and searches again from page 0.
  if (kind_changed) {
    mods.kind = static_cast<ContentKind>(kind);
    mods.result_page = 0;
    mods.selected_categories.clear();
    mods.project_versions_cache.clear();
    start_mods_search(app);
  }
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  bool restart = false;
  mods_results_bar(app, panel, restart);
  // Search and sort changes restart from the first page.
  if (restart) {
    mods.result_page = 0;
    start_mods_search(app);
  }
  ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
  // The filter column and result cards split the remaining height.
  mods_columns(
      ImGui::GetContentRegionAvail().y, [&] { mods_filter_panel(app, panel); },
      [&] { mods_results_page(app, accent, panel, text); });
}

bool web_image(App &app, const std::string &url, ImVec2 box, float rounding, bool clickable, bool enlarge) {
  const WebImages::View view = app.web_images.view(url, app.job_link(), app.ctx.renderer, display_scale());
  ImVec2 size = box;
  // Ready pictures are scaled by the smaller ratio to fit the box, keeping their shape; e.g.
  // 400x200 in 76x76 gives 76x38. Without enlarge the scale is capped at 1, so a 32x32 picture
  // stays 32x32. Other states fill the whole box.
  if (view.state == WebImages::State::Ready && view.width > 0 && view.height > 0) {
    float scale = std::min(box.x / view.width, box.y / view.height);
    if (!enlarge) scale = std::min(scale, 1.0f);
    size = ImVec2(std::floor(view.width * scale), std::floor(view.height * scale));
  }
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::PushID(url.c_str());
  // The invisible button reserves the space and takes clicks; it is at least 1x1 because ImGui
  // rejects a zero-sized item, and a click counts only when clickable.
  const bool clicked =
      ImGui::InvisibleButton("image", ImVec2(std::max(size.x, 1.0f), std::max(size.y, 1.0f))) && clickable;
  if (clickable) hand_cursor_on_hover();
  ImGui::PopID();
  ImDrawList *list = ImGui::GetWindowDrawList();
  const ImVec2 end(pos.x + size.x, pos.y + size.y);
  switch (view.state) {
  case WebImages::State::Ready:
    // A ready view without a texture draws nothing but still takes its space.
    if (view.texture)
      list->AddImageRounded(static_cast<ImTextureID>(view.texture), pos, end, ImVec2(0, 0), ImVec2(1, 1),
                            IM_COL32_WHITE, rounding);
    break;
  case WebImages::State::Loading: {
    // The spinner is at most 24 and centred in the box; the cursor is restored so layout continues
    // after the button.
    const float s = std::min({size.x, size.y, 24.0f});
    const ImVec2 keep = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(pos.x + (size.x - s) / 2, pos.y + (size.y - s) / 2));
    spinner(s, current_style().weak_text);
    ImGui::SetCursorScreenPos(keep);
    break;
  }
  case WebImages::State::Failed:
    // A failed picture is a dark box crossed by two lines corner to corner.
    list->AddRectFilled(pos, end, u32(black_alpha(80)), rounding);
    list->AddLine(pos, end, u32(current_style().weak_text));
    list->AddLine(ImVec2(end.x, pos.y), ImVec2(pos.x, end.y), u32(current_style().weak_text));
    break;
  }
  return clicked;
}

void project_icon_tile(App &app, const std::optional<std::string> &icon_url, float side, std::string_view title,
                       Color color) {
  const float rounding = icon_corner_radius(side);
  // With an address the picture is fitted into the square, then the cursor is reset and a
  // full-size Dummy added, so the tile always takes side by side even when the fitted picture is
  // smaller.
  if (icon_url) {
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    web_image(app, *icon_url, ImVec2(side, side), rounding, false);
    ImGui::SetCursorScreenPos(pos);
    ImGui::Dummy(ImVec2(side, side));
    return;
  }
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  ImGui::Dummy(ImVec2(side, side));
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRectFilled(pos, ImVec2(pos.x + side, pos.y + side), u32(scaled_all(color, 0.35f)), rounding);
  const std::string letter = icon_letter(title);
  // The letter is 45% of the side, e.g. 34.2 on a 76 tile, centred by its measured extent.
  const float size = 0.45f * side;
  const ImVec2 extent = text_size(letter, size);
  draw_text(list, ImVec2(pos.x + (side - extent.x) / 2, pos.y + (side - extent.y) / 2), letter, size,
            Color{255, 255, 255, 255});
}

} // namespace ke::ui
