// The new-profile window (form, client-mods question, create buttons, and the
// creation itself) and the delete-profile confirmation.
#include <imgui.h>
#include <imgui_stdlib.h>

#include "game/launch/companion.hpp"
#include "i18n/i18n.hpp"
#include "profiles/deletion.hpp"
#include "ui/mods/mods.hpp"
#include "ui/profiles/form.hpp"
#include "ui/profiles/profiles.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Amber marks the warning lines under the new-profile form.
constexpr Color kAmber{230, 180, 80, 255};
constexpr Color kDeleteFill{200, 60, 60, 255};

void client_mods_choice_buttons(ClientModsChoice &choice) {
  // Each option's size is its own text, so the two sit side by side instead of stretching to the
  // full width.
  if (ImGui::Selectable(prepare_text("\u26A1 " + tr("profiles.client_mods_yes")).c_str(),
                        choice == ClientModsChoice::Yes, 0,
                        ImGui::CalcTextSize(prepare_text("\u26A1 " + tr("profiles.client_mods_yes")).c_str())))
    choice = ClientModsChoice::Yes;
  ImGui::SameLine();
  const std::string no = prepare_text(tr("profiles.client_mods_no"));
  if (ImGui::Selectable(no.c_str(), choice == ClientModsChoice::No, 0, ImGui::CalcTextSize(no.c_str())))
    choice = ClientModsChoice::No;
}

void new_profile_form(App &app, Profile &draft, ClientModsChoice &choice) {
  form_label("profiles.name");
  // The name field is a fixed 320 px, the default width of the version combo below it.
  ImGui::SetNextItemWidth(320);
  ImGui::InputText("##new-name", &draft.name);

  form_label("profiles.version");
  std::string version = draft.mc_version;
  // The version and loader are edited on copies and applied through choose_new_profile_version and
  // choose_new_profile_loader.
  if (game_version_combo(app, "new-version", version)) choose_new_profile_version(draft, version);

  form_label("profiles.loader");
  Loader loader = draft.loader;
  if (loader_row(draft.mc_version, loader)) choose_new_profile_loader(draft, loader);

  if (draft.loader != Loader::Vanilla) {
    form_label("profiles.loader_version");
    // The loader version is written straight into the draft.
    loader_version_combo(app, "new-loader-version", draft.loader, draft.mc_version, draft.loader_version);
  }

  form_label("profiles.client_mods");
  // The yes or no question is asked only when the version and loader pair supports client mods.
  if (client_mods_supported(draft.mc_version, draft.loader)) {
    client_mods_choice_buttons(choice);
    label_weak(tr("profiles.client_mods_hint"));
  } else {
    label_weak(tr_with("profiles.client_mods_unsupported", {companion_versions_text()}));
  }
}

} // namespace

std::optional<NewProfileAction> new_profile_window(App &app, Profile &draft, ClientModsChoice &choice) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 5));
  if (ImGui::BeginTable("new-profile-form", 2, ImGuiTableFlags_SizingFixedFit)) {
    new_profile_form(app, draft, choice);
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
  label(tr("profiles.loader_final"), 14.5f, kAmber);
  const bool apply = client_mods_supported(draft.mc_version, draft.loader);
  if (apply && choice == ClientModsChoice::Unset) label(tr("profiles.client_mods_choose"), 14.5f, kAmber);
  // Creating waits for an answer only when client mods apply. With an unsupported pair, an Unset
  // choice does not block it.
  const bool may_create = !(apply && choice == ClientModsChoice::Unset);

  std::optional<NewProfileAction> action;
  if (filled_button(tr("profiles.create"), opaque(app.settings.theme.accent), may_create))
    action = NewProfileAction::Create;
  // The create-and-add-mods button exists only for profiles with a loader.
  if (draft.loader != Loader::Vanilla) {
    ImGui::SameLine();
    if (filled_button(tr("profiles.create_add_mods"), std::nullopt, may_create))
      action = NewProfileAction::CreateAndAddMods;
  }
  return action;
}

void host_new_profile_window(App &app, const std::function<bool(const std::function<void()> &body)> &show) {
  // The client-mods answer outlives the frame while the window stays open.
  static ClientModsChoice remembered = ClientModsChoice::Unset;
  if (!app.new_profile_draft) return;
  // The draft leaves app here, and is put back only while the window stays open without an action.
  // Closing the window discards it.
  Profile draft = std::move(*app.new_profile_draft);
  app.new_profile_draft.reset();
  ClientModsChoice choice = remembered;
  std::optional<NewProfileAction> action;
  const bool open = show([&] { action = new_profile_window(app, draft, choice); });
  // A Yes counts only while the pair is supported, so a Yes given before switching to an
  // unsupported version is dropped.
  draft.client_mods = client_mods_supported(draft.mc_version, draft.loader) && choice == ClientModsChoice::Yes;
  // Creating or closing resets the answer, so the next window starts unanswered.
  remembered = !action && open ? choice : ClientModsChoice::Unset;
  if (action) {
    const std::string id = draft.id;
    app.upsert_profile(std::move(draft));
    // The new profile becomes the selection. Create goes to the Profiles page; the other action
    // opens the mod browser on it.
    app.selected_profile = id;
    if (*action == NewProfileAction::Create)
      app.page = Page::Profiles;
    else
      show_mods_for(app, id, ContentKind::Mod);
  } else if (open) {
    app.new_profile_draft = std::move(draft);
  }
}

void delete_profile_window(App &app, const std::string &pending_id) {
  // The id is copied because pending_id may refer to app.pending_profile_delete, which is reset
  // below while the id is still needed.
  const std::string id = pending_id;
  const Profile *profile = app.find_profile(id);
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
  // When no profile matches, the message shows an empty name.
  label(tr_with("profiles.delete_confirm", {profile ? profile->name : std::string()}));
  ImGui::PopTextWrapPos();
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  if (filled_button(tr("common.delete"), kDeleteFill, true)) {
    // Files are removed only for a profile that was found, but the id is forgotten and both stores
    // are saved either way.
    if (profile) remove_profile_files(Profile(*profile));
    forget_profile(app.profiles, app.settings, app.selected_profile, id);
    forget_mods_target(app, id);
    app.pending_profile_delete.reset();
    save_settings(app.settings);
    save_profiles(app.profiles);
  }
  ImGui::SameLine();
  if (button(tr("common.cancel"))) app.pending_profile_delete.reset();
}

} // namespace ke::ui
