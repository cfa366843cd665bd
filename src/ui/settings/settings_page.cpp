// The Settings page: six cards of settings, the data folder and the version
// line; the settings are compared before and after drawing and saved once on a
// change.
#include <imgui.h>
#include <imgui_stdlib.h>

#include <cmath>

#include "config/paths.hpp"
#include "game/launch/companion.hpp"
#include "gpu/gpu.hpp"
#include "i18n/i18n.hpp"
#include "platform/dialogs/dialogs.hpp"
#include "platform/opener.hpp"
#include "plugins/plugins.hpp"
#include "profiles/settings_rules.hpp"
#include "ui/settings/settings.hpp"
#include "ui/shell/fonts.hpp"
#include "ui/shell/theme.hpp"
#include "ui/shell/widgets/widgets.hpp"

namespace ke::ui {
namespace {

// Where a CurseForge key is made; the key hint links here.
constexpr const char *kCurseForgeConsole = "https://console.curseforge.com/";

// kAmber colours the native plug-in warning, kRed a plug-in's error text.
constexpr Color kAmber{230, 180, 80, 255};
constexpr Color kRed{230, 90, 90, 255};

// An exception from to_json becomes an empty string instead of leaving the frame; if only one of
// the two snapshots throws they differ and a save is attempted.
std::string serialised(const Settings &settings) {
  try {
    return settings.to_json();
  } catch (...) {
    return {};
  }
}

// Shown text before "##", widget ID after it: the label may change with the language while the ID,
// and so the widget's state, stays; visible(text, "ads") gives the prepared text followed by
// "##ads".
std::string visible(std::string_view text, const char *id) { return prepare_text(text) + "##" + id; }

// Aligning to frame padding puts the label on the same baseline as the widget beside it; an empty
// `first` leaves the label cell blank for hint rows, and the cursor is left in the second column.
void row(std::string_view first) {
  ImGui::TableNextRow();
  ImGui::TableNextColumn();
  ImGui::AlignTextToFramePadding();
  if (!first.empty()) label(first);
  ImGui::TableNextColumn();
}

// The style var is popped even when BeginTable fails, keeping push and pop balanced.
template <class Body> void grid(const char *id, Body &&body) {
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 5));
  if (ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit)) {
    body();
    ImGui::EndTable();
  }
  ImGui::PopStyleVar();
}

// The Dummy of 6 minus the item spacing leaves a gap of exactly 6 pixels above the heading; the
// card is framed in the theme's panel colour with a faint white outline.
template <class Body> void card(const App &app, std::string_view heading_key, Body &&body) {
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  label_strong(tr(heading_key), 18);
  FrameStyle style = frame_style(opaque(app.settings.theme.panel), 16, 14);
  style.stroke_width = 1;
  style.stroke = white_alpha(10);
  style.full_width = true;
  begin_frame(style);
  body();
  end_frame();
}

// Sized to its text instead of the full width, so several choices fit on one line.
bool selectable_label(std::string_view text, bool selected) {
  const std::string prepared = prepare_text(text);
  return ImGui::Selectable(prepared.c_str(), selected, 0, ImGui::CalcTextSize(prepared.c_str()));
}

void general_settings_grid(App &app) {
  Settings &s = app.settings;
  grid("settings-general", [&] {
    row(tr("settings.language"));
    const auto languages = available_languages();
    std::string current;
    // If the language code is not in the list the preview stays empty; with duplicate codes the
    // last name wins.
    for (const auto &[code, name] : languages)
      if (code == s.language) current = name;
    ImGui::SetNextItemWidth(240);
    if (ImGui::BeginCombo("##settings-language", prepare_text(current).c_str())) {
      for (const auto &[code, name] : languages) {
        // Each entry's ID is its code, and picking one calls set_language at once, so the
        // interface changes language in this same session.
        if (ImGui::Selectable(visible(name, code.c_str()).c_str(), code == s.language)) {
          s.language = code;
          set_language(code);
        }
      }
      ImGui::EndCombo();
    }
    row(tr("settings.ads"));
    checkbox(visible(tr("settings.ads_show"), "ads"), &s.show_ads);
    row(tr("settings.close_on_launch"));
    checkbox("##close-on-launch", &s.close_on_launch);
  });
  label_weak(tr("settings.language_hint"));
}

