// The Skins tab: model row, actions (upload, delete, save the account's skin),
// the library grid, its delete confirmation and adding a file.
#include "app/job.hpp"
#include "core/files.hpp"
#include "i18n/i18n.hpp"
#include "platform/dialogs/dialogs.hpp"
#include "ui/profiles/form.hpp"
#include "ui/shell/widgets/widgets.hpp"
#include "ui/skin/skin.hpp"

namespace ke::ui {
namespace {

// The grid's results of one frame: none, own skin, or a library path.
struct SkinChoice {
  bool own = false;
  std::optional<fs::path> path;
  // True when the grid produced a choice this frame, either the own skin or a library path.
  bool touched() const { return own || path; }
};

// With a library skin selected, the new model is saved into that skin and a failure becomes a
// notice. With the account's own skin, only `account_slim` changes.
void skin_model_choice(App &app, bool &slim, Color accent) {
  WardrobeState &w = app.wardrobe;
  ImGui::AlignTextToFramePadding();
  label(tr("wardrobe.model"));
  ImGui::SameLine();
  std::uint8_t value = slim ? 1 : 0;
  // When the strip returns false, `slim` is left as it was and nothing is saved.
  if (!show_tab_strip({{0, tr("skin.classic")}, {1, tr("skin.slim")}}, value, accent)) return;
  slim = value == 1;
  if (w.selected_skin) {
    if (auto saved = set_skin_model(w, *w.selected_skin, slim); !saved)
      app.error_notice(tr_with("wardrobe.save_failed", {saved.error().to_string()}));
  } else {
    w.account_slim = slim;
  }
}

void skin_actions(App &app, bool signed_in, bool slim, Color accent) {
  WardrobeState &w = app.wardrobe;
  // Apply needs a sign-in, no busy job and something to upload: either a selected library file or
  // the account's current skin bytes.
  const bool enabled = signed_in && !app.busy && (w.selected_skin || w.current_skin_png);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10);
  bool apply = filled_button(tr("wardrobe.apply"), accent, enabled);
  ImGui::PopStyleVar();
  if (!enabled && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
    ImGui::BeginTooltip();
    label(tr("skin.login_required"));
    ImGui::EndTooltip();
  }
  if (apply && app.account) {
    std::optional<std::string> picture;
    if (w.selected_skin) {
      // If the file cannot be read, a notice is shown and `picture` stays empty, so no job starts.
      auto bytes = read_file(*w.selected_skin);
      if (bytes)
        picture = std::move(*bytes);
      else
        app.error_notice(tr_with("skin.unreadable", {bytes.error().to_string()}));
    } else if (w.current_skin_png) {
      picture = *w.current_skin_png;
    }
    if (picture) {
      JobLink link = app.begin_busy_job(tr("skin.uploading"));
      // The job gets copies of the token, the picture bytes and the model flag, so it relies on
      // neither `app` nor `w` after this call.
      start_job(link, [token = app.account->access_token, picture = std::move(*picture), slim](const JobLink &l) {
        upload_skin_job(l, token, picture, slim);
      });
      // Once the upload starts the selection is cleared, and the grid falls back to the
      // current-skin tile.
      w.selected_skin.reset();
    }
  }
  if (w.selected_skin) {
    ImGui::SameLine();
    // This only records the request. `skins_tab` opens the confirmation while
    // `pending_skin_delete` is set.
    if (button("🗑 " + tr("wardrobe.delete"))) w.pending_skin_delete = w.selected_skin;
  }
  if (w.current_skin_png) {
    ImGui::SameLine();
    if (button(tr("wardrobe.save_current"))) {
      std::optional<std::string> name;
      if (app.account) name = app.account->name;
      // The name comes from the account name, when signed in, and the current number of library
      // skins.
      auto saved = save_current_skin(w, save_current_name(name, w.library_skins.size()));
      if (!saved) app.error_notice(tr_with("wardrobe.save_failed", {saved.error().to_string()}));
    }
    hover_text(tr("wardrobe.save_current_hint"));
  }
}

void skin_face(const WardrobeTexture &texture) {
  centre_next(44);
  skin_head(texture.texture.get(), 44);
}

// The grid writes its results into the out-parameters instead of the state, and `skins_tab`
// applies them after the whole grid is laid out.
void skin_library_grid(App &app, Color accent, SkinChoice &choice, std::optional<fs::path> &delete_request,
                       bool &add_request) {
  WardrobeState &w = app.wardrobe;
  TileRow row;
  if (w.current_skin) {
    row.next();
    // The current-skin tile shows as selected whenever no library skin is selected. It has no
    // badge, so only its `tile` flag matters.
    if (wardrobe_tile("current-skin", !w.selected_skin, accent, [&] {
          skin_face(*w.current_skin);
          tile_label(tr("skin.current"), 11.5f);
        }).tile)
      choice.own = true;
  }
  for (const SkinEntry &entry : w.library_skins) {
    row.next();
    TileClicks clicks = wardrobe_tile(
        entry.path.string(), w.selected_skin == entry.path, accent,
        [&] {
          skin_face(entry.texture);
          tile_label(short_label(entry.path, 10), 11.5f);
        },
        "del-skin", tr("wardrobe.delete"));
    // A badge click or the menu's Delete both become the same delete request.
    if (clicks.badge || clicks.menu_delete) delete_request = entry.path;
    // A tile click is not taken as a choice once any delete was requested this frame, whether by
    // this entry or an earlier one.
    if (clicks.tile && !delete_request) choice.path = entry.path;
  }
  row.next();
  if (add_tile("add-skin", accent)) add_request = true;
}

void skin_delete_window(App &app) {
  WardrobeState &w = app.wardrobe;
  // The path is copied because `delete_confirmation` resets `pending_skin_delete`. The remove
  // callback captures this copy, which stays valid after that reset.
  const fs::path pending = *w.pending_skin_delete;
  delete_confirmation(tr("wardrobe.delete"), tr_with("wardrobe.delete_confirm", {short_label(pending, 0)}),
                      w.pending_skin_delete, [&] {
                        if (auto deleted = delete_skin(w, pending); !deleted)
                          app.error_notice(tr_with("wardrobe.delete_failed", {deleted.error().to_string()}));
                      });
}

void add_skin_file(App &app) {
  auto picked = platform::pick_file({{"PNG", {"png"}}});
  if (!picked) return;
  auto stored = import_skin_file(app.wardrobe, *picked, false);
  if (!stored) {
    // A picture rejected as not being a skin gets its own message. Every other error shows the
    // general save failure.
    if (stored.error().root() == kNotASkin)
      app.error_notice(tr("skin.invalid"));
    else
      app.error_notice(tr_with("wardrobe.save_failed", {stored.error().to_string()}));
    return;
  }
  // The wardrobe is pumped with a fresh texture context before the stored path becomes the
  // selection.
  wardrobe_pump(app.wardrobe, wardrobe_context(app));
  app.wardrobe.selected_skin = *stored;
}

} // namespace

void skins_tab(App &app, Color accent) {
  WardrobeState &w = app.wardrobe;
  const bool signed_in = app.account.has_value();
  bool slim = model_flag(w);
  skin_model_choice(app, slim, accent);
  skin_actions(app, signed_in, slim, accent);
  // The dummy's height subtracts the item spacing that follows it, so the total gap comes to 6
  // points.
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));

  SkinChoice choice;
  std::optional<fs::path> delete_request;
  bool add_request = false;
  skin_library_grid(app, accent, choice, delete_request, add_request);

  if (choice.touched()) {
    // Choosing the own skin clears the selection. Any choice resets the preview's yaw to 0.5.
    w.selected_skin = choice.own ? std::nullopt : choice.path;
    w.yaw = 0.5f;
  }
  // `delete_request` lives for this frame only, while `pending_skin_delete` persists and keeps the
  // window open in later frames.
  if (delete_request) w.pending_skin_delete = delete_request;
  if (w.pending_skin_delete) skin_delete_window(app);
  if (add_request) add_skin_file(app);
  if (!signed_in) label_weak(tr("skin.login_required"), 12);
}

} // namespace ke::ui
