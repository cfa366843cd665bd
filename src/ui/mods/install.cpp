// Every control of the Mods page that starts an installation, and the three
// starters of the install jobs.
#include <imgui.h>

#include "i18n/i18n.hpp"
#include "mods/jobs.hpp"
#include "mods/modpack_job.hpp"
#include "ui/mods/mods.hpp"
#include "ui/profiles/form.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Green fill of the disabled installed button, distinct from the accent of the active install
// buttons.
constexpr Color kInstalledFill{60, 140, 90, 255};

// Label of one profile in the install menu: icon, name, then version and loader in brackets.
std::string profile_line(const Profile &p) {
  return p.icon + " " + p.name + "  (" + p.mc_version + " \u00B7 " + std::string(loader_name(p.loader)) + ")";
}

// Rounded 10, white strong text on the fill.
bool install_button(const std::string &text, Color fill, bool enabled) {
  // The style and font pushes are popped in reverse order after the button, so nothing leaks into
  // later widgets.
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10);
  ImGui::PushFont(font(current_style().button_size));
  bool clicked = filled_button(text, fill, enabled);
  ImGui::PopFont();
  ImGui::PopStyleVar();
  return clicked;
}

// Badge colour by letter: B amber, A red, any other letter green.
Color version_type_color(std::string_view letter) {
  if (letter == "B") return {235, 175, 60, 255};
  if (letter == "A") return {230, 90, 90, 255};
  return {90, 200, 120, 255};
}

} // namespace

// The job lambda captures by value the profile, version, API key, target world and kind, so the
// job keeps what was chosen at click time even if the page state changes while it runs.
void start_install_job(App &app, Profile profile, ModVersion version) {
  // The busy notice names the file and the profile it goes into.
  JobLink link = app.begin_busy_job(tr_with("mods.installing", {version.file_name, profile.name}));
  start_job(std::move(link),
            [profile = std::move(profile), version = std::move(version), key = app.settings.curseforge_api_key,
             world = app.mods.target_world, kind = app.mods.kind](const JobLink &job) mutable {
              install_job(std::move(profile), std::move(version), std::move(key), std::move(world), kind, job);
            });
}

// An empty profile means the job creates a new profile; the notice then names it with the
// translated new-profile text.
void start_new_profile_install_job(App &app, ProjectHit hit, std::optional<Profile> profile) {
  const std::string into = profile ? profile->name : tr("mods.new_profile");
  JobLink link = app.begin_busy_job(tr_with("mods.installing", {hit.title, into}));
  start_job(std::move(link), [hit = std::move(hit), profile = std::move(profile), key = app.settings.curseforge_api_key,
                              world = app.mods.target_world, kind = app.mods.kind](const JobLink &job) mutable {
    new_profile_install_job(hit.id, hit.title, std::move(key), std::move(profile), std::move(world), hit.source, kind,
                            job);
  });
}

// Unlike the other two starters this takes no profile, target world or kind from the page; the
// input carries id, key, title, version, icon and source.
void start_modpack_install_job(App &app, ProjectHit hit, std::optional<ModVersion> version) {
  JobLink link = app.begin_busy_job(tr_with("mods.installing_pack", {hit.title}));
  ModpackInstall input{hit.id,    app.settings.curseforge_api_key, hit.title, std::move(version), hit.icon_url,
                       hit.source};
  start_job(std::move(link),
            [input = std::move(input)](const JobLink &job) mutable { modpack_install_job(job, std::move(input)); });
}