void color_button(const char *id, Rgb &rgb) {
  // The 0–255 channels go to floats for ColorEdit3 and back only when edited; clamping before
  // rounding keeps results in 0..255, and 0.5 becomes lround(127.5), i.e. 128.
  float c[3] = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
  if (ImGui::ColorEdit3(id, c, ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel))
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<std::uint8_t>(std::lround(std::clamp(c[i], 0.0f, 1.0f) * 255));
}

void theme_color_editors(App &app) {
  Theme &t = app.settings.theme;
  grid("settings-theme", [&] {
    row(tr("settings.color_accent"));
    color_button("##accent", t.accent);
    row(tr("settings.color_background"));
    color_button("##background", t.background);
    row(tr("settings.color_panel"));
    color_button("##panel", t.panel);
    row(tr("settings.color_text"));
    color_button("##text", t.text);
    row(tr("settings.dark_widgets"));
    checkbox("##dark", &t.dark);
  });
}

void theme_preset_buttons(App &app) {
  bool first = true;
  // One button per preset on a single line; clicking one replaces every theme field at once.
  for (const ThemePreset &preset : theme_presets()) {
    if (!first) ImGui::SameLine();
    first = false;
    // The preset's name key doubles as the ID, so it does not change with the language.
    if (button(visible(tr(preset.name_key), preset.name_key.data()))) app.settings.theme = preset.theme;
  }
}

void ram_sliders(Settings &s) {
  // Bounds are held in locals because SliderScalar takes them by pointer; AlwaysClamp keeps typed
  // values inside them, and a changed value is then passed through slider_value with kRamStep.
  std::uint32_t low = kMinRamLow, high = kMinRamHigh;
  ImGui::SetNextItemWidth(280);
  if (ImGui::SliderScalar(visible(tr("settings.ram_min"), "ram-min").c_str(), ImGuiDataType_U32, &s.min_ram_mb, &low,
                          &high, "%u MB", ImGuiSliderFlags_AlwaysClamp))
    s.min_ram_mb = slider_value(s.min_ram_mb, low, high, kRamStep);
  low = kMaxRamLow, high = kMaxRamHigh;
  ImGui::SetNextItemWidth(280);
  if (ImGui::SliderScalar(visible(tr("settings.ram_max"), "ram-max").c_str(), ImGuiDataType_U32, &s.max_ram_mb, &low,
                          &high, "%u MB", ImGuiSliderFlags_AlwaysClamp))
    s.max_ram_mb = slider_value(s.max_ram_mb, low, high, kRamStep);
  // Runs every frame, not only after a change, and after both sliders so it sees their final
  // values.
  keep_settings_in_range(s);
}

void window_size_row(Settings &s) {
  std::uint32_t low = kWidthLow, high = kWidthHigh;
  ImGui::SetNextItemWidth(90);
  // A drag speed of 0.25 moves one unit per four pixels of mouse travel.
  ImGui::DragScalar("##width", ImGuiDataType_U32, &s.width, 0.25f, &low, &high, "%u", ImGuiSliderFlags_AlwaysClamp);
  ImGui::SameLine();
  label("\u00D7");
  ImGui::SameLine();
  low = kHeightLow, high = kHeightHigh;
  ImGui::SetNextItemWidth(90);
  ImGui::DragScalar("##height", ImGuiDataType_U32, &s.height, 0.25f, &low, &high, "%u", ImGuiSliderFlags_AlwaysClamp);
  // Applied after both drags, before the fullscreen box.
  keep_settings_in_range(s);
  ImGui::SameLine();
  checkbox(visible(tr("settings.fullscreen"), "fullscreen"), &s.fullscreen);
}

void java_path_row(Settings &s) {
  ImGui::SetNextItemWidth(320);
  ImGui::InputTextWithHint("##java-path", prepare_text(tr("settings.java_auto")).c_str(), &s.java_path_override);
  ImGui::SameLine();
  // Only a file actually picked replaces the override; cancelling keeps the old path, and an empty
  // override shows the automatic hint.
  if (button("\u2026"))
    if (auto path = platform::pick_file()) s.java_path_override = path->string();
}

