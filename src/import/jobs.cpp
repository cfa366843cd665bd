/*
 * Runs the import window's jobs on top of the import functions and reports to the interface only
 * by posting messages on the JobLink. Both import jobs end in finish_import, which posts the new
 * profile, selects it, runs autofix when asked and then posts the closing text. Any failure posts
 * Failed and ends the job. import_job also stores the instance's picture in the profile, and
 * import_pack_job passes on the list of files the user must fetch by hand.
 */
#include "import/jobs.hpp"

#include "autofix/pass.hpp"
#include "core/files.hpp"
#include "core/text.hpp"
#include "i18n/i18n.hpp"
#include "import/detect.hpp"
#include "import/instance.hpp"
#include "import/modpack_file.hpp"
#include "profiles/pictures.hpp"

namespace ke {
namespace {

// "profileImagePath" may name any file; a picture is never this large.
constexpr std::uint64_t kMaxInstancePictureBytes = 16ull << 20;

// A report of only fitting and unknown mods is not worth a window.
bool report_shows_changes(const AutofixReport &r) {
  return !r.updated.empty() || !r.disabled.empty() || !r.deps_added.empty() || !r.duplicates.empty() ||
         !r.errors.empty();
}

// The imported profile goes to the interface and is selected; the closing notice
// names it.
void finish_import(const JobLink &link, Profile profile, const std::string &curseforge_key, bool autofix,
                   const std::vector<std::string> &manual) {
  link.post(msg::ProfileSaved{profile});
  link.post(msg::SelectProfile{profile.id});
  // Vanilla profiles skip autofix. The profile was already posted and selected, so a failing
  // autofix posts Failed after ProfileSaved and SelectProfile, and no Done follows.
  if (autofix && profile.loader != Loader::Vanilla) {
    // Imports keep every mod that already fits.
    auto report = run_autofix(profile, true, curseforge_key, step_reporter(link));
    if (!report) {
      link.post(msg::Failed{report.error().to_string()});
      return;
    }
    // The report is moved into the message and is not used afterwards.
    if (report_shows_changes(*report)) link.post(msg::AutofixFinished{profile.name, std::move(*report)});
  }
  link.post(msg::Done{import_done_text(profile, manual)});
}

} // namespace

void scan_launchers_job(const JobLink &link, const LauncherBases &bases) {
  link.post(msg::ImportCandidates{scan_other_launchers(bases)});
}

std::optional<InstancePicture> read_instance_picture(const std::filesystem::path &path) {
  auto bytes = read_regular_file(path, kMaxInstancePictureBytes);
  // Decoding serves only as a check: the raw bytes are kept, not the decoded image. A file that
  // cannot be read within the size bound, or does not decode, gives none.
  if (!bytes || !decode_image(*bytes, kOwnPicture)) return std::nullopt;
  const std::string name = path.filename().native();
  // Only names that are valid UTF-8 are handed to picture_extension_of; any other name gets "png".
  std::string extension = text::is_valid_utf8(name) ? picture_extension_of(name) : std::string("png");
  return InstancePicture{std::move(*bytes), std::move(extension)};
}

std::string import_done_text(const Profile &profile, const std::vector<std::string> &manual) {
  std::string text = tr_with("import.done", {profile.name, profile.mc_version, loader_name(profile.loader)});
  // manual_files_line joins the names with ", " inside its translated line.
  if (!manual.empty()) text += "\n" + manual_files_line(manual);
  return text;
}

void import_job(const JobLink &link, const ImportJobInput &input) {
  // The key is captured by value, so the detector holds its own copy for as long as
  // import_instance keeps it.
  const VersionDetector detect = [key = input.curseforge_key](const std::filesystem::path &mods) {
    return detect_version_and_loader(mods, key);
  };
  auto imported = import_instance(input.candidate, input.copy_worlds, detect,
                                  [&](float fraction) { link.post(msg::Progress{fraction}); });
  if (!imported) {
    link.post(msg::Failed{imported.error().to_string()});
    return;
  }
  Profile profile = std::move(*imported);
  // A missing or unusable picture is passed over without a message, and the import goes on without
  // it.
  if (input.candidate.icon) {
    if (auto picture = read_instance_picture(*input.candidate.icon))
      save_profile_image(profile, picture->bytes, picture->extension);
  }
  // An instance import has no manual files, so the done text never gets the extra line.
  finish_import(link, std::move(profile), input.curseforge_key, input.autofix, {});
}

void import_pack_job(const JobLink &link, const ImportPackJobInput &input) {
  auto imported = import_modpack_file(input.file, input.curseforge_key,
                                      [&](float fraction) { link.post(msg::Progress{fraction}); });
  if (!imported) {
    link.post(msg::Failed{imported.error().to_string()});
    return;
  }
  // The profile member is moved out while the separate manual member is still read, so the list
  // reaches the done text intact.
  finish_import(link, std::move(imported->profile), input.curseforge_key, input.autofix, imported->manual);
}

} // namespace ke
