// The detail view of one project: header card, then the description, versions
// and gallery tabs.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

#include "i18n/i18n.hpp"
#include "mods/display.hpp"
#include "mods/jobs.hpp"
#include "platform/opener.hpp"
#include "ui/mods/mods.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Its pictures' textures are kept no larger than this.
constexpr float kMaxImageWidth = kMaxDrawnWebImageSide;

// Detail cards get a faint 1-pixel white border and the full width of the row.
FrameStyle card_frame(Color panel) {
  FrameStyle style = frame_style(panel, 16, 14);
  style.stroke_width = 1;
  style.stroke = white_alpha(10);
  style.full_width = true;
  return style;
}

// Outside addresses reach the desktop only as web addresses; a failure is ignored.
void open_address(const std::string &address) { (void)platform::open_browser_address(address); }

// The click and hover checks read the label just drawn, and hovering switches to the hand cursor.
bool link_text(const std::string &text, const std::string &id) {
  ImGui::PushID(id.c_str());
  label(text, current_style().body_size, current_style().hyperlink);
  const bool clicked = ImGui::IsItemClicked();
  if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  ImGui::PopID();
  return clicked;
}

void project_header_card(App &app, const ProjectHit &hit, Color accent, Color panel, Color text) {
  begin_frame(card_frame(panel));
  project_icon_tile(app, hit.icon_url, 110, hit.title, accent);
  // Adds 6 pixels beyond the usual spacing between the icon and the text column.
  ImGui::SameLine(0, 6 + ImGui::GetStyle().ItemSpacing.x);
  ImGui::BeginGroup();
  ImGui::PushTextWrapPos(0);
  label_strong(hit.title, 28);
  label_weak(tr("mods.by") + " " + hit.author + " \u00B7 " +
             (hit.source == CatalogSource::Modrinth ? "Modrinth" : "CurseForge"));
  label_wrapped(hit.description, 14.5f);
  ImGui::PopTextWrapPos();
  // The project page may not be loaded yet. The license badge and the extra links are drawn only
  // once it is in the cache.
  const auto page = app.mods.project_page_cache.find(hit.id);
  const bool loaded = page != app.mods.project_page_cache.end();
  label_strong("\u2B07 " + compact_count(hit.downloads));
  ImGui::SameLine();
  label("\u2665 " + compact_count(hit.follows));
  ImGui::SameLine();
  label_weak("\U0001F553 " + relative_date_text(hit.date_modified));
  if (loaded && !page->second.license.empty()) {
    ImGui::SameLine();
    // The license width plus 16 is passed to wrap_before as the room the badge takes.
    wrap_before(text_size(page->second.license, 14.5f).x + 16);
    badge(page->second.license, white_alpha(12), text);
  }
  install_buttons(app, hit);
  ImGui::SameLine();
  if (button("\U0001F310 " + tr("mods.website"))) open_address(hit.website_url);
  if (loaded) {
    const auto &links = page->second.links;
    for (std::size_t i = 0; i < links.size(); ++i) {
      ImGui::SameLine();
      wrap_before(text_size(links[i].first, 14.5f).x);
      // Each link gets its own ID from its index ("link0", "link1", …), so links with the same
      // text stay distinct.
      if (link_text(links[i].first, "link" + std::to_string(i))) open_address(links[i].second);
    }
  }
  ImGui::EndGroup();
  end_frame();
}

void spans_row(const std::vector<MdSpan> &spans, float size) {
  const ThemeStyle &style = current_style();
  ImGui::PushTextWrapPos(0);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    const MdSpan &span = spans[i];
    // Spans after the first follow with no spacing, so a paragraph's styled pieces read as one run
    // of text.
    if (i > 0) ImGui::SameLine(0, 0);
    std::optional<Color> color;
    // Link colour takes precedence over strong, and strong over code. Plain spans pass no colour,
    // so label_wrapped uses its default.
    if (span.link)
      color = style.hyperlink;
    else if (span.strong)
      color = style.strong_text;
    else if (span.code)
      color = style.weak_text;
    // Wrapped pieces keep their own line breaks; a link is one clickable piece.
    if (span.code) ImGui::PushFont(mono_font(size));
    label_wrapped(span.text, size, color);
    if (span.code) ImGui::PopFont();
    if (span.link) {
      if (ImGui::IsItemHovered()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        hover_text(*span.link);
      }
      // Clicking a link span opens its address, and hovering it shows the address.
      if (ImGui::IsItemClicked()) open_address(*span.link);
    }
  }
  ImGui::PopTextWrapPos();
}

