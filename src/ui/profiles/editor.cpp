// The profile editor: the picture column and the form of the selected profile's
// working copy, with its play, open-folder and delete buttons.
#include <algorithm>
#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "game/launch/companion.hpp"
#include "i18n/i18n.hpp"
#include "platform/dialogs/dialogs.hpp"
#include "platform/opener.hpp"
#include "profiles/pictures.hpp"
#include "profiles/settings_rules.hpp"
#include "ui/play/play.hpp"
#include "ui/profiles/editor.hpp"
#include "ui/profiles/form.hpp"
#include "ui/profiles/profiles.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// The widest a field of the form gets: 280 (the version combo 320), narrower
// when the card is narrow, so that the form fits the smallest window.
float field_width = 280;

// Sets field_width from the room the form has: the label column, the cell padding
// and the snapshot switch beside the version combo come off it.
void fit_form_fields(float room) {
  // The widest label sets the label column: every form label is translated and measured at the
  // 14.5 size, and the largest width wins.
  float labels = 0;
  for (const char *key : {"profiles.name", "profiles.version", "profiles.loader", "profiles.client_mods",
                          "profiles.loader_version", "profiles.ram", "profiles.modpack"})
    labels = std::max(labels, text_size(tr(key), 14.5f).x);
  const ImGuiStyle &style = ImGui::GetStyle();
  // The four cell paddings are the left and right padding of the two table columns, using the 8 px
  // padding that profile_editor pushes before calling this. Worked example with a label of 120,
  // item spacing 8, a switch of 60 and a room of 500: 500 - 120 - 32 - 8 - 60 - 40 = 240.
  const float for_fields =
      room - labels - 4 * style.CellPadding.x - style.ItemSpacing.x - snapshots_switch_width() - 40;
  // With a room of 700 the same sum gives 440, which is held at 280. Below 140 the fields stop
  // shrinking, and the form grows wider than the card instead.
  field_width = std::clamp(for_fields, 140.0f, 280.0f);
}

void profile_name_row(Profile &profile) {
  // The icon field is a fixed 30 px. Through imgui_stdlib it edits the std::string in place.
  ImGui::SetNextItemWidth(30);
  ImGui::InputText("##edit-icon", &profile.icon);
  hover_text(tr("profiles.icon_hint"));
  ImGui::SameLine();
  ImGui::SetNextItemWidth(field_width);
  ImGui::InputText("##edit-name", &profile.name);
}

void edit_version_combo(App &app, Profile &profile) {
  // A copy is passed to the combo, so the pick reaches the profile only through
  // choose_profile_version. When that returns false, an error notice names the loader and the
  // rejected version.
  std::string version = profile.mc_version;
  // At 40 more than the other fields, the combo reaches 320 when field_width is at its 280
  // maximum.
  if (!game_version_combo(app, "edit-version", version, field_width + 40)) return;
  if (!choose_profile_version(profile, version))
    app.error_notice(tr_with("profiles.version_loader_unsupported", {loader_name(profile.loader), version}));
}

void client_mods_row(Profile &profile) {
  // The tamsor case is tested first, so those profiles get the note even where client mods would
  // be supported. The checkbox appears only when the version and loader pair is supported.
  if (profile.tamsor) {
    label_weak(tr("profiles.client_mods_variant"));
  } else if (client_mods_supported(profile.mc_version, profile.loader)) {
    checkbox(tr("profiles.client_mods_use"), &profile.client_mods);
  } else {
    label_weak(tr_with("profiles.client_mods_unsupported", {companion_versions_text()}));
  }
}

void ram_override_row(Profile &profile, std::uint32_t max_ram_mb) {
  // Ticking the box starts the override at the global max_ram_mb setting. Unticking it empties the
  // optional.
  bool custom = profile.ram_override_mb.has_value();
  if (checkbox(tr("profiles.ram_custom"), &custom)) {
    if (custom)
      profile.ram_override_mb = max_ram_mb;
    else
      profile.ram_override_mb.reset();
  }
  if (!profile.ram_override_mb) return;
  std::uint32_t value = *profile.ram_override_mb;
  const std::uint32_t low = kMaxRamLow, high = kMaxRamHigh;
  ImGui::SetNextItemWidth(field_width);
  // The slider runs from kMaxRamLow to kMaxRamHigh. A changed value is passed through slider_value
  // with kRamStep before it is stored.
  if (ImGui::SliderScalar("##edit-ram", ImGuiDataType_U32, &value, &low, &high, "%u MB"))
    profile.ram_override_mb = slider_value(value, low, high, kRamStep);
}

