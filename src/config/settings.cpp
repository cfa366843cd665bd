/*
 * Binds Settings and Theme to the generic record reader and writer through two specs, and builds
 * loading, saving, change-detection text and theme migration on top of them. load_settings reads
 * settings.json on top of Settings::defaults, so a missing key keeps its default, and then passes
 * the theme through migrate_theme; an absent or invalid file gives the defaults. save_settings and
 * to_json both write through kSettingsSpec, so the spec's order is the key order both in the file
 * and in the compared text. The catalogue key is sealed on save but left as plain text in to_json.
 */
#include "config/settings.hpp"

#include "config/paths.hpp"
#include "config/record.hpp"

namespace ke {
namespace {

// These spellings are what graphics_api_name returns and what the file accepts, either as "Vulkan"
// or as {"Vulkan": null}.
constexpr std::pair<GraphicsApi, std::string_view> kGraphicsNames[] = {
    {GraphicsApi::Vulkan, "Vulkan"},
    {GraphicsApi::OpenGl, "OpenGl"},
    {GraphicsApi::GameDefault, "GameDefault"},
};
constexpr auto kGraphics = enumeration(kGraphicsNames, "one of `Vulkan`, `OpenGl`, `GameDefault`");

// Inside a theme object every key is required; the theme as a whole has a default.
// clang-format off
constexpr auto kThemeSpec = record_spec<Theme>("Theme",
    field("accent", &Theme::accent, Colour{}, Presence::Required),
    field("background", &Theme::background, Colour{}, Presence::Required),
    field("panel", &Theme::panel, Colour{}, Presence::Required),
    field("text", &Theme::text, Colour{}, Presence::Required),
    field("dark", &Theme::dark, Flag{}, Presence::Required));
// clang-format on

// clang-format off
constexpr auto kSettingsSpec = record_spec<Settings>("Settings",
    field("language", &Settings::language, Text{}),
    field("theme", &Settings::theme, nested(kThemeSpec)),
    field("show_ads", &Settings::show_ads, Flag{}),
    field("min_ram_mb", &Settings::min_ram_mb, U32{}),
    field("max_ram_mb", &Settings::max_ram_mb, U32{}),
    field("java_args", &Settings::java_args, Text{}),
    field("java_path_override", &Settings::java_path_override, Text{}),
    field("graphics", &Settings::graphics, kGraphics),
    field("vulkanmod_for_old_versions", &Settings::vulkanmod_for_old_versions, Flag{}),
    field("width", &Settings::width, U32{}),
    field("height", &Settings::height, U32{}),
    field("fullscreen", &Settings::fullscreen, Flag{}),
    field("close_on_launch", &Settings::close_on_launch, Flag{}),
    field("msa_client_id", &Settings::msa_client_id, Text{}),
    // Another user's protected key reads as "" and the other settings stay.
    field("curseforge_api_key", &Settings::curseforge_api_key, SecretText{.unreadable_as_empty = true}),
    field("enable_native_mods", &Settings::enable_native_mods, Flag{}),
    field("last_profile", &Settings::last_profile, Optional<Text>{}));
// clang-format on

std::filesystem::path settings_file() { return data_dir() / "settings.json"; }

} // namespace

Theme Theme::earlier_default() {
  return Theme{.accent = {178, 34, 52},
               .background = {24, 24, 28},
               .panel = {34, 34, 40},
               .text = {230, 230, 235},
               .dark = true};
}

Theme migrate_theme(Theme theme) {
  // The comparison includes dark, so the earlier colours with dark set to false are kept as they
  // are.
  if (theme == Theme::earlier_default()) return Theme{};
  return theme;
}

// A value missing from kGraphicsNames would give an empty name.
std::string_view graphics_api_name(GraphicsApi api) { return kGraphics.name_of(api); }

std::optional<GraphicsApi> graphics_api_from_name(std::string_view name) { return kGraphics.from_name(name); }

Settings Settings::defaults(std::string language) {
  Settings settings;
  settings.language = std::move(language);
  return settings;
}

std::string Settings::to_json() const {
  // With protection off, the key is plain text and the output depends only on the field values, so
  // equal settings give equal strings.
  return to_compact(write_record(*this, kSettingsSpec, WriteMode{.protect_secrets = false}));
}

Settings load_settings(std::string_view default_language) {
  const Settings defaults = Settings::defaults(std::string(default_language));
  // Defaults serve as the base, so a file holding only {"width": 1920} gives the defaults with
  // width 1920; a theme object that is present must still hold all five keys.
  auto read = read_record_file<Settings>(
      settings_file(), [&](const Json &value) { return read_record(value, kSettingsSpec, defaults); });
  Settings settings = defaults;
  // Absent and invalid results both leave the defaults; read_record_file has already moved an
  // invalid file aside.
  if (auto *loaded = std::get_if<Settings>(&read)) settings = std::move(*loaded);
  // The default Theme{} differs from earlier_default, so in practice only a theme read from the
  // file can change here.
  settings.theme = migrate_theme(settings.theme);
  return settings;
}

void save_settings(const Settings &settings) {
  WriteMode mode;
  OrderedJson value = write_record(settings, kSettingsSpec, mode);
  // When the key cannot be sealed, nothing is written, so the old file keeps its stored key
  // instead of a null.
  if (mode.secret_lost) return;
  // Failures are ignored: the settings stay in memory and go out with the next save.
  (void)write_record_file(settings_file(), value, {.holds_secret = !settings.curseforge_api_key.empty()});
}

} // namespace ke