void game_settings_grid(App &app) {
  Settings &s = app.settings;
  grid("settings-game", [&] {
    row(tr("settings.graphics"));
    // Built each frame because the last label is translated.
    const std::pair<GraphicsApi, std::string> apis[] = {{GraphicsApi::Vulkan, "Vulkan"},
                                                        {GraphicsApi::OpenGl, "OpenGL"},
                                                        {GraphicsApi::GameDefault, tr("graphics.game_default")}};
    for (const auto &[api, text] : apis) {
      if (selectable_label(text, s.graphics == api)) s.graphics = api;
      // SameLine after every option keeps the choices on one line; NewLine below ends it.
      ImGui::SameLine();
    }
    ImGui::NewLine();
    row("");
    label_weak(tr("settings.graphics_hint"));
    row(tr("settings.ui_renderer"));
    // Only shown, not editable; without a renderer the OpenGL text is shown.
    const bool vulkan = app.ctx.renderer && app.ctx.renderer->is_vulkan();
    label(vulkan ? std::string("Vulkan") : tr("settings.ui_renderer_gl"));
    row("VulkanMod");
    checkbox(visible(tr("settings.vulkanmod"), "vulkanmod"), &s.vulkanmod_for_old_versions);
    row(tr("settings.ram"));
    ram_sliders(s);
    row(tr("settings.resolution"));
    window_size_row(s);
    row(tr("settings.java_path"));
    java_path_row(s);
    row(tr("settings.java_args"));
    ImGui::SetNextItemWidth(420);
    ImGui::InputText("##java-args", &s.java_args);
  });
}

void companion_card(App &app) {
  const Color accent = opaque(app.settings.theme.accent);
  label_wrapped(tr_with("settings.tamsor_desc", {"26.3"}));
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
  label_weak(tr("settings.tamsor_included"));
  for (const char *name : {"Tamsor Client", "Vulkan-Shader & End-Himmel"}) {
    ImGui::SameLine();
    // Moves a badge to the next line when its estimated width, text plus 16 pixels, does not fit.
    wrap_before(text_size(name, 12).x + 16);
    badge(name, scaled_all(accent, 0.25f), brightened(app.settings.theme.accent, 1.6f));
  }
  label_weak(tr("settings.tamsor_client"));
  ImGui::Dummy(ImVec2(0, 4 - ImGui::GetStyle().ItemSpacing.y));
  const Profile *companion = nullptr;
  // The !companion test keeps the first flagged profile rather than the last.
  for (const Profile &p : app.profiles)
    if (p.tamsor && !companion) companion = &p;
  std::string text = "\u26A1 " + tr(companion ? "settings.tamsor_open" : "settings.tamsor_create");
  // Two colours are pushed, hence PopStyleColor(2) after the button.
  ImGui::PushStyleColor(ImGuiCol_Button, u32(accent));
  ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32_WHITE);
  ImVec2 size = text_size(text, 14.5f);
  // The button is at least 180 by 30; text 200 wide gives 228 by the 28-pixel padding.
  bool clicked = button(text, ImVec2(std::max(180.0f, size.x + 28), std::max(30.0f, size.y + 12)));
  ImGui::PopStyleColor(2);
  // upsert_profile already saves settings and profiles; last_profile is set afterwards, and
  // settings_page's snapshot comparison saves it at the end of the frame.
  if (clicked) {
    std::string id;
    if (companion) {
      id = companion->id;
    } else {
      Profile created = new_companion_profile();
      id = created.id;
      app.upsert_profile(std::move(created));
      app.info_notice(tr("settings.tamsor_created"));
    }
    app.settings.last_profile = id;
    app.page = Page::Play;
  }
  label_weak(tr("settings.tamsor_ingame"));
}