void profile_editor_form(App &app, Profile &profile) {
  form_label("profiles.name");
  profile_name_row(profile);
  form_label("profiles.version");
  edit_version_combo(app, profile);
  form_label("profiles.loader");
  // The loader is shown as locked text only; nothing in this form changes it.
  label_strong("\U0001F512 " + std::string(loader_name(profile.loader)));
  ImGui::SameLine();
  label_weak(tr("profiles.loader_locked"));
  form_label("profiles.client_mods");
  client_mods_row(profile);
  // Vanilla profiles have no loader version, so that row is left out.
  if (profile.loader != Loader::Vanilla) {
    form_label("profiles.loader_version");
    // The combo edits a copy; a pick is applied through choose_profile_loader_version.
    std::string loader_version = profile.loader_version;
    if (loader_version_combo(app, "edit-loader-version", profile.loader, profile.mc_version, loader_version,
                             field_width + 20))
      choose_profile_loader_version(profile, loader_version);
  }
  form_label("profiles.ram");
  ram_override_row(profile, app.settings.max_ram_mb);
  // The modpack row appears only for profiles that have one, and it is read-only.
  if (profile.modpack) {
    form_label("profiles.modpack");
    label(*profile.modpack);
  }
}

} // namespace

void change_picture_to(App &app, Profile &profile, const std::filesystem::path &path) {
  // A file that cannot be read returns here without a notice.
  auto bytes = read_file(path);
  if (!bytes) return;
  std::string name = path.filename().native();
  // The extension comes from the file name only when that name is valid UTF-8; otherwise png is
  // used.
  std::string extension = text::is_valid_utf8(name) ? picture_extension_of(name) : std::string("png");
  // Decoding only checks the picture against the kOwnPicture bounds. The original file bytes, not
  // a decoded image, are what get saved.
  if (!decode_image(*bytes, kOwnPicture)) {
    app.error_notice(tr("profiles.picture_invalid"));
    return;
  }
  save_profile_image(profile, *bytes, extension);
}

void profile_editor(App &app, Profile &profile, Color accent, bool &play_request) {
  // The padding is pushed before fit_form_fields, so the width worked out there matches the table
  // that uses it.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 5));
  fit_form_fields(ImGui::GetContentRegionAvail().x);
  if (ImGui::BeginTable("profile-editor-form", 2, ImGuiTableFlags_SizingFixedFit)) {
    profile_editor_form(app, profile);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  // Taking away the item spacing leaves a gap of exactly 6 px.
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  // Play is disabled while app.busy. It only raises the flag, and the page starts the game after
  // the frame's edits are saved.
  if (filled_button("\u25B6 " + tr("play.play"), accent, !app.busy)) play_request = true;
  ImGui::SameLine();
  // The result of opening the folder is ignored.
  if (button("\U0001F4C2 " + tr("profiles.open_folder"))) (void)platform::open_path(profile_game_dir(profile.id));
  ImGui::SameLine();
  // Delete only records the id; the confirmation window does the deleting.
  if (button("\U0001F5D1 " + tr("profiles.delete"))) app.pending_profile_delete = profile.id;
}

void profile_picture_editor(App &app, Profile &profile, Color accent) {
  const ImVec2 min = ImGui::GetCursorScreenPos();
  // The Dummy reserves the 150 px square in the layout, and the avatar is drawn into the rectangle
  // recorded before it.
  ImGui::Dummy(ImVec2(150, 150));
  profile_avatar(app, ImRect(min, ImVec2(min.x + 150, min.y + 150)), profile, 16, accent);
  // pick_file gives an empty optional when the dialog is cancelled, which changes nothing.
  if (button("\U0001F5BC " + tr("profiles.change_picture")))
    if (auto path = platform::pick_file({{tr("profiles.picture"), {"png", "jpg", "jpeg", "gif", "webp"}}}))
      change_picture_to(app, profile, *path);
  // The remove button is shown only when the profile has a picture.
  if (profile.image && button(tr("profiles.remove_picture"))) remove_profile_image(profile);
}

} // namespace ke::ui
