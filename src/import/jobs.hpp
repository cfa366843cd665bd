#pragma once
// The jobs of the import window: the launcher scan, the instance import and the
// modpack-file import. Each reports only through its JobLink.

#include <filesystem>
#include <string>
#include <vector>

#include "app/job.hpp"
#include "import/candidate.hpp"
#include "import/launchers.hpp"

namespace ke {

// Posts ImportCandidates with what the scan found, and nothing else.
void scan_launchers_job(const JobLink &link, const LauncherBases &bases);

struct ImportJobInput {
  ImportCandidate candidate;
  std::string curseforge_key;
  bool copy_worlds = true;
  bool autofix = true;
};

// Progress during the copy, ProfileSaved, SelectProfile, the autofix's messages,
// then Done; or Failed instead of the rest.
void import_job(const JobLink &link, const ImportJobInput &input);

struct ImportPackJobInput {
  std::filesystem::path file;
  std::string curseforge_key;
  bool autofix = true;
};

// The modpack file as a new profile, then as import_job goes on; the done text
// names the files the user must fetch by hand.
void import_pack_job(const JobLink &link, const ImportPackJobInput &input);

// The picture of an instance, or none: a regular file of at most 16 MiB that
// decodes as a picture within the bound of the user's own pictures (512 MiB of
// pixels), with its stored extension.
struct InstancePicture {
  std::string bytes;
  std::string extension;
};
std::optional<InstancePicture> read_instance_picture(const std::filesystem::path &path);

// The text of the closing notice: "<name> imported (<version> · <loader>)", and a
// line naming the files to fetch by hand when there are any.
std::string import_done_text(const Profile &profile, const std::vector<std::string> &manual = {});

} // namespace ke
