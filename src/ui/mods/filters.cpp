// The filter column of the Mods page and the catalogue switch of its header.
#include <imgui.h>

#include <algorithm>

#include "i18n/i18n.hpp"
#include "profiles/content.hpp"
#include "profiles/play.hpp"
#include "ui/mods/mods.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Section headings are given as translation keys and shown as strong labels, so each call site
// passes only the key.
void section_title(std::string_view key) { label_strong(tr(key)); }
// Hints are wrapped at size 12 in the theme's weak text colour, so they read as secondary to the
// controls around them.
void hint_line(std::string_view text) { label_wrapped(text, 12, current_style().weak_text); }

// Target, world and the reload button; returns whether the target exists.
void target_section(App &app, bool &changed) {
  ModsPageState &mods = app.mods;
  // The target is captured before any control can change it, so the comparison further down can
  // tell whether this frame's combo picked another profile or cleared it.
  const std::optional<std::string> before = mods.target_profile;
  section_title("mods.target");
  // A stored id with no matching profile resolves to null, so the combo then shows the no-target
  // text even though target_profile still holds a value.
  const Profile *target = mods.target_profile ? app.find_profile(*mods.target_profile) : nullptr;
  const std::string closed = target ? target->icon + " " + target->name : tr("mods.no_target");
  if (ImGui::BeginCombo("##mod-target", prepare_text(closed).c_str())) {
    if (ImGui::Selectable(tr("mods.no_target").c_str(), !target)) mods.target_profile.reset();
    for (const Profile &p : app.profiles) {
      // While browsing mods, vanilla profiles are left out of the list; for every other kind all
      // profiles are offered.
      if (mods.kind == ContentKind::Mod && p.loader == Loader::Vanilla) continue;
      // Pushing the profile id keeps the Selectable ids distinct when two profiles show the same
      // label text.
      ImGui::PushID(p.id.c_str());
      const std::string entry =
          p.icon + " " + p.name + " (" + p.mc_version + " \u00B7 " + std::string(loader_name(p.loader)) + ")";
      if (ImGui::Selectable(prepare_text(entry).c_str(), target && target->id == p.id)) mods.target_profile = p.id;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  hand_cursor_on_hover();
  // Looked up again because a selection inside the combo may have changed or cleared the target
  // during this frame.
  target = mods.target_profile ? app.find_profile(*mods.target_profile) : nullptr;
  if (target) {
    const Profile copy = *target;
    hint_line(copy.mc_version + " \u00B7 " + std::string(loader_name(copy.loader)));
    // The reload button appears only when shows_reload_button agrees, given the profile, whether
    // its game is running now and the close-on-launch setting.
    if (shows_reload_button(copy, profile_game_running(app.running_games, copy.id), app.settings.close_on_launch)) {
      if (button(tr("mods.reload_ingame"))) {
        // Success and failure each post a notice; nothing else on the page changes when the
        // request is written.
        if (write_reload_request(copy))
          app.info_notice(tr("mods.reload_sent"));
        else
          app.error_notice(tr("mods.reload_failed"));
      }
      hover_text(tr("mods.reload_ingame_hint"));
    }
    if (button(tr("mods.open_profile"))) {
      // Opening the profile selects it and switches page; the Mods state, target included, is left
      // as it is.
      app.selected_profile = copy.id;
      app.page = Page::Profiles;
    }
  }
  // A new target drops the version lists cached for the old one, goes back to the first result
  // page and forgets the world, which belonged to the old profile; changed makes the caller search
  // again.
  if (mods.target_profile != before) {
    mods.project_versions_cache.clear();
    mods.result_page = 0;
    mods.target_world.reset();
    changed = true;
  }
  if (mods.kind == ContentKind::DataPack && target) {
    section_title("mods.world");
    const std::vector<std::string> worlds = list_worlds(*target);
    if (worlds.empty()) {
      hint_line(tr("mods.no_worlds"));
    } else {
      // A missing or stale world falls back to the first listed one, so the combo always has a
      // value; e.g. worlds {A, B} with target_world C becomes A. This fallback does not set
      // changed.
      if (!mods.target_world || std::ranges::find(worlds, *mods.target_world) == worlds.end())
        mods.target_world = worlds.front();
      // The step above has just given target_world a value whenever the list is non-empty, so this
      // dereference always has one.
      if (ImGui::BeginCombo("##mod-world", mods.target_world->c_str())) {
        for (const std::string &w : worlds)
          if (ImGui::Selectable(w.c_str(), w == *mods.target_world)) mods.target_world = w;
        ImGui::EndCombo();
      }
      hand_cursor_on_hover();
    }
  }
  if (mods.kind == ContentKind::Shader) hint_line(tr("profiles.shader_hint"));
}

void loader_section(ModsPageState &mods, bool &changed) {
  section_title("mods.filter_loader");
  const std::optional<Loader> before = mods.loader_filter;
  // The first choice maps to nullopt, meaning no loader restriction; its radio is on while
  // loader_filter is empty, since an empty optional compares equal to nullopt.
  const std::pair<std::string, std::optional<Loader>> choices[] = {{tr("mods.any"), std::nullopt},
                                                                   {"Fabric", Loader::Fabric},
                                                                   {"Forge", Loader::Forge},
                                                                   {"NeoForge", Loader::NeoForge}};
  for (const auto &[text, value] : choices) {
    if (radio_button(text, mods.loader_filter == value)) mods.loader_filter = value;
  }
  if (mods.loader_filter != before) changed = true;
  // Leaves 4 pixels below the radios once the item spacing ImGui adds anyway is subtracted.
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
}

void version_section(App &app, bool &changed) {
  ModsPageState &mods = app.mods;
  section_title("mods.filter_version");
  const std::optional<std::string> before = mods.game_version_filter;
  const std::string closed = mods.game_version_filter.value_or(tr("mods.any"));
  // Caps the drop-down at 300 pixels tall with no width limit; with HeightLargest the long version
  // list scrolls inside that height.
  ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, 300));
  if (ImGui::BeginCombo("##mod-version", closed.c_str(), ImGuiComboFlags_HeightLargest)) {
    if (ImGui::Selectable(tr("mods.any").c_str(), !mods.game_version_filter)) mods.game_version_filter.reset();
    // Only the entries release_version_list returns from App's game version list are offered.
    for (const std::string &id : release_version_list(app.game_versions))
      if (ImGui::Selectable(id.c_str(), mods.game_version_filter == id)) mods.game_version_filter = id;
    ImGui::EndCombo();
  }
  hand_cursor_on_hover();
  if (mods.game_version_filter != before) changed = true;
  frame_separator();
}

