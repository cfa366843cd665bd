// The selected profile's installed content in four tabs: mods (switched on and
// off), shader packs, resource packs and data packs of a chosen world.
#include <imgui.h>

#include <filesystem>
#include <map>

#include "i18n/i18n.hpp"
#include "platform/opener.hpp"
#include "profiles/content.hpp"
#include "profiles/play.hpp"
#include "ui/profiles/editor.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Tabs are held as bytes, so Mod is converted once for comparison with tab.
constexpr auto kMod = static_cast<std::uint8_t>(ContentKind::Mod);

// The world each profile last chose for data packs, for this run.
std::map<std::string, std::string> &chosen_worlds() {
  // Keyed by profile id and holding the world's name. It lives only in memory.
  static std::map<std::string, std::string> worlds;
  return worlds;
}

// A delete button at the right end of the row.
bool delete_button() {
  const std::string text = prepare_text("\U0001F5D1");
  // The button width is the glyph width plus frame padding. The max with the cursor keeps it from
  // sliding left over the row's label.
  const float w = ImGui::CalcTextSize(text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - w));
  bool clicked = ImGui::Button(text.c_str());
  hover_text(tr("common.delete"));
  return clicked;
}

void mod_rows(const Profile &profile) {
  // Vanilla profiles get a message instead of a listing.
  if (profile.loader == Loader::Vanilla) {
    label(tr("profiles.vanilla_no_mods"));
    return;
  }
  // The folder is read again on every call, so a switch or delete shows in the next frame's
  // listing.
  const std::vector<ContentFile> mods = list_profile_mods(profile);
  if (mods.empty()) label(tr("profiles.no_mods"));
  for (const ContentFile &mod : mods) {
    ImGui::PushID(mod.file_name.c_str());
    bool enabled = mod.enabled;
    // A failed switch shows in the next frame's listing.
    if (checkbox("##enabled", &enabled)) (void)toggle_mod_enabled(mod);
    ImGui::SameLine();
    label(without_disabled_suffix(mod.file_name));
    if (delete_button()) {
      std::error_code ec;
      // The error is kept in ec and ignored. A file that could not be removed simply stays in the
      // list.
      std::filesystem::remove(mod.path, ec);
    }
    ImGui::PopID();
  }
}

// The world of the data pack tab; none when the profile has no world.
std::optional<std::string> world_choice_row(const Profile &profile) {
  const std::vector<std::string> worlds = list_worlds(profile);
  if (worlds.empty()) {
    label(tr("mods.no_worlds"));
    return std::nullopt;
  }
  std::string &stored = chosen_worlds()[profile.id];
  std::string chosen = std::ranges::find(worlds, stored) != worlds.end() ? stored : worlds.front();
  ImGui::AlignTextToFramePadding();
  label(tr("mods.world"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(260);
  if (ImGui::BeginCombo("##profile-world-combo", chosen.c_str())) {
    for (const std::string &world : worlds)
      if (ImGui::Selectable(world.c_str(), world == chosen)) chosen = world;
    ImGui::EndCombo();
  }
  stored = chosen;
  return chosen;
}

void content_rows(const Profile &profile, ContentKind kind) {
  std::optional<std::string> world;
  // Data packs live inside a world, so without one nothing else is drawn.
  if (kind == ContentKind::DataPack) {
    world = world_choice_row(profile);
    if (!world) return;
  }
  auto folder = content_folder(profile, kind, world);
  // No folder for this kind means no rows and no open-folder button.
  if (!folder) return;
  if (kind == ContentKind::Shader) label(tr("profiles.shader_hint"), 12);
  const std::vector<ContentFile> entries = list_content_files(*folder);
  if (entries.empty()) label(tr("profiles.no_content"));
  for (const ContentFile &entry : entries) {
    ImGui::PushID(entry.file_name.c_str());
    ImGui::AlignTextToFramePadding();
    label(entry.file_name);
    // The result of the delete is discarded; the next listing shows what remains.
    if (delete_button()) (void)delete_content_entry(entry.path);
    ImGui::PopID();
  }
  if (button("\U0001F4C2 " + tr("profiles.open_folder"))) {
    std::error_code ec;
    // The folder is created first, so the opener has a path to show even before anything was
    // installed. Failures are ignored.
    std::filesystem::create_directories(*folder, ec);
    (void)platform::open_path(*folder);
  }
}

} // namespace

void profile_content_tabs(App &app, const Profile &profile, std::uint8_t &tab, ContentRequests &requests) {
  const Color accent = opaque(app.settings.theme.accent);
  // The tab values shown are passed as bytes. The tab byte written back by the strip is what the
  // other calls below compare with kMod.
  const std::vector<TabItem> tabs = content_kind_labels({0, 2, 3, 4});
  show_tab_strip(tabs, tab, accent);
  const bool modded = profile.loader != Loader::Vanilla;
  const std::string add = "\u2795 " + tr("profiles.add_content");
  const std::string fix = "\U0001F527 " + tr("autofix.button");
  const float pad = 2 * ImGui::GetStyle().FramePadding.x, gap = ImGui::GetStyle().ItemSpacing.x;
  // The width sums each button's text at 14.5 plus padding, and the gap when autofix shows, so the
  // group ends at the right edge.
  float width = text_size(add, 14.5f).x + pad;
  const bool show_fix = tab == kMod && modded;
  if (show_fix) width += gap + text_size(fix, 14.5f).x + pad;
  ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - width));
  if (show_fix) {
    // Autofix is disabled while the app is busy or a game of this profile runs. The request is
    // only flagged here for the caller.
    begin_disabled(app.busy || profile_game_running(app.running_games, profile.id));
    if (button(fix)) requests.autofix = true;
    end_disabled();
    hover_text(tr("autofix.button_hint"));
    ImGui::SameLine();
  }
  // Adding mods is disabled for a vanilla profile. Other kinds can still be added.
  begin_disabled(tab == kMod && !modded);
  if (button(add)) requests.add_content = tab;
  end_disabled();
}

void profile_content(const Profile &profile, std::uint8_t tab) {
  // A zero-high dummy as wide as the region gives the content that full width.
  ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
  // Any tab other than Mod is read back as a ContentKind for the generic listing.
  if (tab == kMod)
    mod_rows(profile);
  else
    content_rows(profile, static_cast<ContentKind>(tab));
}

} // namespace ke::ui
