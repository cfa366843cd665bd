// The player panel: picture, timeline, transport, clip actions, trim and export,
// layer and audio toggles.
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

#include "app/frame_pacing.hpp"
#include "app/job.hpp"
#include "gpu/gpu.hpp"
#include "i18n/i18n.hpp"
#include "ui/clips/clips.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

namespace fs = std::filesystem;

// A selectable label drawn highlighted while selected; true when clicked.
bool toggle(const std::string &text, bool selected) {
  // prepare_text runs before measuring, so the measured width matches the drawn text. That width
  // plus two frame paddings goes to wrap_before, and the same text size is the selectable's size.
  std::string prepared = prepare_text(text);
  ImVec2 size = ImGui::CalcTextSize(prepared.c_str());
  wrap_before(size.x + ImGui::GetStyle().FramePadding.x * 2);
  return ImGui::Selectable(prepared.c_str(), selected, 0, size);
}

void caption(const std::string &text) { label_weak(text, 12); }

// Creates the texture from the first picture, replaces it for later ones.
void show_picture(App &app, clips::FramePicture picture) {
  ClipsPageState &state = app.clips_page;
  // Without a renderer the picture is dropped and the current texture stays as it was.
  if (!app.ctx.renderer) return;
  // The previous texture is released before the new one is created, so each picture replaces the
  // last one instead of piling up textures.
  if (state.player_texture) app.ctx.renderer->release_texture(state.player_texture);
  const auto &img = picture.image;
  state.player_texture =
      app.ctx.renderer->create_texture(img.rgba, int(img.width), int(img.height), gpu::Sampler::Linear);
}

void clip_timeline(clips::ClipPlayer &player, double position, Color accent) {
  label(clip_time_text(position));
  ImGui::SameLine();
  const double duration = player.duration();
  // Leaves 70 pixels for the duration label to the right, and never makes the slider narrower than
  // 80.
  float width = std::max(ImGui::GetContentRegionAvail().x - 70, 80.0f);
  ImGui::SetNextItemWidth(width);
  // The slider edits a local copy of the position, so player.position changes only when the user
  // drags. The empty format hides the slider's value, since the time labels show it.
  double low = 0, high = duration;
  if (ImGui::SliderScalar("##timeline", ImGuiDataType_Double, &position, &low, &high, "")) player.position = position;
  ImRect slider(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
  // The trim bar is drawn only when the trim range is narrower than the whole clip.
  if (player.trim_start > 0 || duration > player.trim_end) {
    // The 0.001 floor keeps the division finite for a clip of zero duration.
    double d = std::max(duration, 0.001);
    // The bar is inset 8 pixels on each side and sits 1 pixel below the slider. For example, with
    // duration 60, trim 15 to 45 and span 200, it runs from left+50 to left+150.
    float left = slider.Min.x + 8, span = slider.GetWidth() - 16, y = slider.Max.y + 1;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(left + float(player.trim_start / d) * span, y),
                                        ImVec2(left + float(player.trim_end / d) * span, y), u32(accent), 3);
  }
  ImGui::SameLine();
  label(clip_time_text(duration));
}

void transport_buttons(clips::ClipPlayer &player, double &speed) {
  const double duration = player.duration();
  if (button(player.playing ? "⏸" : "▶")) clips::toggle_play(player);
  ImGui::SameLine();
  // Five-second seeks clamp to the range 0 to duration in both directions.
  if (button("⏪ 5s")) player.position = std::max(player.position - 5, 0.0);
  ImGui::SameLine();
  if (button("5s ⏩")) player.position = std::min(player.position + 5, duration);
  ImGui::SameLine();
  // A frame step pauses playback and moves by one frame duration, 1/fps seconds (about 16.7 ms at
  // 60 fps), clamped to the clip.
  if (button("◀ ,")) {
    player.playing = false;
    player.position = std::max(player.position - 1 / player.fps, 0.0);
  }
  hover_text(tr("clips.frame_back"));
  ImGui::SameLine();
  if (button(". ▶")) {
    player.playing = false;
    player.position = std::min(player.position + 1 / player.fps, duration);
  }
  hover_text(tr("clips.frame_fwd"));
  bool first = true;
  for (auto [rate, text] : {std::pair{0.25, "0.25x"}, {0.5, "0.5x"}, {1.0, "1x"}, {1.5, "1.5x"}, {2.0, "2x"}}) {
    // Only the first speed toggle gets 8 extra pixels, which sets the speed group apart from the
    // buttons.
    ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x + (first ? 8 : 0));
    first = false;
    // The speed is compared with a tolerance rather than exactly. Clicking a toggle sets that
    // rate, and clicking the active one leaves it unchanged.
    if (toggle(text, std::abs(speed - rate) < 1e-9)) speed = rate;
  }
}

