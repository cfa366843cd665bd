#pragma once
// Every outside host the launcher talks to, in one place. Addresses are built from
// these names; tests route the same names to loopback fakes.

#include <array>
#include <string_view>

namespace ke::endpoints {

// Microsoft sign-in and Xbox Live.
inline constexpr std::string_view identity_platform_host = "login.microsoftonline.com";
inline constexpr std::string_view account_service_host = "login.live.com";
inline constexpr std::string_view xbox_user_auth_host = "user.auth.xboxlive.com";
inline constexpr std::string_view xbox_xsts_host = "xsts.auth.xboxlive.com";
// The game's services and files.
inline constexpr std::string_view game_services_host = "api.minecraftservices.com";
inline constexpr std::string_view piston_meta_host = "piston-meta.mojang.com";
inline constexpr std::string_view launcher_meta_host = "launchermeta.mojang.com";
inline constexpr std::string_view piston_data_host = "piston-data.mojang.com";
inline constexpr std::string_view launcher_files_host = "launcher.mojang.com";
inline constexpr std::string_view libraries_host = "libraries.minecraft.net";
inline constexpr std::string_view resources_host = "resources.download.minecraft.net";
inline constexpr std::string_view textures_host = "textures.minecraft.net";
// Mod loaders.
inline constexpr std::string_view fabric_meta_host = "meta.fabricmc.net";
inline constexpr std::string_view fabric_maven_host = "maven.fabricmc.net";
inline constexpr std::string_view legacy_fabric_meta_host = "meta.legacyfabric.net";
inline constexpr std::string_view legacy_fabric_maven_host = "maven.legacyfabric.net";
inline constexpr std::string_view forge_maven_host = "maven.minecraftforge.net";
inline constexpr std::string_view neoforge_maven_host = "maven.neoforged.net";
// Mod catalogues.
inline constexpr std::string_view modrinth_api_host = "api.modrinth.com";
inline constexpr std::string_view modrinth_cdn_host = "cdn.modrinth.com";
inline constexpr std::string_view curseforge_api_host = "api.curseforge.com";
inline constexpr std::string_view curseforge_cdn_host = "edge.forgecdn.net";
inline constexpr std::string_view curseforge_media_host = "mediafilez.forgecdn.net";
// A public proxy of the CurseForge API v1 that needs no key.
inline constexpr std::string_view curseforge_proxy_host = "api.curse.tools";

// Catalogue bases: every catalogue address starts with one of these.
inline constexpr std::string_view modrinth_api_base = "https://api.modrinth.com/v2";
inline constexpr std::string_view curseforge_api_base = "https://api.curseforge.com/v1";
inline constexpr std::string_view curseforge_proxy_base = "https://api.curse.tools/v1/cf";
// The catalogues' websites, for links to a project's page.
inline constexpr std::string_view modrinth_website_base = "https://modrinth.com";
inline constexpr std::string_view curseforge_website_base = "https://www.curseforge.com/minecraft";

// Every host above; the test fakes put all of them into their certificate.
inline constexpr std::array service_hosts = {
    identity_platform_host,   account_service_host, xbox_user_auth_host,   xbox_xsts_host,      game_services_host,
    piston_meta_host,         launcher_meta_host,   piston_data_host,      launcher_files_host, libraries_host,
    resources_host,           textures_host,        fabric_meta_host,      fabric_maven_host,   legacy_fabric_meta_host,
    legacy_fabric_maven_host, forge_maven_host,     neoforge_maven_host,   modrinth_api_host,   modrinth_cdn_host,
    curseforge_api_host,      curseforge_cdn_host,  curseforge_media_host, curseforge_proxy_host,
};

} // namespace ke::endpoints
