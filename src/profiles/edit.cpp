/*
 * Applies single-field edits to a profile while keeping dependent fields consistent. A game
 * version change on a draft drops a loader that is unavailable for that version, and on an
 * existing profile it is refused instead. Each version change clears the loader version, so the
 * newest one is used. profile_edited compares only the fields these pages edit.
 */
#include "profiles/edit.hpp"

#include "profiles/choice.hpp"

namespace ke {

void choose_new_profile_version(Profile &draft, std::string_view version) {
  draft.mc_version = version;
  // A draft's loader is still free to change, so a missing combination switches to Vanilla instead
  // of refusing the version.
  if (!loader_available(draft.loader, version)) draft.loader = Loader::Vanilla;
  draft.loader_version.clear();
}

void choose_new_profile_loader(Profile &draft, Loader loader) {
  draft.loader = loader;
  draft.loader_version.clear();
}

bool choose_profile_version(Profile &profile, std::string_view version) {
  if (!loader_available(profile.loader, version)) return false;
  profile.mc_version = version;
  profile.loader_version.clear();
  // Clearing the installed id is what makes the loader install afresh at the next start.
  profile.installed_version_id.reset();
  return true;
}

void choose_profile_loader_version(Profile &profile, std::string_view loader_version) {
  profile.loader_version = loader_version;
  profile.installed_version_id.reset();
}

bool profile_edited(const Profile &a, const Profile &b) {
  return a.name != b.name || a.icon != b.icon || a.image != b.image || a.mc_version != b.mc_version ||
         a.loader != b.loader || a.loader_version != b.loader_version || a.ram_override_mb != b.ram_override_mb ||
         a.client_mods != b.client_mods;
}

} // namespace ke