void accounts_settings(App &app) {
  Settings &s = app.settings;
  grid("settings-accounts", [&] {
    row(tr("settings.client_id"));
    ImGui::SetNextItemWidth(320);
    ImGui::InputTextWithHint("##client-id", "00000000-0000-0000-0000-000000000000", &s.msa_client_id);
    row("");
    label_weak(tr("settings.client_id_hint"));
    row(tr("settings.cf_key"));
    ImGui::SetNextItemWidth(320);
    // The key is masked while typed.
    ImGui::InputText("##cf-key", &s.curseforge_api_key, ImGuiInputTextFlags_Password);
    row("");
    label(tr("settings.cf_key_hint"), 14.5f, current_style().hyperlink);
    hand_cursor_on_hover();
    // IsItemClicked refers to the hint label just drawn; the result of opening the page is
    // ignored.
    if (ImGui::IsItemClicked()) (void)platform::open_url(kCurseForgeConsole);
  });
}

void native_mods_card(App &app) {
  Settings &s = app.settings;
  // The switch takes effect at once: on loads the enabled plug-ins, off unloads
  // them all, so neither the next launch nor a running game's exit meets a
  // plug-in against the user's choice.
  if (checkbox(visible(tr("settings.native_enable"), "native-enable"), &s.enable_native_mods))
    scan_plugins(s.enable_native_mods);
  label_wrapped(tr("settings.native_warning"), 14.5f, kAmber);
  // Listed again every frame, so a change made below shows from the next frame on.
  const std::vector<PluginInfo> plugins = list_plugins();
  if (plugins.empty()) label_weak(tr("settings.native_none"));
  for (const PluginInfo &plugin : plugins) {
    // The path makes each row's "##plugin-enabled" checkbox a distinct widget.
    ImGui::PushID(plugin.path.c_str());
    // A local copy, since the listed entry is const; the new state goes through set_plugin_enabled
    // together with the global switch.
    bool enabled = plugin.enabled;
    if (checkbox("##plugin-enabled", &enabled)) set_plugin_enabled(plugin.path, enabled, s.enable_native_mods);
    ImGui::SameLine();
    label_strong(plugin.name);
    ImGui::SameLine();
    label_weak(plugin.version);
    // The note appears only for an enabled plug-in with no error that is not loaded; an error is
    // shown in red instead.
    if (plugin.enabled && !plugin.error && !plugin.loaded) {
      ImGui::SameLine();
      label_weak(tr("settings.native_not_loaded"));
    }
    if (plugin.error) {
      ImGui::SameLine();
      label(*plugin.error, 14.5f, kRed);
    }
    ImGui::PopID();
  }
  if (button("\U0001F4C2 " + tr("settings.native_folder"))) (void)platform::open_path(data_path("native_mods"));
  ImGui::SameLine();
  // A rescan follows the global switch, as the checkbox above does.
  if (button("\U0001F504 " + tr("settings.native_reload"))) scan_plugins(s.enable_native_mods);
}

} // namespace

// Snapshots the settings, draws every card, snapshots again and saves only when the two
// serialisations differ, so a frame with a change writes once and other frames never.
void settings_page(App &app) {
  page_header(tr("nav.settings"), tr("settings.subtitle"));
  const std::string before = serialised(app.settings);
  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  // Values out of range from settings.json are pulled in at once (and so
  // saved).
  keep_settings_in_range(app.settings);

  card(app, "settings.general", [&] { general_settings_grid(app); });
  card(app, "settings.appearance", [&] {
    theme_color_editors(app);
    theme_preset_buttons(app);
  });
  card(app, "settings.game", [&] { game_settings_grid(app); });
  card(app, "settings.tamsor", [&] { companion_card(app); });
  card(app, "settings.accounts", [&] { accounts_settings(app); });
  card(app, "settings.native_mods", [&] { native_mods_card(app); });

  ImGui::Dummy(ImVec2(0, 6 - ImGui::GetStyle().ItemSpacing.y));
  if (button("\U0001F4C2 " + tr("settings.data_folder"))) (void)platform::open_path(data_dir());
  label_weak("Kelvane 0.1.0");

  const std::string after = serialised(app.settings);
  // Edits such as last_profile made by the companion button are saved here too.
  if (before != after) save_settings(app.settings);
}

} // namespace ke::ui
