/*
 * Deletes a profile in two independent steps: remove_profile_files clears the profile's folder
 * under instances and its picture on disk, while forget_profile drops it from the in-memory list
 * and clears the selection and last-profile references to its id. Neither function calls the
 * other.
 */
#include "profiles/deletion.hpp"

#include <filesystem>
#include <system_error>

#include "config/paths.hpp"
#include "core/files.hpp"
#include "profiles/pictures.hpp"

namespace ke {

void remove_profile_files(const Profile &profile) {
  namespace fs = std::filesystem;
  // Only an id that is a plain name may become a path component; any other id skips the folder,
  // and only the picture is removed.
  if (is_plain_name(profile.id)) {
    const fs::path instances = data_path("instances");
    const fs::path game = instances / profile.id;
    // A link named like the profile is removed as a link: remove_all never follows it.
    std::error_code ec;
    // The equality check stops an id that normalizes to the instances folder itself from wiping
    // every instance; failures land in ec and are dropped.
    if (is_inside(instances, game) && game.lexically_normal() != instances.lexically_normal()) fs::remove_all(game, ec);
  }
  // remove_profile_image clears the image field of the profile it is given, so working on a copy
  // leaves the caller's const profile unchanged.
  Profile copy = profile;
  remove_profile_image(copy);
}

void forget_profile(std::vector<Profile> &profiles, Settings &settings, std::optional<std::string> &selected,
                    std::string_view id) {
  // Every entry with the id is removed, so duplicates go too.
  std::erase_if(profiles, [&](const Profile &p) { return p.id == id; });
  if (selected == id) selected.reset();
  // Example: profiles A, B and C with last_profile B; deleting B leaves A and C, and last_profile
  // becomes A.
  if (settings.last_profile == id) {
    if (profiles.empty())
      settings.last_profile.reset();
    else
      settings.last_profile = profiles.front().id;
  }
}

} // namespace ke