void install_buttons(App &app, const ProjectHit &hit) {
  ModsPageState &mods = app.mods;
  const Color accent = opaque(app.settings.theme.accent);
  ImGui::PushID(hit.id.c_str());
  const std::string install = "\u2B07 " + tr("mods.install");
  // install_control picks one of four controls from the page state, the profiles and the project
  // id.
  switch (install_control(mods, app.profiles, hit.id)) {
  case InstallControl::Installed:
    // Drawn disabled, so its click result is ignored.
    install_button("\u2714 " + tr("mods.installed"), kInstalledFill, false);
    break;
  case InstallControl::PackDirect:
    // Active install buttons are disabled while app.busy is set.
    if (install_button(install, accent, !app.busy)) start_modpack_install_job(app, hit, std::nullopt);
    break;
  case InstallControl::TargetDirect: {
    // Dereferenced without a check, so this case relies on install_control returning it only when
    // target_profile names an existing profile.
    const Profile copy = *app.find_profile(*mods.target_profile);
    // Goes through start_new_profile_install_job with the target as the existing profile, so the
    // job is given the project rather than one chosen version.
    if (install_button(install, accent, !app.busy)) start_new_profile_install_job(app, hit, copy);
    hover_text(tr_with("mods.add_to", {copy.name}));
    break;
  }
  case InstallControl::ProfileMenu: {
    ImGui::PushFont(font(current_style().button_size));
    if (button("\u2B07 " + tr("mods.install") + " \u23F7")) ImGui::OpenPopup("profile-choice");
    ImGui::PopFont();
    // Two levels of optional: an empty outer means nothing was picked this frame, an empty inner
    // means a new profile was asked for.
    std::optional<std::optional<Profile>> chosen;
    if (ImGui::BeginPopup("profile-choice")) {
      label_weak(tr("mods.add_to_profile"));
      // Only the profiles eligible_profiles keeps for the current kind are offered.
      for (const Profile &p : eligible_profiles(app.profiles, mods.kind)) {
        ImGui::PushID(p.id.c_str());
        if (button(profile_line(p))) {
          chosen = p;
          ImGui::CloseCurrentPopup();
        }
        ImGui::PopID();
      }
      // A new profile can be asked for only while browsing mods.
      if (mods.kind == ContentKind::Mod) {
        ImGui::Separator();
        if (button("\u2795 " + tr("mods.new_profile"))) {
          chosen = std::optional<Profile>();
          ImGui::CloseCurrentPopup();
        }
      }
      ImGui::EndPopup();
    }
    // The job starts after EndPopup, with the pick moved in.
    if (chosen) start_new_profile_install_job(app, hit, std::move(*chosen));
    break;
  }
  }
  ImGui::PopID();
}

// Fills rows of a table the caller has already begun with six columns; the first row is the
// header.
void project_versions_table(const std::vector<ModVersion> &versions, App &app, const ProjectHit &hit,
                            const std::optional<Profile> &target) {
  const ThemeStyle &style = current_style();
  // Empty keys mark the badge and action columns, whose headers get an empty label instead of a
  // translation.
  const char *headers[] = {"", "mods.col_version", "mods.col_game", "mods.col_loaders", "mods.col_date", ""};
  ImGui::TableNextRow();
  for (const char *key : headers) {
    ImGui::TableNextColumn();
    label(*key ? tr(key) : std::string(), 12, style.weak_text);
  }
  // At most 80 versions are drawn; e.g. 200 versions give 80 rows.
  const std::size_t shown = std::min<std::size_t>(versions.size(), 80);
  for (std::size_t i = 0; i < shown; ++i) {
    const ModVersion &v = versions[i];
    ImGui::PushID(static_cast<int>(i));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    const std::string_view letter = version_type_letter(v.version_type);
    const Color color = version_type_color(letter);
    // The badge fill is the letter colour at a quarter, rounded to nearest, with alpha 64; e.g.
    // amber 235,175,60 gives 59,44,15.
    badge(letter,
          Color{static_cast<std::uint8_t>(color.r * 0.25f + 0.5f), static_cast<std::uint8_t>(color.g * 0.25f + 0.5f),
                static_cast<std::uint8_t>(color.b * 0.25f + 0.5f), 64},
          color);
    ImGui::TableNextColumn();
    label_strong(v.version_number);
    ImGui::TableNextColumn();
    label(game_versions_cell(v.game_versions));
    ImGui::TableNextColumn();
    std::string loaders;
    // Joins the loaders with commas, adding the separator only after the first.
    for (const std::string &l : v.loaders) loaders += (loaders.empty() ? "" : ", ") + l;
    label(loaders);
    ImGui::TableNextColumn();
    label(relative_date_text(v.date), style.body_size, style.weak_text);
    ImGui::TableNextColumn();
    // Modpack rows install that version as a pack; other kinds install into the target when there
    // is one, and without a target the cell gets an empty label so the column is still filled.
    if (app.mods.kind == ContentKind::Modpack) {
      if (filled_button(tr("mods.install_pack"), std::nullopt, !app.busy)) start_modpack_install_job(app, hit, v);
    } else if (target) {
      if (filled_button("\u2B07 " + tr("mods.install"), std::nullopt, !app.busy)) start_install_job(app, *target, v);
    } else {
      label("");
    }
    ImGui::PopID();
  }
}

} // namespace ke::ui
