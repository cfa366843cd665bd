// The Capes tab: Apply and Cancel, the official capes, the custom cape grid, its
// delete confirmation and adding a cape file.
#include "app/job.hpp"
#include "i18n/i18n.hpp"
#include "platform/dialogs/dialogs.hpp"
#include "ui/profiles/form.hpp"
#include "ui/shell/widgets/widgets.hpp"
#include "ui/skin/skin.hpp"

namespace ke::ui {
namespace {

std::string join_names(const std::vector<std::string> &names) {
  std::string out;
  // Names after the first are preceded by ", "; an empty list gives an empty string.
  for (const std::string &n : names) out += (out.empty() ? "" : ", ") + n;
  return out;
}

std::optional<PreviewTexture> frame_now(const WardrobeTexture *texture) {
  if (!texture) return std::nullopt;
  // The animation frame is picked from the toolkit's clock. A null texture gives nullopt, and the
  // thumbnail is then drawn without a picture.
  return PreviewTexture{texture_at_time(*texture, ImGui::GetTime()), texture->width, texture->height};
}

void apply_cape_button(App &app, const CapeChoice &highlighted, const CapeChoice &applied, Color accent) {
  // Apply is enabled only when the highlighted cape differs from the applied one and no busy job
  // is running.
  const bool changed = !same_cape(highlighted, applied);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 10);
  bool apply = filled_button(tr("wardrobe.apply"), accent, changed && !app.busy);
  ImGui::PopStyleVar();
  if (apply) {
    std::optional<std::string> token;
    // A token exists only when an account is signed in, and apply_cape_choice is told whether
    // there is one.
    if (app.account) token = app.account->access_token;
    CapeApplied result = apply_cape_choice(highlighted, app.profiles, token.has_value());
    // Only one notice is shown: a save failure first, then profiles that failed, then the
    // custom-cape information.
    if (!result.saved)
      app.error_notice(tr_with("cape.select_failed", {result.saved.error().to_string()}));
    else if (!result.failed_profiles.empty())
      app.error_notice(tr_with("cape.deploy_failed", {join_names(result.failed_profiles)}));
    else if (result.custom)
      app.info_notice(tr("cape.custom_applied"));
    // An official cape change runs as a job that owns copies of the token and the id, so nothing
    // it uses belongs to this frame.
    if (result.official_request && token) {
      JobLink link = app.begin_busy_job(tr("cape.changing"));
      start_job(link,
                [token = *token, id = *result.official_request](const JobLink &l) { apply_cape_job(l, token, id); });
    }
    // The selection is cleared whatever the outcome, so the highlight falls back to the applied
    // cape.
    app.wardrobe.selected_cape.reset();
  }
  // Cancel appears only while there is an unapplied change, and it only drops the selection.
  if (changed) {
    ImGui::SameLine();
    if (button(tr("common.cancel"))) app.wardrobe.selected_cape.reset();
  }
}

void official_cape_list(App &app, const CapeChoice &highlighted, Color accent, std::optional<CapeChoice> &choice,
                        const std::vector<Cape> &capes) {
  TileRow row;
  // The hide-cape tile always comes first in the row, before the owned capes.
  row.next();
  if (wardrobe_tile("no-cape", std::holds_alternative<cape_choice::NoCape>(highlighted), accent, [&] {
        draw_cape_thumbnail(std::nullopt, 40, 52);
        tile_label(tr("cape.hide"), 11);
      }).tile)
    choice = cape_choice::NoCape{};
  for (const Cape &cape : capes) {
    row.next();
    auto found = app.wardrobe.textures.find(cape.id);
    // A cape whose texture is not in the wardrobe yet gets a null pointer, and its thumbnail is
    // drawn without a picture.
    const WardrobeTexture *texture = found == app.wardrobe.textures.end() ? nullptr : &found->second;
    const bool selected = highlighted == CapeChoice(cape_choice::Official{cape.id});
    if (wardrobe_tile("official-" + cape.id, selected, accent, [&] {
          draw_cape_thumbnail(frame_now(texture), 40, 52);
          // The label is the alias cut to 11 characters, or the id cut to 8 when the alias is
          // empty.
          tile_label(cape.alias.empty() ? first_chars(cape.id, 8) : first_chars(cape.alias, 11), 11);
        }).tile)
      choice = cape_choice::Official{cape.id};
  }
}

void custom_cape_grid(App &app, const CapeChoice &highlighted, Color accent, std::optional<fs::path> &delete_request,
                      std::optional<CapeChoice> &choice, bool &add_request) {
  TileRow row;
  for (const CapeEntry &entry : app.wardrobe.custom_capes) {
    row.next();
    const bool selected = highlighted == CapeChoice(cape_choice::Custom{entry.path});
    auto content = [&] {
      draw_cape_thumbnail(frame_now(&entry.texture), 40, 52);
      tile_label(short_label(entry.path, 10), 11);
    };
    TileClicks clicks =
        entry.builtin ? wardrobe_tile(entry.path.string(), selected, accent, content)
                      : wardrobe_tile(entry.path.string(), selected, accent, content, "del-cape", tr("cape.delete"));
    if (clicks.badge || clicks.menu_delete) delete_request = entry.path;
    // A click that also asked for deletion does not select the cape. Once any delete is requested,
    // tile clicks later in the same pass are ignored too.
    if (clicks.tile && !delete_request) choice = cape_choice::Custom{entry.path};
  }
  row.next();
  // The add tile always comes after every custom cape.
  if (add_tile("add-cape", accent)) add_request = true;
}

void cape_delete_window(App &app) {
  WardrobeState &w = app.wardrobe;
  // The path is copied because the confirmation may reset pending_cape_delete while the callback
  // still needs the path.
  const fs::path pending = *w.pending_cape_delete;
  delete_confirmation(tr("cape.delete"), tr_with("cape.delete_confirm", {short_label(pending, 0)}),
                      w.pending_cape_delete, [&] {
                        // An error gives a notice. A result that reads true deploys the capes to
                        // the companion profiles again; false does nothing more.
                        auto deleted = delete_custom_cape(w, pending);
                        if (!deleted) {
                          app.error_notice(tr_with("wardrobe.delete_failed", {deleted.error().to_string()}));
                        } else if (*deleted) {
                          auto failed = deploy_to_companions(app.profiles);
                          if (!failed.empty()) app.error_notice(tr_with("cape.deploy_failed", {join_names(failed)}));
                        }
                      });
}

void add_custom_cape(App &app) {
  auto picked = platform::pick_file({{"PNG / GIF", {"png", "gif"}}});
  if (!picked) return;
  auto stored = add_custom_cape_file(app.wardrobe, *picked);
  if (!stored) {
    // A file rejected as not a cape gets its own message; any other error shows its text.
    if (stored.error().root() == kNotACape)
      app.error_notice(tr("cape.invalid"));
    else
      app.error_notice(tr_with("wardrobe.save_failed", {stored.error().to_string()}));
    return;
  }
  // The wardrobe is pumped so that the new cape's entry is loaded, and then the cape is selected
  // but not applied.
  wardrobe_pump(app.wardrobe, wardrobe_context(app));
  app.wardrobe.selected_cape = cape_choice::Custom{*stored};
}

} // namespace