void categories_section(ModsPageState &mods, bool &changed) {
  section_title("mods.categories");
  // Categories are cached per catalogue and kind pair; a pair not yet loaded shows a dash and no
  // checkboxes, never another pair's categories.
  auto it = mods.category_cache.find({mods.source, mods.kind});
  const std::vector<Category> categories = it == mods.category_cache.end() ? std::vector<Category>{} : it->second;
  if (categories.empty()) label_weak("\u2013");
  for (const Category &c : categories) {
    // The tick state is rebuilt from selected_categories on every frame; the checkbox only reports
    // the click, and toggle_category applies it to the list.
    bool ticked = std::ranges::find(mods.selected_categories, c.id) != mods.selected_categories.end();
    ImGui::PushID(c.id.c_str());
    if (checkbox(c.label, &ticked)) {
      toggle_category(mods, c.id, ticked);
      changed = true;
    }
    ImGui::PopID();
  }
  // The clear button is submitted only while something is ticked, because && skips the button call
  // otherwise.
  if (!mods.selected_categories.empty() && button(tr("mods.clear_filters"))) {
    mods.selected_categories.clear();
    changed = true;
  }
}

} // namespace

// Each section only ever sets changed when its filter moved; the caller then resets the page and
// searches once.
void mods_filter_bar(App &app, bool &changed) {
  ModsPageState &mods = app.mods;
  // Whether the target section shows is decided on the state as it stood before this frame's
  // edits.
  if (filter_sections(mods).target) {
    target_section(app, changed);
    frame_separator();
  }
  // Read after the target section: a target chosen this frame already decides.
  const FilterSections sections = filter_sections(mods);
  if (sections.loader) loader_section(mods, changed);
  if (sections.game_version) version_section(app, changed);
  // Categories are drawn for every state, with a dash when none are loaded.
  categories_section(mods, changed);
}

void source_switch(App &app, Color accent) {
  ModsPageState &mods = app.mods;
  begin_frame(frame_style(black_alpha(60), 3, 10));
  // The catalogue travels through tab_strip as a byte; the tab ids below are the same enum values
  // cast the same way, so the cast back on a change is exact.
  auto selected = static_cast<std::uint8_t>(mods.source);
  bool changed = false;
  tab_strip({{static_cast<std::uint8_t>(CatalogSource::CurseForge), "CurseForge"},
             {static_cast<std::uint8_t>(CatalogSource::Modrinth), "Modrinth"}},
            selected, accent, changed);
  end_frame();
  // Nothing in the page state is touched unless a different tab was clicked.
  if (!changed) return;
  mods.source = static_cast<CatalogSource>(selected);
  mods.result_page = 0;
  // Category ids belong to one catalogue, so the selection is cleared before the other catalogue
  // is searched from its first page.
  mods.selected_categories.clear();
  start_mods_search(app);
}

} // namespace ke::ui
