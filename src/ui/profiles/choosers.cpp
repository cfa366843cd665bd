// The game-version, loader and loader-version choosers of the new-profile
// window and the profile editor.
#include <algorithm>
#include <imgui.h>

#include "app/job.hpp"
#include "game/loaders/loaders.hpp"
#include "i18n/i18n.hpp"
#include "profiles/choice.hpp"
#include "ui/profiles/profiles.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/lookup_jobs.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Whether the version lists also hold snapshots: one switch for every chooser,
// off at start, for this run only.
bool show_snapshots = false;

// The "##" prefix gives ImGui an id with no visible label.
std::string hidden_label(const char *id) { return std::string("##") + id; }

} // namespace

// The checkbox square (the frame height), the inner spacing and the label width at size 14.5,
// matching what the checkbox draws.
float snapshots_switch_width() {
  const ImGuiStyle &style = ImGui::GetStyle();
  return ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + text_size(tr("profiles.snapshots"), 14.5f).x;
}

// Returns true whenever a choice is clicked, even the current one. Toggling the snapshots switch
// is not reported as a change. It only alters the list built on the next call, for every chooser
// at once.
bool game_version_combo(App &app, const char *id, std::string &version, float width) {
  const std::vector<std::string> choices = version_choices(app.game_versions, show_snapshots);
  bool changed = false;
  ImGui::SetNextItemWidth(width);
  if (ImGui::BeginCombo(hidden_label(id).c_str(), prepare_text(version).c_str())) {
    for (const std::string &choice : choices) {
      // The choice pushed as an id keeps items distinct even if two labels render the same.
      ImGui::PushID(choice.c_str());
      if (ImGui::Selectable(prepare_text(version_label(choice)).c_str(), choice == version)) {
        version = choice;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::SameLine();
  checkbox(tr("profiles.snapshots"), &show_snapshots);
  return changed;
}

// Each loader is a selectable sized to its name. A click counts only when the loader is available
// for the game version and differs from the current one, so a disabled or already chosen loader
// never reports a change.
bool loader_row(const std::string &game_version, Loader &loader) {
  bool changed = false;
  for (Loader candidate : kLoaders) {
    const std::string name(loader_name(candidate));
    const bool available = loader_available(candidate, game_version);
    begin_disabled(!available);
    ImVec2 size = ImGui::CalcTextSize(name.c_str());
    if (ImGui::Selectable(name.c_str(), candidate == loader, 0, size) && available && candidate != loader) {
      loader = candidate;
      changed = true;
    }
    end_disabled();
    // Disabled items report no hover without this flag, and the tooltip giving the reason would
    // never show.
    if (!available && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
      ImGui::SetTooltip("%s", prepare_text(tr_with("profiles.loader_unsupported", {name, game_version})).c_str());
    ImGui::SameLine();
  }
  ImGui::NewLine();
  return changed;
}

bool loader_version_combo(App &app, const char *id, Loader loader, const std::string &game_version,
                          std::string &loader_version, float width) {
  // Vanilla has no loader versions, so nothing is drawn and there is no change.
  if (loader == Loader::Vanilla) return false;
  const auto key = std::pair{loader, game_version};
  if (!app.loader_versions_cache.contains(key)) {
    // The empty entry marks the request as sent, so each pair is asked once per
    // run.
    app.loader_versions_cache[key] = {};
    start_loader_versions_job(app, loader, game_version);
  }
  // Copied out of the cache so the list stays whole while the combo is drawn.
  const std::vector<std::string> versions = app.loader_versions_cache[key];
  const std::string latest = tr("profiles.latest");
  bool changed = false;
  ImGui::SetNextItemWidth(width);
  // An empty loader_version stands for "latest". Choosing that entry clears the string.
  if (ImGui::BeginCombo(hidden_label(id).c_str(),
                        prepare_text(loader_version.empty() ? latest : loader_version).c_str())) {
    if (ImGui::Selectable(prepare_text(latest).c_str(), loader_version.empty())) {
      loader_version.clear();
      changed = true;
    }
    for (const std::string &v : versions) {
      ImGui::PushID(v.c_str());
      if (ImGui::Selectable(v.c_str(), v == loader_version)) {
        loader_version = v;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  // An empty list looks the same whether the job is still running or returned nothing, since the
  // placeholder is an empty list too.
  if (versions.empty()) {
    // Under the combo, wrapped to its width: a long translation is never cut.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + std::max(width, 200.0f));
    label_weak(tr("profiles.loading_or_unsupported"));
    ImGui::PopTextWrapPos();
  }
  return changed;
}

} // namespace ke::ui