void capes_tab(App &app, Color accent, const CapeChoice &highlighted, const CapeChoice &applied) {
  WardrobeState &w = app.wardrobe;
  // If any custom cape has frames, a repaint within 0.03 seconds is requested so its animation
  // keeps moving; one request is enough.
  for (const CapeEntry &entry : w.custom_capes)
    if (!entry.texture.frames.empty()) {
      if (app.ctx.repaint_after) app.ctx.repaint_after(0.03);
      break;
    }
  apply_cape_button(app, highlighted, applied, accent);
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  label_strong(tr("cape.official"), 13);
  // The capes are copied, or left empty when there is no game profile.
  std::vector<Cape> capes = app.mc_profile ? app.mc_profile->capes : std::vector<Cape>{};
  std::optional<CapeChoice> choice;
  official_cape_list(app, highlighted, accent, choice, capes);
  if (capes.empty()) label_weak(tr("cape.none_owned"), 12);
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  label_strong(tr("cape.custom"), 13);
  std::optional<fs::path> delete_request;
  bool add_request = false;
  custom_cape_grid(app, highlighted, accent, delete_request, choice, add_request);
  ImGui::PushTextWrapPos(0);
  label_weak(tr("cape.custom_hint"), 11.5f);
  ImGui::PopTextWrapPos();

  // A delete request from this frame replaces the pending one. The pending one stays, and its
  // window is drawn every frame, until the confirmation clears it.
  if (delete_request) w.pending_cape_delete = delete_request;
  if (w.pending_cape_delete) cape_delete_window(app);
  // The choice is stored only after all tiles are drawn, so every tile in this frame used the same
  // highlighted cape. Each new choice also sets the preview's yaw to this fixed value.
  if (choice) {
    w.selected_cape = std::move(choice);
    w.yaw = 3.5415928f;
  }
  // Adding a file comes last, after this frame's tiles and windows are drawn.
  if (add_request) add_custom_cape(app);
}

} // namespace ke::ui
