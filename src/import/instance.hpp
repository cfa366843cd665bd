#pragma once
// Copying another launcher's instance into a new profile's game folder.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/profile.hpp"
#include "core/error.hpp"
#include "import/candidate.hpp"

namespace ke {

struct CopyOptions {
  bool copy_worlds = false;
  // Leave out the top-level "mods" folder (the mods come from elsewhere).
  bool skip_mods = false;
};

// (source file, destination relative to the new game folder), in copy order.
using CopyList = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;

// Appends every regular file below `source` (links followed) to the list. At the
// top level (`prefix` empty) the other launcher's own files, logs and caches are
// left out, "saves" and "mods" as the options say, and "shaders" becomes
// "shaderpacks". A link back into a folder the walk is inside is skipped. Folders
// that cannot be listed are passed over.
void copy_instance_tree(const std::filesystem::path &source, const std::filesystem::path &prefix,
                        const CopyOptions &options, CopyList &list);

// (game version, loader) that the mods of a folder point to, or none.
using VersionDetector = std::function<std::optional<std::pair<std::string, Loader>>(const std::filesystem::path &)>;

// The candidate as a new profile (not saved): its files copied into a fresh game
// folder, the game version and loader that the scan did not find detected from the
// copied mods. Progress is a fraction after every 20th file. On a failed copy the
// new game folder is removed again and the error names the file.
Result<Profile> import_instance(const ImportCandidate &candidate, bool copy_worlds, const VersionDetector &detect,
                                const std::function<void(float)> &progress);

} // namespace ke
