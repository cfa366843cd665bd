#pragma once
// The user's settings (settings.json) with their colour theme.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ke {

// Red, green, blue, each 0 to 255.
using Rgb = std::array<std::uint8_t, 3>;

struct Theme {
  Rgb accent{124, 92, 255};
  Rgb background{14, 14, 19};
  Rgb panel{24, 24, 32};
  Rgb text{236, 236, 242};
  bool dark = true;

  // The colours that earlier versions wrote as their defaults (dark).
  static Theme earlier_default();
  bool operator==(const Theme &) const = default;
};

// A dark theme holding exactly the earlier default colours gets the current
// default colours; any other theme is returned unchanged.
Theme migrate_theme(Theme theme);

enum class GraphicsApi : std::uint8_t { Vulkan, OpenGl, GameDefault };

// "Vulkan", "OpenGl", "GameDefault".
std::string_view graphics_api_name(GraphicsApi api);
std::optional<GraphicsApi> graphics_api_from_name(std::string_view name);

inline constexpr std::string_view kDefaultJavaArgs =
    "-XX:+UseG1GC -XX:+UnlockExperimentalVMOptions -XX:G1NewSizePercent=20 -XX:MaxGCPauseMillis=50";

struct Settings {
  std::string language;
  Theme theme;
  bool show_ads = true;
  std::uint32_t min_ram_mb = 1024;
  std::uint32_t max_ram_mb = 4096;
  std::string java_args{kDefaultJavaArgs};
  std::string java_path_override;
  GraphicsApi graphics = GraphicsApi::Vulkan;
  bool vulkanmod_for_old_versions = false;
  std::uint32_t width = 1280;
  std::uint32_t height = 720;
  bool fullscreen = false;
  bool close_on_launch = false;
  std::string msa_client_id;
  // A secret: stored protected, never logged or shown.
  std::string curseforge_api_key;
  bool enable_native_mods = true;
  std::optional<std::string> last_profile;

  // Every field at its default; `language` is the system language (i18n's
  // system_language(), passed in because translations sit above this folder).
  static Settings defaults(std::string language);

  // Compact JSON of all 17 keys in declaration order, the catalogue key as plain
  // text: equal settings give equal text (used to detect a change, never stored).
  std::string to_json() const;

  bool operator==(const Settings &) const = default;
};

// settings.json below the data folder; a missing, unreadable or invalid file gives
// Settings::defaults(default_language) (an invalid one is moved aside first). A
// missing key takes its default; the theme is migrated. Never fails, writes nothing.
Settings load_settings(std::string_view default_language);

// Writes settings.json atomically (0600 when it holds a catalogue key, which is
// stored protected). Failures are ignored.
void save_settings(const Settings &settings);

} // namespace ke