// What the action row asked for in one frame. step is -1 or 1 for the previous or next clip, and
// remove means the delete button was clicked. clip_player_view applies both after drawing.
struct Actions {
  int step = 0;
  bool remove = false;
};

Actions clip_actions(App &app, const clips::ClipPlayer &player) {
  Actions a;
  if (button("⏮")) a.step = -1;
  hover_text(tr("clips.prev"));
  ImGui::SameLine();
  if (button("⏭")) a.step = 1;
  hover_text(tr("clips.next"));
  ImGui::SameLine();
  // The file manager is asked on a job thread: a slow session bus never stalls the frame.
  if (button(tr("clips.show_file")))
    start_job(app.job_link(), [path = player.path](const JobLink &) { show_in_folder(path); });
  ImGui::SameLine();
  // The button is armed when an earlier click set delete_confirm to this same clip. It then shows
  // the confirm text in red.
  bool armed = app.clips_page.delete_confirm && *app.clips_page.delete_confirm == player.path;
  if (armed) ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(235, 130, 130, 255));
  if (button(armed ? tr("clips.delete_confirm") : tr("clips.delete"))) a.remove = true;
  if (armed) ImGui::PopStyleColor();
  ImGui::SameLine();
  const gpu::Texture *t = app.clips_page.player_texture;
  char info[96];
  // The size comes from the current texture, so it reads 0x0 until the first picture arrives. The
  // fps is rounded to a whole number.
  std::snprintf(info, sizeof info, "%dx%d · %.0f fps", t ? t->width : 0, t ? t->height : 0, std::round(player.fps));
  caption(info);
  return a;
}

void layer_toggles(const std::vector<std::string> &names, std::uint64_t &hidden) {
  caption(tr("clips.layers"));
  // hidden is a 64-bit mask, so at most 64 layers get toggles. A set bit means the layer is
  // hidden, so the toggle shows as selected while the bit is clear, and a click flips that bit.
  for (std::size_t i = 0; i < names.size() && i < 64; ++i) {
    ImGui::SameLine();
    ImGui::PushID(int(i));
    if (toggle(names[i], !(hidden >> i & 1))) hidden ^= std::uint64_t(1) << i;
    ImGui::PopID();
  }
}

void audio_track_toggles(clips::ClipPlayer &player, float &volume) {
  caption(tr("clips.audio"));
  for (std::size_t i = 0; i < player.track_names.size() && i < 64; ++i) {
    ImGui::SameLine();
    // IDs are offset by 1000 so the track toggles never share an ID with the layer toggles (0 to
    // 63) drawn in the same window.
    ImGui::PushID(int(i) + 1000);
    if (toggle("🔊 " + player.track_names[i], !(player.muted_tracks >> i & 1)))
      player.muted_tracks ^= std::uint64_t(1) << i;
    ImGui::PopID();
  }
  ImGui::SameLine(0, ImGui::GetStyle().ItemSpacing.x + 8);
  wrap_before(110);
  ImGui::SetNextItemWidth(110);
  ImGui::SliderFloat("##volume", &volume, 0.0f, 1.0f, "");
  hover_text(tr("clips.volume"));
  // The note shows when the player has no audio object, or when its state reports no output
  // device.
  if (!player.audio || player.audio->state->no_device.load()) {
    ImGui::SameLine();
    caption(tr("clips.no_audio_device"));
  }
}

} // namespace

