#pragma once
// Which catalogue version each mod jar is: Modrinth by SHA-1 first, CurseForge by
// fingerprint for the rest.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "autofix/jars.hpp"
#include "mods/records.hpp"

namespace ke {

// Most hashes or fingerprints in one catalogue request.
inline constexpr std::size_t kIdentifyBatch = 500;

// Jar file name -> the version a catalogue knows it as; jars neither catalogue
// knows have no entry. Never fails: a failed request leaves its jars unidentified.
std::unordered_map<std::string, ModVersion> identify_mods(const std::vector<JarHash> &jars,
                                                          std::string_view curseforge_key);

} // namespace ke