void project_description_view(App &app, const std::string &project_id, const ProjectPage &page) {
  // The parsed document is fetched from the cache by project id, so the description is not parsed
  // again every frame.
  const MarkdownDoc &doc = app.mods.markdown_cache.get(project_id, page.body);
  for (std::size_t i = 0; i < doc.blocks.size(); ++i) {
    const MdBlock &block = doc.blocks[i];
    ImGui::PushID(static_cast<int>(i));
    switch (block.kind) {
    case MdBlockKind::Heading: {
      static constexpr float kSizes[] = {28, 22, 18, 16, 15, 14.5f};
      // The level is clamped to 1–6: level 1 gets 28, level 6 gets 14.5, and an out-of-range level
      // such as 9 also gets 14.5.
      spans_row(block.spans, kSizes[std::clamp(block.level, 1, 6) - 1]);
      break;
    }
    case MdBlockKind::Paragraph:
      spans_row(block.spans, 14.5f);
      break;
    case MdBlockKind::Quote:
      ImGui::Indent(12);
      spans_row(block.spans, 14.5f);
      ImGui::Unindent(12);
      break;
    case MdBlockKind::ListItem: {
      // Four blanks of indentation per level.
      const float indent = text_size("    ", 14.5f).x * std::max(block.level, 1);
      ImGui::Indent(indent);
      label(block.mark);
      ImGui::SameLine();
      spans_row(block.spans, 14.5f);
      ImGui::Unindent(indent);
      break;
    }
    case MdBlockKind::Code:
      begin_frame(frame_style(black_alpha(60), 8, 6));
      for (const MdSpan &span : block.spans) {
        // Code spans are drawn in the monospaced 12 font, each as one unwrapped line.
        ImGui::PushFont(mono_font(12));
        ImGui::TextUnformatted(span.text.c_str());
        ImGui::PopFont();
      }
      end_frame();
      break;
    case MdBlockKind::Rule:
      ImGui::Separator();
      break;
    case MdBlockKind::Image: {
      // The image is no wider than kMaxImageWidth or the item width, in a box three quarters as
      // tall as it is wide.
      const float w = std::min(kMaxImageWidth, ImGui::CalcItemWidth());
      web_image(app, block.image, ImVec2(w, w * 0.75f), 0, false, false);
      if (!block.alt.empty()) hover_text(block.alt);
      break;
    }
    case MdBlockKind::TableRow: {
      std::string row;
      // The separator is added only once the row has text, so an empty leading cell adds none.
      for (const std::string &cell : block.cells) row += (row.empty() ? "" : "  |  ") + cell;
      if (block.header)
        label_strong(row);
      else
        label_wrapped(row, 14.5f);
      break;
    }
    }
    ImGui::PopID();
  }
}

// A horizontally scrolled table needs its height: the header and up to 80 rows.
float table_height(std::size_t rows, bool buttons) {
  // Rows holding buttons use the frame height, other rows the text line height; both add 8. For
  // example, 10 rows at 30 give 11 × 30 plus the scrollbar size plus 4, and 200 rows are counted
  // as 80.
  const float row = (buttons ? ImGui::GetFrameHeight() : ImGui::GetTextLineHeight()) + 8;
  return static_cast<float>(std::min<std::size_t>(rows, 80) + 1) * row + ImGui::GetStyle().ScrollbarSize + 4;
}

