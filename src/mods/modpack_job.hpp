#pragma once
// The job behind the Mods page's install-as-profile controls: a catalogue modpack
// becomes a new profile with the project's icon as its picture.

#include <optional>
#include <string>
#include <string_view>

#include "app/job.hpp"
#include "mods/records.hpp"

namespace ke {

struct ModpackInstall {
  std::string project_id;
  std::string curseforge_key;
  std::string title;
  // None: the first version the catalogue lists for the project.
  std::optional<ModVersion> version;
  std::optional<std::string> icon_url;
  CatalogSource source = CatalogSource::Modrinth;
};

// Posts Progress (any number), ProfileSaved, MarkInstalled "pack:<id>" and Done
// with the installed text; or Failed, after which no profile refers to anything
// the job wrote.
void modpack_install_job(const JobLink &link, ModpackInstall input);

// The stored picture extension of an icon address: its last path segment's
// extension (query and fragment cut off), "png" when it has none.
std::string icon_picture_extension(std::string_view address);

} // namespace ke