PanelRequests clip_player_view(App &app, bool toggle_flag, double seek, float available_height) {
  PanelRequests out;
  ClipsPageState &state = app.clips_page;
  if (!state.player) return out; // the page draws the hint card
  clips::ClipPlayer &player = *state.player;
  float dt = ImGui::GetIO().DeltaTime;
  // The clock ticks once per picture of the clip (at the animation pace for clips
  // slower than that); a decoded picture asks for its own frame when it arrives.
  if (clips::advance_clip_clock(player, state.speed, toggle_flag, seek, dt) && app.ctx.repaint_every)
    app.ctx.repaint_every(std::min(clips::clock_tick(player.fps, state.speed),
                                   std::chrono::duration<double>(FramePacer::kAnimationPace).count()));
  // Only the newest decoded picture is taken, and it replaces the texture.
  if (auto picture = clips::take_newest_picture(player)) show_picture(app, std::move(*picture));
  // p0 is the position after the clock has advanced. Comparing it after the controls tells whether
  // any control moved the position this frame.
  const double p0 = player.position;

  // Reserves 84 pixels for the timeline, transport and action rows, and 28 more for each toggle
  // row present, with at least 200 left for the picture. For example, 600 available with both
  // toggle rows gives 600-84-56 = 460.
  float budget = available_height - 84;
  if (!player.layer_names.empty()) budget -= 28;
  if (!player.track_names.empty()) budget -= 28;
  budget = std::max(budget, 200.0f);
  float avail_w = ImGui::GetContentRegionAvail().x;
  // The width is limited both by the region and by the height budget. A budget of 460 at aspect
  // 16/9 allows about 818, so a 700-wide region gives w = 700 and h ≈ 394.
  float w = std::min(avail_w, budget * player.aspect);
  // A NaN aspect makes w NaN; the picture then takes the full width.
  if (std::isnan(w)) w = avail_w;
  float h = w / player.aspect;
  ImVec2 min = ImGui::GetCursorScreenPos();
  // The button is at least 1 pixel high, and a left click on the picture toggles playback.
  ImGui::InvisibleButton("picture", ImVec2(w, std::max(h, 1.0f)));
  if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) clips::toggle_play(player);
  ImVec2 max(min.x + w, min.y + h);
  ImDrawList *list = ImGui::GetWindowDrawList();
  list->AddRectFilled(min, max, IM_COL32(0, 0, 0, 255), 10);
  if (gpu::Texture *t = state.player_texture; t && t->width > 0 && t->height > 0) {
    // The texture is scaled to fit inside the box while keeping its own proportions, then centred
    // on it. The black rectangle fills the space left around it.
    float scale = std::min(w / float(t->width), h / float(t->height));
    ImVec2 size(float(t->width) * scale, float(t->height) * scale);
    ImVec2 at(min.x + (w - size.x) / 2, min.y + (h - size.y) / 2);
    list->AddImage(static_cast<ImTextureID>(t), at, ImVec2(at.x + size.x, at.y + size.y));
  }
  ImGui::Dummy(ImVec2(0, 6));
  clip_timeline(player, player.position, opaque(app.settings.theme.accent));
  transport_buttons(player, state.speed);
  Actions actions = clip_actions(app, player);
  if (trim_export_controls(player, state.export_job)) start_clip_export(app);
  if (!player.layer_names.empty()) layer_toggles(player.layer_names, player.hidden_layers);
  if (!player.track_names.empty()) audio_track_toggles(player, state.volume);
  // The audio is told about a seek when one arrived from outside or when a control moved the
  // position this frame.
  clips::sync_clip_audio(player, state.speed, state.volume, seek != 0 || player.position != p0, clips::Clock::now());

  if (actions.step != 0 && !state.clips.empty()) {
    auto it = std::ranges::find_if(state.clips, [&](const auto &e) { return e.path == player.path; });
    // A clip missing from the list counts as index 0. The step is then clamped, so the previous
    // button on the first clip and the next button on the last clip select that same clip again.
    std::ptrdiff_t i = it == state.clips.end() ? 0 : it - state.clips.begin();
    i = std::clamp<std::ptrdiff_t>(i + actions.step, 0, std::ptrdiff_t(state.clips.size()) - 1);
    out.select = state.clips[std::size_t(i)].path;
  }
  // The first delete click only arms the confirmation for this clip. A second click on the same
  // clip asks the page to remove it.
  if (actions.remove) {
    if (state.delete_confirm && *state.delete_confirm == player.path)
      out.remove = player.path;
    else
      state.delete_confirm = player.path;
  }
  return out;
}

} // namespace ke::ui