void versions_tab(App &app, const ProjectHit &hit, Color panel) {
  ModsPageState &mods = app.mods;
  std::optional<Profile> target;
  // target is the chosen install profile, and only when it is still found among the profiles.
  if (mods.target_profile)
    if (const Profile *p = app.find_profile(*mods.target_profile)) target = *p;
  // Modpacks get no compatibility checkbox; other content asks for a target profile first.
  if (mods.kind != ContentKind::Modpack) {
    if (!target) {
      label_weak(tr("mods.pick_target_first"));
    } else {
      bool only = mods.only_compatible;
      const std::string text =
          tr_with("mods.only_compatible", {target->name, target->mc_version, std::string(loader_name(target->loader))});
      if (checkbox(text, &only)) set_only_compatible(mods, hit.id, only);
    }
  }
  const std::string key = versions_cache_key(mods, hit.id);
  auto entry = mods.project_versions_cache.find(key);
  // Each key is requested once: the empty entry added before the job starts marks it as pending.
  // Keys in failed_versions_keys are not asked for again until the tab is chosen anew.
  if (entry == mods.project_versions_cache.end() && !mods.failed_versions_keys.contains(key)) {
    entry = mods.project_versions_cache.emplace(key, VersionsEntry{}).first;
    std::optional<Profile> filter =
        mods.kind != ContentKind::Modpack && mods.only_compatible && target ? target : std::nullopt;
    start_job(app.job_link(),
              [source = hit.source, kind = mods.kind, id = hit.id, curseforge_key = app.settings.curseforge_api_key,
               key, filter = std::move(filter)](const JobLink &link) {
                project_versions_job(source, kind, id, curseforge_key, key, filter, link);
              });
  }
  // An entry that exists but has not been received yet shows the spinner. A failed key has no
  // entry, so it shows an empty table.
  const bool received = entry != mods.project_versions_cache.end() && entry->second.received;
  // The static empty vector gives the reference something to bind to when there is no entry.
  static const std::vector<ModVersion> kNoVersions;
  const std::vector<ModVersion> &versions =
      entry == mods.project_versions_cache.end() ? kNoVersions : entry->second.versions;
  if (entry != mods.project_versions_cache.end() && !received) {
    spinner(current_style().interact_height, current_style().weak_text);
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    label_weak(tr("mods.loading_versions"));
  } else if (received && versions.empty()) {
    label_weak(tr("mods.no_versions"));
  }
  begin_frame(card_frame(panel));
  // Rows striped faintly, so that the theme's text stays readable on both.
  ImGui::PushStyleColor(ImGuiCol_TableRowBg, 0);
  ImGui::PushStyleColor(ImGuiCol_TableRowBgAlt, u32(white_alpha(6)));
  // Cell spacing 14 across and 8 down.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(7, 4));
  const bool table =
      ImGui::BeginTable("versions", 6, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollX,
                        ImVec2(ImGui::CalcItemWidth(),
                               table_height(versions.size(), mods.kind == ContentKind::Modpack || target.has_value())));
  // EndTable is called only when BeginTable returned true, while the style pushes are popped in
  // every case.
  if (table) {
    project_versions_table(versions, app, hit, target);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  ImGui::PopStyleColor(2);
  end_frame();
}

void gallery_tab(App &app, const ProjectHit &hit) {
  const auto page = app.mods.project_page_cache.find(hit.id);
  // The gallery comes with the project page, so the spinner shows until that page is cached.
  if (page == app.mods.project_page_cache.end()) {
    spinner(current_style().interact_height, current_style().weak_text);
    return;
  }
  if (page->second.gallery.empty()) {
    label_weak(tr("mods.no_gallery"));
    return;
  }
  const std::vector<std::string> &gallery = page->second.gallery;
  for (std::size_t i = 0; i < gallery.size(); ++i) {
    if (i > 0) {
      ImGui::SameLine();
      wrap_before(320);
    }
    // Each picture is 320 by 180 with rounded corners, wrapping to a new line when the next one
    // does not fit. Clicking a picture opens its address.
    if (web_image(app, gallery[i], ImVec2(320, 180), 10, true)) open_address(gallery[i]);
  }
}

} // namespace

void project_detail_page(App &app, const ProjectHit &hit) {
  ModsPageState &mods = app.mods;
  const Theme &theme = app.settings.theme;
  const Color accent = opaque(theme.accent), panel = opaque(theme.panel), text = opaque(theme.text);
  // Going back clears the open project and returns at once, so nothing else of the detail view is
  // drawn this frame.
  if (button("\u2039  " + tr("mods.back"))) {
    mods.open_project.reset();
    return;
  }
  // ItemSpacing.y is subtracted so the gaps come out at 6, 10 and 8 pixels.
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  project_header_card(app, hit, accent, panel, text);
  ImGui::Dummy(ImVec2(0, 10 - ImGui::GetStyle().ItemSpacing.y));
  begin_frame(frame_style(black_alpha(60), 3, 10));
  // The tab enum goes through its numeric value (0, 1, 2) to match the ids the strip uses.
  auto tab = static_cast<std::uint8_t>(mods.detail_tab);
  bool changed = false;
  tab_strip({{0, tr("mods.tab_description")}, {1, tr("mods.tab_versions")}, {2, tr("mods.tab_gallery")}}, tab, accent,
            changed);
  end_frame();
  if (changed) {
    mods.detail_tab = static_cast<DetailTab>(tab);
    // Opening the versions tab anew asks again for lists that failed.
    mods.failed_versions_keys.clear();
  }
  ImGui::Dummy(ImVec2(0, 8 - ImGui::GetStyle().ItemSpacing.y));
  switch (mods.detail_tab) {
  case DetailTab::Description: {
    const auto page = mods.project_page_cache.find(hit.id);
    if (page == mods.project_page_cache.end()) {
      spinner(current_style().interact_height, current_style().weak_text);
    } else {
      begin_frame(card_frame(panel));
      project_description_view(app, hit.id, page->second);
      end_frame();
    }
    break;
  }
  case DetailTab::Versions:
    versions_tab(app, hit, panel);
    break;
  case DetailTab::Gallery:
    gallery_tab(app, hit);
    break;
  }
}

} // namespace ke::ui
