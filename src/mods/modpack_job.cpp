/*
 * Installs a catalogue modpack as a new profile on a background job and reports through messages
 * posted on its link. install_pack picks the version. CurseForge packs then go through a temporary
 * zip and the modpack importer; other packs go through the mrpack installer. modpack_install_job
 * then tries to give the profile the project's icon and posts the saved profile, the installed
 * marker and a closing text.
 */
#include "mods/modpack_job.hpp"

#include <filesystem>

#include "auth/game_services.hpp"
#include "config/paths.hpp"
#include "core/files.hpp"
#include "i18n/i18n.hpp"
#include "import/modpack_file.hpp"
#include "mods/install.hpp"
#include "mods/mrpack.hpp"
#include "mods/page_state.hpp"
#include "mods/requests.hpp"
#include "net/net.hpp"
#include "profiles/pictures.hpp"

namespace ke {
namespace {

using ImportedPack = ModpackImport;

Result<ImportedPack> install_curseforge_pack(const ModVersion &version, const ModpackInstall &input,
                                             const FractionProgress &progress) {
  if (!version.url || version.url->empty()) return fail(tr("error.cf_no_download"));
  if (!is_catalogue_file_name(version.file_name)) return fail("invalid file name");
  // A name of its own: another install of the same pack never reads or deletes it.
  const std::filesystem::path file = unique_temp_beside(data_path("cache") / version.file_name, ".zip");
  if (auto ok = download_file({*version.url, file, version.sha1}); !ok) return std::unexpected(std::move(ok.error()));
  auto imported = import_modpack_file(file, input.curseforge_key, progress);
  std::error_code ignored;
  // The temporary download is deleted whether or not the import succeeded.
  std::filesystem::remove(file, ignored);
  return imported;
}

Result<ImportedPack> install_pack(const ModpackInstall &input, const FractionProgress &progress) {
  ModVersion version;
  if (input.version) {
    version = *input.version;
  } else {
    auto versions = project_versions(input.source, input.project_id, std::nullopt, std::nullopt, input.curseforge_key);
    if (!versions) return std::unexpected(std::move(versions.error()));
    if (versions->empty()) return fail(tr("mods.no_compatible"));
    version = std::move(versions->front());
  }
  if (input.source == CatalogSource::CurseForge) return install_curseforge_pack(version, input, progress);
  auto profile = download_and_install_modpack(version, input.title, progress);
  if (!profile) return std::unexpected(std::move(profile.error()));
  // This path reports no files left for manual download.
  return ImportedPack{std::move(*profile), {}};
}

} // namespace

std::string icon_picture_extension(std::string_view address) {
  std::string_view path = address.substr(0, address.find_first_of("?#"));
  if (auto scheme = path.find("://"); scheme != std::string_view::npos) {
    path.remove_prefix(scheme + 3);
    const auto slash = path.find('/');
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash);
  }
  const std::string_view segment = path.substr(path.find_last_of('/') + 1);
  return std::string(stored_picture_extension(picture_extension_of(segment)));
}

void modpack_install_job(const JobLink &link, ModpackInstall input) {
  // The callback holds the link by reference, so it must not outlive this call.
  const FractionProgress progress = [&link](float fraction) { link.post(msg::Progress{fraction}); };
  auto pack = install_pack(input, progress);
  if (!pack) {
    link.post(msg::Failed{pack.error().to_string()});
    return;
  }
  if (input.icon_url) {
    // A picture that cannot be fetched or saved leaves the profile without one.
    if (auto bytes = fetch_url_bytes(*input.icon_url))
      save_profile_image(pack->profile, *bytes, icon_picture_extension(*input.icon_url));
  }
  link.post(msg::ProfileSaved{pack->profile});
  link.post(msg::MarkInstalled{installed_key(ContentKind::Modpack, std::nullopt, input.project_id)});
  std::string text = tr_with("mods.pack_installed", {std::string_view(input.title)});
  // Files the pack could not fetch itself are listed after the installed text.
  if (!pack->manual.empty()) text += "\n" + manual_files_line(pack->manual);
  link.post(msg::Done{std::move(text)});
}

} // namespace ke
